/*
 * Fills the whole page with black in the paint handler and shows the given title in white on top,
 * through a text label that the constructor creates once as a child of the page.
 */
#include "nav/screens/map/placeholder_page.h"

#include <utility>

#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

PlaceholderPage::PlaceholderPage(std::string className, std::string title)
    : Page(nullptr, true, true), className_(std::move(className)), title_(std::move(title)) {
    auto* label = new TextLabel(this, 10, 50, width() - 20, 30, title_.c_str());
    label->SetFont("VERA_SANS_B", 24, 24);
    label->textColour = kWhite565;
    label->furtherColour = kGrey565;
    label->backgroundColour = kBlack565;
    label->Show();
}

int32_t PlaceholderPage::OnPaint(const WndMsg&) {
    SetColour(kBlack565);
    FillRect(0, 0, width(), height());
    return 0;
}

}  // namespace nav
