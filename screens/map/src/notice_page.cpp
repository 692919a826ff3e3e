/*
 * Shows a notice over a black page: a title, one of two texts and two buttons that both close it.
 * The constructor raises the open flag, fetches the text and builds the controls, and the
 * destructor lowers the flag again.
 */
#include "nav/screens/map/notice_page.h"

#include <array>
#include <string>

#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

// Is 1 while a notice page exists. It is a flag and not a count, so it fits one page at a time.
uint8_t gNoticePageOpen = 0;

namespace {

// The room for the converted text, its added line break included.
constexpr size_t kMaxTextUnits = 256;

}  // namespace

NoticePage::NoticePage(int32_t kind) : Page(nullptr, false, true), kind_(kind) {
    gNoticePageOpen = 1;
    // Kind 1 takes text 33 and every other kind text 34.
    const std::string text = std::string(GetTextB(kind == 1 ? 33 : 34)) + "\n";
    std::array<char16_t, kMaxTextUnits> units{};
    const size_t n = Utf8ToUtf16(text, units);
    // The length is held to the buffer's size, so the label is not told of more units than the
    // array has.
    CreateControls(units.data(), static_cast<int32_t>(std::min(n, kMaxTextUnits)));
}

NoticePage::~NoticePage() { gNoticePageOpen = 0; }

void NoticePage::CreateControls(const char16_t* text, int32_t length) {
    const int32_t W = width();
    const int32_t H = height();
    title_ = new TextLabel(this, 10, 50, W - 20, 20, GetText(59));
    title_->SetFont("VERA_SANS_B", 14, 14);
    title_->textColour = kWhite565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kBlack565;
    title_->Show();

    body_ = new TextLabel(this, 10, 80, W - 20, 70, text, length);
    body_->SetFont("VERA_SANS_N", 14, 14);
    body_->textColour = kBlack565;
    body_->furtherColour = kGrey565;
    body_->backgroundColour = kWhite565;
    body_->align = 0;
    body_->indentX = 0;
    body_->offsetY = 20;
    body_->Show();

    // Screens 272 high get the taller buttons.
    const int32_t buttonHeight = H == 272 ? 44 : 37;
    // Two buttons 120 wide with a gap of 20, centred together: on a 480 wide screen they start at
    // 110 and 250.
    const int32_t xs[2] = {W / 2 - 130, W / 2 + 10};
    const int32_t icons[2] = {128, 130};
    for (int i = 0; i < 2; ++i) {
        auto* b = new ImageButton(this, xs[i], 160, 120, buttonHeight, gMenuImageSet, 3, true);
        b->SetImages(196, 204, 196, 196);
        b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        b->SetIcon(icons[i], -1);
        b->noBackground = true;
        b->Show();
        // The page and the button's index go along with the event. The handler uses the page
        // alone, so both buttons act alike.
        b->AddEventHandler("clicked", this, &NoticePage::OnButtonClicked, i);
        AddChild(b);
        buttons_[i] = b;
    }
}

int32_t NoticePage::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    SetColour(kBlack565);
    FillRect(r.x, r.y, r.width, r.height);
    return 0;
}

// The first argument is the page registered with the event. Destroying it comes last, with no use
// of the page afterwards.
void NoticePage::OnButtonClicked(void* page, const char*, void*, intptr_t) {
    static_cast<NoticePage*>(page)->Destroy();
}

}  // namespace nav
