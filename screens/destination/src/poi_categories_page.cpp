/*
 * Lets the user choose which kinds of points of interest the map shows, and holds the small menu
 * that leads there. The category page reads three bit sets from the settings into rows_, sorts the
 * rows by name and lists those that have an icon. Taps change only the ticks of the list items;
 * Apply carries the ticks back into rows_, restores the number order and writes the sets. A number
 * shared by row and item links the two sides, since the list order differs from the set order. The
 * menu page hides itself while a page it opened is up and shows again when that page is destroyed.
 */
#include "nav/screens/destination/poi_categories_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "nav/core/bit_set.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace poi_categories {

constexpr const char* kCategoriesClass = "PoiCategoriesPage";
constexpr const char* kMenuClass = "PoiDisplayMenuPage";
constexpr const char* kOptionClass = "PoiDisplayOptionPage";
constexpr const char* kBold = "VERA_SANS_B";

constexpr int32_t kTitleText = 21;
constexpr int32_t kAllText = 39;
constexpr int32_t kMenuTitleText = 248;
constexpr int32_t kCategoriesEntryText = 249;
constexpr int32_t kOptionsEntryText = 230;
constexpr int32_t kOkText = 60;
// The main category whose name every group name carries in parentheses.
constexpr int32_t kGroupSuffixCategory = 17;
constexpr uint8_t kAllIcon = 255;
// The runs lie in the icon table in the order A, C, B, and the row numbers given out by Fill
// follow the same order, although the settings are asked for the sets as 0, 1 and 2 for A, B and
// C.
constexpr int32_t kRunLengthA = 88;
constexpr int32_t kRunLengthC = 8;
constexpr int32_t kRunLengthB = 98;

// Built at compile time, with 0 meaning no icon. The 54 head entries take indices 0 to 53, the gap
// of eight runs to 61, index 62 holds 32, and the next gap ends at 83, so the last four of run A
// land on 84 to 87. Adding or dropping an entry moves everything behind it.
constexpr std::array<uint16_t, kPoiCategoryIconCount> kIcons = [] {
    std::array<uint16_t, kPoiCategoryIconCount> t{};
    constexpr uint16_t head[54] = {0,  24, 44, 17, 19, 16, 0,  18, 8,  9,  15, 45, 30, 40, 40, 38, 42, 33,
                                   35, 27, 43, 29, 20, 25, 0,  22, 28, 54, 55, 56, 39, 37, 26, 36, 10, 13,
                                   11, 12, 23, 5,  47, 4,  7,  14, 21, 3,  51, 52, 53, 6,  41, 48, 49, 50};
    size_t at = 0;
    for (uint16_t v : head) t[at++] = v;
    at += 8;  // eight without an icon
    t[at++] = 32;
    at += 21;  // twenty-one without an icon
    for (uint16_t v : {31, 34, 2, 57}) t[at++] = v;
    // at is now 88: the extra categories, then the groups.
    for (uint16_t v : {40, 54, 58, 58, 59, 60, 61, 0}) t[at++] = v;
    while (at < t.size()) t[at++] = 33;
    return t;
}();
// 88 + 8 + 98 gives 194 entries; a run length changed without the table size, or the other way
// round, stops the build.
static_assert(kRunLengthA + kRunLengthC + kRunLengthB == kPoiCategoryIconCount);

const RoutePageServices& Services() { return GetRoutePageServices(); }

// A set without a range counts as empty. Both ends belong to the range, so low 0 and high 87 give
// 88.
int32_t SetSize(const BitSet& set) {
    return set.HasRange() ? static_cast<int32_t>(set.High() - set.Low() + 1) : 0;
}

// The cut uses the same limit as the compare in Fill, so the sort sees the whole of a stored name.
std::u16string RowName(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16String(utf8);
    return std::u16string(CutUtf16(wide, PoiCategoriesPage::kMaxNameUnits));
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The bits of the set's range as hex digits, two per byte, byte 0 first;
// the spare bits of the last byte stay out.
std::string SetHex(const BitSet& set) {
    // Ten bits with bits 0 and 9 set give 0102: byte 0 is 01, and bit 9 is bit 1 of byte 1, hence
    // 02. A set without a range gives a single dash, so its field in the report line is not left
    // blank.
    const int32_t n = SetSize(set);
    std::string out;
    char digits[3];
    for (int32_t byte = 0; byte * 8 < n; ++byte) {
        unsigned v = 0;
        for (int32_t bit = 0; bit < 8 && byte * 8 + bit < n; ++bit) {
            if (set.Test(set.Low() + static_cast<uint32_t>(byte * 8 + bit))) v |= 1u << bit;
        }
        std::snprintf(digits, sizeof digits, "%02x", v);
        out += digits;
    }
    return out.empty() ? "-" : out;
}

// Row first + i supplies bit i, so the rows from first on must stand in number order and there
// must be at least count of them. Bits are cleared as well as set, so the old content of these
// positions does not matter.
void WriteBits(BitSet& set, const std::vector<PoiCategoriesPage::Row>& rows, size_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bit = static_cast<uint32_t>(i);
        if (rows[first + static_cast<size_t>(i)].marked != 0) set.Set(bit);
        else set.Clear(bit);
    }
}

// The map screen's styles: the renderer the program handed the pages, else
// the map screen's own.
MapScreenStyles* MapStyles() {
    return MapScreenStylesOf(Services().renderer != nullptr ? Services().renderer : pgMapRenderer);
}

void PopEveryPage() {
    DestBusy(true);
    while (GetPageCount() > 0) PopPage();
    DestBusy(false);
}

}  // namespace poi_categories
}  // namespace

namespace pc = poi_categories;

std::span<const uint16_t, kPoiCategoryIconCount> PoiCategoryIconTable() { return pc::kIcons; }

// Gives 0, the value for no icon, for an index outside the run or the table instead of reading
// past it. With a run starting at 88 and 8 long, index 2 reads entry 90, which is 58, while index
// 8 gives 0.
uint16_t PoiCategoryIcon(int32_t runStart, int32_t runLength, int32_t index) {
    if (index < 0 || index >= runLength || runStart < 0 || runStart + index >= kPoiCategoryIconCount) return 0;
    return pc::kIcons[static_cast<size_t>(runStart + index)];
}

// ---- PoiCategoriesPage ------------------------------------------------------------------

PoiCategoriesPage::Item::Item(int32_t ticked, int32_t iconSet, int32_t iconFrame, const std::u16string& text,
                              int32_t rowNumber)
    : ColourListItem(ticked, iconSet, iconFrame, text.data(), static_cast<int32_t>(text.size()), kBlack565,
                     kBlue565, kBlack565),
      number(rowNumber) {}

// The text sections have to be held before Fill asks for the names, and the list has to be built
// before the handlers are attached and Fill adds items. The destructor gives back the same three
// sections.
PoiCategoriesPage::PoiCategoriesPage(Widget* parent) : ListPage(parent, true, true) {
    DestBusy(true);
    // The category names live in the on-demand sections.
    for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
    BuildCheckList(this, 1);
    char title[256];
    CopyText(pc::kTitleText, title, sizeof title, false);
    titleLabel->SetText(title, nullptr);
    iconList->AddEventHandler("item_selected", this, &PoiCategoriesPage::OnItemSelected, 0);
    mainButton->AddEventHandler("clicked", this, &PoiCategoriesPage::OnApplyClicked, 0);
    AddChild(iconList);
    Fill();
    DestBusy(false);
}

PoiCategoriesPage::~PoiCategoriesPage() {
    for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
}

// The parts are joined without a space, so Castles and Sights become Castles(Sights). A null part
// counts as empty. The cut comes after the joining, so a very long group name can lose some or all
// of the suffix.
std::u16string PoiCategoriesPage::GroupName(const char* group, const char* mainName) {
    std::string name = pc::OrEmpty(group);
    name += '(';
    name += pc::OrEmpty(mainName);
    name += ')';
    return pc::RowName(name);
}

void PoiCategoriesPage::Fill() {
    IconList* list = iconList;
    list->Clear();
    list->SetAutoRepaint(false);

    // Without settings all three counts are 0, so the loops below do not run and marked is not
    // called; that is what keeps its unchecked use of the pointer valid.
    const Settings* settings = pc::Services().settings;
    countA_ = settings != nullptr ? pc::SetSize(settings->Set(0)) : 0;
    countB_ = settings != nullptr ? pc::SetSize(settings->Set(1)) : 0;
    countC_ = settings != nullptr ? pc::SetSize(settings->Set(2)) : 0;
    const int32_t a = countA_, b = countB_, c = countC_;
    auto marked = [&](int set, int32_t i) -> uint8_t {
        return settings->Set(set).Test(static_cast<uint32_t>(i)) ? 1 : 0;
    };

    // Row 0 is the all row; behind it the numbers run through A, then C, then B. With 88 main and
    // 8 extra categories, group 0 gets 88 + 8 + 0 = 96.
    rows_.clear();
    rows_.reserve(static_cast<size_t>(a + c + b + 1));
    rows_.push_back(Row{1, 0, pc::kAllIcon, pc::RowName(DestText(pc::kAllText))});
    // A category the card gives no name has no points on it either: it is
    // left out of the list (as one without an icon) and keeps its mark.
    auto icon = [](int32_t run, int32_t length, int32_t index, const char* name) {
        if (name == nullptr || *name == '\0') return uint8_t{0};
        return static_cast<uint8_t>(PoiCategoryIcon(run, length, index) & 0xFF);
    };
    for (int32_t j = 0; j < a; ++j) {
        const char* name = GetCategoryText(j);
        rows_.push_back(Row{marked(0, j), static_cast<uint16_t>(j), icon(kPoiIconRunA, pc::kRunLengthA, j, name),
                            pc::RowName(pc::OrEmpty(name))});
    }
    for (int32_t l = 0; l < c; ++l) {
        const char* name = GetDemandText2(l);
        rows_.push_back(Row{marked(2, l), static_cast<uint16_t>(a + l), icon(kPoiIconRunC, pc::kRunLengthC, l, name),
                            pc::RowName(pc::OrEmpty(name))});
    }
    const char* suffix = GetCategoryText(pc::kGroupSuffixCategory);
    for (int32_t t = 0; t < b; ++t) {
        const char* name = GetDemandText3(t);
        rows_.push_back(Row{marked(1, t), static_cast<uint16_t>(a + c + t),
                            icon(kPoiIconRunB, pc::kRunLengthB, t, name), GroupName(name, suffix)});
    }

    // By name under the all row; equal names keep their order.
    bool swapped = true;
    // Each pass carries the last name of the remaining range to its end, so end can drop by one,
    // and a pass without a swap means the rest is in order already. Only a compare above 0 swaps,
    // which is what keeps equal names in place.
    for (size_t end = rows_.size(); swapped && end > 2; --end) {
        swapped = false;
        for (size_t i = 1; i + 1 < end; ++i) {
            if (CompareUtf16N(rows_[i].name, rows_[i + 1].name, kMaxNameUnits) > 0) {
                std::swap(rows_[i], rows_[i + 1]);
                swapped = true;
            }
        }
    }

    // Rows without an icon stay in rows_ but get no item, so from the first such row on the item
    // index and the row index differ. The item therefore takes the row's number along.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (i == 0) {
            list->AddItem(new Item(r.marked, -1, r.icon, r.name, kAllNumber));
        } else if (r.icon != 0) {
            list->AddItem(new Item(r.marked, gMapIconSet, r.icon, r.name, r.number));
        }
    }
    // The all item can be worked out only once the others are in the list. Automatic repainting
    // stays off until then.
    UpdateAllItem();
    list->SetAutoRepaint(true);
}

// Null when there is no list or the entry is not one of this page's items; callers with an index
// from outside have to check for it.
PoiCategoriesPage::Item* PoiCategoriesPage::ItemAt(int32_t index) const {
    return iconList != nullptr ? dynamic_cast<Item*>(iconList->GetItem(index)) : nullptr;
}

int32_t PoiCategoriesPage::listedCount() const { return iconList != nullptr ? iconList->GetCount() : 0; }

int32_t PoiCategoriesPage::RowMark(int32_t item) const {
    const Item* it = ItemAt(item);
    return it != nullptr && it->ticked != 0 ? 1 : 0;
}

int32_t PoiCategoriesPage::RowIcon(int32_t item) const {
    const Item* it = ItemAt(item);
    return it != nullptr ? it->further[1] : 0;
}

// Ticks the all item when no other item is unticked, which includes a list that holds nothing but
// the all item. The loop uses ItemAt without a null check because Fill puts only Item objects into
// the list.
void PoiCategoriesPage::UpdateAllItem() {
    Item* all = ItemAt(0);
    if (all == nullptr) return;
    bool every = true;
    for (int32_t i = 1; i < listedCount() && every; ++i) every = ItemAt(i)->ticked != 0;
    all->ticked = every ? 1 : 0;
}

// Changes ticks in the list only; rows_ and the settings stay as they are until Apply.
void PoiCategoriesPage::OnRowSelected() {
    const int32_t selected = iconList->selected;
    Item* item = ItemAt(selected);
    Item* all = ItemAt(0);
    if (item == nullptr || all == nullptr) return;
    if (selected == 0) {
        // The old tick of the all item decides: if it was ticked, every item is cleared, otherwise
        // every item is ticked, the all item included.
        const int32_t mark = all->ticked != 0 ? 0 : 1;
        for (int32_t i = 0; i < listedCount(); ++i) ItemAt(i)->ticked = mark;
    } else {
        item->ticked = item->ticked != 0 ? 0 : 1;
        // A ticked all item means every item was ticked, so the tap has just removed one and no
        // scan is needed. Otherwise the tap may have added the last missing tick, which
        // UpdateAllItem finds out.
        if (all->ticked != 0) all->ticked = 0;
        else UpdateAllItem();
    }
    iconList->Invalidate();
}

// Copies the ticks into rows_ and, where a mark differs from its tick, writes the three sets,
// saves them and refreshes the map styles. Rows that are not listed still hold the mark Fill read,
// so their bits go back unchanged.
void PoiCategoriesPage::Apply() {
    DestBusy(true);
    bool changed = false;
    auto take = [&changed](Row& row, int32_t ticked) {
        const uint8_t mark = ticked != 0 ? 1 : 0;
        if (row.marked != mark) changed = true;
        row.marked = mark;
    };
    if (const Item* all = ItemAt(0); all != nullptr) take(rows_[0], all->ticked);
    // By the number the item carries: names need not be unique.
    for (int32_t i = 1; i < listedCount(); ++i) {
        const Item* item = ItemAt(i);
        if (item == nullptr) continue;
        // The search starts behind the all row, which shares number 0 with the first category, and
        // passes over rows without an icon, since no item stands for them.
        const auto row = std::find_if(rows_.begin() + 1, rows_.end(), [item](const Row& r) {
            return r.icon != 0 && static_cast<int32_t>(r.number) == item->number;
        });
        if (row != rows_.end()) take(*row, item->ticked);
    }

    Settings* settings = pc::Services().settings;
    if (changed) {
        // Fill left the rows in name order, but WriteBits needs each set as one block in bit
        // order. Sorting by number behind the all row gives blocks starting at 1, 1 + a and 1 + a
        // + c; with 88, 8 and 98 entries these are 1, 89 and 97.
        std::stable_sort(rows_.begin() + 1, rows_.end(),
                         [](const Row& x, const Row& y) { return x.number < y.number; });
        if (settings != nullptr) {
            pc::WriteBits(settings->SetA(), rows_, 1, countA_);
            pc::WriteBits(settings->SetC(), rows_, static_cast<size_t>(1 + countA_), countC_);
            pc::WriteBits(settings->SetB(), rows_, static_cast<size_t>(1 + countA_ + countC_), countB_);
            settings->Save();
        }
        if (MapScreenStyles* styles = pc::MapStyles()) styles->ApplyPoiVisibility();
    }
    std::string line = std::string("categories changed=") + (changed ? "1" : "0");
    if (settings != nullptr) {
        line += " a=" + pc::SetHex(settings->Set(0)) + " b=" + pc::SetHex(settings->Set(1)) +
                " c=" + pc::SetHex(settings->Set(2));
    } else {
        line += " a=- b=- c=-";
    }
    PageReport(line);

    // With the truck feature only this page is closed; otherwise all pages are popped. No member
    // is used after this point, and it has to stay that way because the page may be gone.
    if (gAppRecord.features.truck != 0) {
        Destroy();
    } else {
        while (GetPageCount() > 0) PopPage();
    }
    DestBusy(false);
}

void PoiCategoriesPage::OnItemSelected(void* page, const char*, void*, intptr_t) {
    static_cast<PoiCategoriesPage*>(page)->OnRowSelected();
}

void PoiCategoriesPage::OnApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<PoiCategoriesPage*>(page)->Apply();
}

int32_t PoiCategoriesPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

// ---- PoiDisplayMenuPage -----------------------------------------------------------------

PoiDisplayMenuPage::PoiDisplayMenuPage(Widget* parent) : Page(parent, true, true) {
    DestBusy(true);
    BuildLayout();
    DestBusy(false);
}

void PoiDisplayMenuPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t titleY = H == 272 ? 16 : 6;
    if (wide) {
        title_ = new TextLabel(this, 120, titleY, 570, 65, static_cast<const char*>(nullptr));
        title_->SetFont(pc::kBold, 26, 26);
    } else {
        title_ = new TextLabel(this, 90, titleY, W - 180, 33, static_cast<const char*>(nullptr));
        title_->SetFont(pc::kBold, 16, 16);
    }
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->SetText(DestText(pc::kMenuTitleText), nullptr);
    title_->Show();

    const int32_t cell = wide ? 24 : 14;
    const int32_t h = wide ? 57 : 34;
    int32_t w = wide ? W / 2 : W == 480 ? 240 : 180;
    int32_t x = (W - w) / 2;
    const int32_t captions[2] = {pc::kCategoriesEntryText, pc::kOptionsEntryText};
    SetFitBox(0, h);
    SelectFitFont(pc::kBold, cell, cell);
    // Both buttons share one width: at least w, and wider where a caption plus 20 pixels needs it.
    // On a 480 screen w starts at 240 with x at 120; a caption 260 wide makes w 280 and moves x to
    // 100, so the pair stays centred.
    for (int32_t id : captions) {
        const char* text = DestText(id);
        int32_t textW = 0, textH = 0;
        MeasureFitText(text, static_cast<int32_t>(std::char_traits<char>::length(text)), &textW, &textH);
        if (textW + 20 > w) {
            w = textW + 20;
            x = (W - w) / 2;
        }
    }
    ReleaseFitFont();

    const int32_t rowHeight = gUiRowHeight(H);
    int32_t y = (H - 2 * h - rowHeight - 12) / 2;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        ImageButton* b = MakeStandardButton(this, x, y, w, h, 3, cell);
        b->SetText(DestText(captions[i]), nullptr);
        b->AddEventHandler("clicked", this, &PoiDisplayMenuPage::OnEntryClicked, static_cast<intptr_t>(i));
        b->Show();
        AddChild(b);
        buttons_[i] = b;
        y += h + (wide ? 16 : 12);
    }

    // The bottom button starts at 1 and leaves a pixel free before the close button: on a 480
    // screen with a close button 60 wide it covers 1 to 418. A page without a close button counts
    // as width 0.
    const int32_t closeW = closeButton() != nullptr ? closeButton()->width() : 0;
    bottom_ = MakeStandardButton(this, 1, H - rowHeight, W - closeW - 2, rowHeight, 2, cell);
    bottom_->SetText(DestText(pc::kOkText), nullptr);
    bottom_->AddEventHandler("clicked", this, &PoiDisplayMenuPage::OnBottomClicked, 0);
    bottom_->Show();
    AddChild(bottom_);
}

ImageButton* PoiDisplayMenuPage::button(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(buttons_.size()) ? buttons_[static_cast<size_t>(index)]
                                                                        : nullptr;
}

// Index 0 opens the categories and 1 the options; other values return before the menu is hidden.
// Once hidden, the menu relies on the destroy hook to come back, so each way out of this method
// has to show it again or leave a page carrying that hook.
void PoiDisplayMenuPage::OpenEntry(int32_t index) {
    if (index != 0 && index != 1) return;
    Hide();
    PageRequest request;
    request.target = index == 0 ? pc::kCategoriesClass : pc::kOptionClass;
    request.owner = this;
    request.opener = pc::kMenuClass;
    Page* page = MakePage(request);
    if (page == nullptr) {
        // As if the page had opened and closed at once.
        Show();
        return;
    }
    page->Show();
    page->AddMessageHook(MSG_DESTROY, this, &PoiDisplayMenuPage::OnEntryClosed, reinterpret_cast<intptr_t>(page));
}

void PoiDisplayMenuPage::ReturnToMap() { pc::PopEveryPage(); }

void PoiDisplayMenuPage::OnEntryClicked(void* page, const char*, void*, intptr_t which) {
    static_cast<PoiDisplayMenuPage*>(page)->OpenEntry(static_cast<int32_t>(which));
}

void PoiDisplayMenuPage::OnBottomClicked(void* page, const char*, void*, intptr_t) {
    static_cast<PoiDisplayMenuPage*>(page)->ReturnToMap();
}

int32_t PoiDisplayMenuPage::OnEntryClosed(void* page, const WndMsg&, intptr_t) {
    static_cast<PoiDisplayMenuPage*>(page)->Show();
    return 0;
}

int32_t PoiDisplayMenuPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 1);
    return 0;
}

// ---- Registration -----------------------------------------------------------------------

void RegisterPoiCategoryPages() {
    // Both makers ignore the request's arguments and create the page without a parent. OpenEntry
    // asks for the category page by this class name, so the registration has to run before the
    // menu is used.
    SetPageMakerFor(pc::kCategoriesClass, [](const PageRequest&) -> Page* { return new PoiCategoriesPage(nullptr); });
    SetPageMakerFor(pc::kMenuClass, [](const PageRequest&) -> Page* { return new PoiDisplayMenuPage(nullptr); });
}

}  // namespace nav
