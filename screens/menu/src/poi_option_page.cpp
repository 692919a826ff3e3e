/*
 * Shows a one-row check list that switches a map icon group on or off. The constructor opens the
 * icon set, lays out the page and fills the row from the stored byte; selecting the row only flips
 * its tick. The OK button compares the tick with the byte, stores and saves a change, passes it to
 * the map's styles and destroys the page.
 */
#include "nav/screens/menu/poi_option_page.h"

#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kPoiOptTitleText = 15;  // third section
constexpr int32_t kPoiOptRowText = 230;
// The map-icon table's symbol of the group.
constexpr int32_t kPoiOptIconFrame = 61;

// Byte 76 keeps 1 - shown.
int32_t PoiOptStoredShown() {
    // Without settings the group counts as shown. A byte of 0 gives 1, and any other value gives
    // 0.
    return pgSettings != nullptr && pgSettings->Main(Settings::kMapLayerOption) != 0 ? 0 : 1;
}

}  // namespace

PoiDisplayOptionPage::PoiDisplayOptionPage(Widget* parent) : ListPage(parent, true, true) {
    ShowPageBusy(true);
    // The row built in FillList uses this handle, so the set is opened first and closed only in
    // the destructor.
    iconSet_ = OpenImageSet("MAPICON");
    BuildLayout();
    FillList();
    ShowPageBusy(false);
}

PoiDisplayOptionPage::~PoiDisplayOptionPage() {
    if (iconSet_ >= 0) CloseImageSet(iconSet_);
}

void PoiDisplayOptionPage::BuildLayout() {
    BuildCheckList(this, 1);
    const char* title = GetTextB(kPoiOptTitleText);
    titleLabel->SetText(title != nullptr ? title : "", nullptr);
    iconList->AddEventHandler("item_selected", this, &PoiDisplayOptionPage::OnRowEvent, 0);
    mainButton->AddEventHandler("clicked", this, &PoiDisplayOptionPage::OnOkEvent, 0);
    AddChild(iconList);
}

void PoiDisplayOptionPage::FillList() {
    iconList->Clear();
    iconList->SetAutoRepaint(false);
    char text[256];
    CopyText(kPoiOptRowText, text, sizeof text, true);
    iconList->AddItem(
        new ColourListItem(PoiOptStoredShown(), iconSet_, kPoiOptIconFrame, text, kBlack565, kBlue565, kBlack565));
    iconList->SetAutoRepaint(true);
}

int32_t PoiDisplayOptionPage::marked() const {
    // The cast gives null for a missing row or one of another type, which then counts as not
    // ticked.
    const auto* row = dynamic_cast<const ColourListItem*>(iconList->GetItem(0));
    return row != nullptr && row->ticked != 0 ? 1 : 0;
}

void PoiDisplayOptionPage::OnItemSelected() {
    auto* row = dynamic_cast<ColourListItem*>(iconList->GetSelectedItem());
    if (row == nullptr) return;
    row->ticked = row->ticked != 0 ? 0 : 1;
    iconList->Invalidate();
}

void PoiDisplayOptionPage::Apply() {
    ShowPageBusy(true);
    const int32_t shown = marked();
    if (pgSettings != nullptr && shown != PoiOptStoredShown()) {
        pgSettings->SetMapLayerOption(static_cast<uint8_t>(shown));
        pgSettings->Save();
        // The map's next frame draws or leaves out the group by the new
        // choice, not by the one it was started with.
        if (MapScreenStyles* styles = MapScreenStylesOf(); styles != nullptr) {
            // The styles take the stored form, which is the reverse of the tick: with the row
            // ticked, shown is 1 and the byte read back is 0.
            styles->SetMapLayerOption(pgSettings->Main(Settings::kMapLayerOption));
        }
    }
    // The POI display menu below shows itself again when this page goes.
    Destroy();
    ShowPageBusy(false);
}

int32_t PoiDisplayOptionPage::OnPaint(const WndMsg& msg) {
    // Painting starts from Panel, not from ListPage, and the skin frame is drawn after it.
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

void PoiDisplayOptionPage::OnRowEvent(void* page, const char*, void*, intptr_t) {
    static_cast<PoiDisplayOptionPage*>(page)->OnItemSelected();
}

void PoiDisplayOptionPage::OnOkEvent(void* page, const char*, void*, intptr_t) {
    static_cast<PoiDisplayOptionPage*>(page)->Apply();
}

}  // namespace nav
