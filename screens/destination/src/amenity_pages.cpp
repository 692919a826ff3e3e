/*
 * Lets the user narrow a place search by amenities and keeps the choices as bits in 32-bit words,
 * kept apart by guide mode. AmenitiesPage holds the working mask beside the region and city rows.
 * It hides itself, hands a copy of the mask to AmenityFilterPage or AmenityBrowserPage, and takes
 * the result back in the child's destroy hook unless the user closed the child. The filter page
 * works the same way with one browser per category. Searching sends the mode and three words to
 * GuideListPage. The tables at the top tie rows and icons to their bits, and RegisterAmenityPages
 * makes the pages available by name.
 */
#include "nav/screens/destination/amenity_pages.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "nav/mapdb/link_places.h"
#include "nav/screens/destination/button_bar.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/destination/poi_search_source.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace amenity_tables {

// Indexes into the span that AmenityMask::Words gives for a mode. An entry may name a word only if
// its mode has that many; the third word is used by mode 2 alone.
constexpr uint8_t kW1 = 0, kW2 = 1, kW3 = 2;

// A category whose item j owns bit first - j of one word.
template <size_t N>
constexpr std::array<AmenityItem, N> Run(uint8_t word, uint8_t first, const uint16_t (&texts)[N]) {
    // Bits run downwards from first: kM2c1 starts at 31 with three texts, so they own bits 31, 30
    // and 29. first must be at least N - 1, or the cast to uint8_t wraps to a shift count far
    // beyond 31. kM2c2 just fits, with 19 texts from bit 18 down to 0.
    std::array<AmenityItem, N> out{};
    for (size_t j = 0; j < N; ++j) out[j] = {word, static_cast<uint8_t>(first - j), texts[j]};
    return out;
}

// A category of the single-word guide whose items name their bits.
template <size_t N>
constexpr std::array<AmenityItem, N> Listed(const uint16_t (&texts)[N], const uint8_t (&bits)[N]) {
    // The two arrays are matched by position and share N, so a text added without its bit does not
    // compile. The word is fixed at 0 because mode 6 has a single one.
    std::array<AmenityItem, N> out{};
    for (size_t j = 0; j < N; ++j) out[j] = {0, bits[j], texts[j]};
    return out;
}

// Campsite guide (feature type 2), texts of section 4.
constexpr uint16_t kT2c0[] = {51, 53, 49, 48, 47, 50, 44, 43, 46, 45, 52};
// The order of texts within a category decides both the row order in the browser and, through Run,
// the bit. Moving or inserting an entry changes the meaning of words already handed to a search.
constexpr uint16_t kT2c1[] = {128, 127, 96};
constexpr uint16_t kT2c2[] = {66, 78, 65, 67, 33, 76, 34, 35, 36, 149, 40, 41, 42, 39, 85, 86, 87, 37, 38};
constexpr uint16_t kT2c3[] = {150, 133, 131, 132, 72, 30, 10, 28, 27};
constexpr uint16_t kT2c4[] = {80, 11, 68, 79, 93, 14, 15, 12, 13};
constexpr uint16_t kT2c5[] = {29, 1, 94, 144, 145, 146, 147, 148, 89, 0};
constexpr uint16_t kT2c6[] = {151, 141};
constexpr uint16_t kT2c7[] = {17, 16, 21, 155, 26, 18, 20, 19, 25, 23, 24};
constexpr uint16_t kT2c8[] = {58, 62, 60, 136, 63, 152, 59};
// Runs that share a word must not overlap, or ticking one amenity would tick another. In the first
// word categories 1, 5 and 2 take bits 31-29, 28-19 and 18-0. In the second, categories 0, 3, 4
// and 6 take 31-21, 20-12, 11-3 and 2-1. In the third, categories 7 and 8 take 31-21 and 20-14.
constexpr auto kM2c0 = Run(kW2, 31, kT2c0);
constexpr auto kM2c1 = Run(kW1, 31, kT2c1);
constexpr auto kM2c2 = Run(kW1, 18, kT2c2);
constexpr auto kM2c3 = Run(kW2, 20, kT2c3);
constexpr auto kM2c4 = Run(kW2, 11, kT2c4);
constexpr auto kM2c5 = Run(kW1, 28, kT2c5);
constexpr auto kM2c6 = Run(kW2, 2, kT2c6);
constexpr auto kM2c7 = Run(kW3, 31, kT2c7);
constexpr auto kM2c8 = Run(kW3, 20, kT2c8);
// The position in this list is the category number that buttons, browsers and page requests use.
// The first value of an entry is the text of its button, and the second refers to the constant
// array above, which lives as long as the program.
constexpr AmenityCategory kMode2[] = {
    {125, kM2c0}, {142, kM2c1}, {143, kM2c2}, {115, kM2c3}, {113, kM2c4},
    {111, kM2c5}, {112, kM2c6}, {114, kM2c7}, {118, kM2c8},
};

// Amenity guide (feature type 5), texts of section 5.
constexpr uint16_t kT4c0[] = {44, 45, 46};
constexpr uint16_t kT4c1[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr uint16_t kT4c2[] = {19, 20, 21, 22, 23, 24, 25, 26, 27};
constexpr uint16_t kT4c3[] = {28, 29, 30, 31};
constexpr uint16_t kT4c4[] = {32, 33, 34, 35, 36};
constexpr uint16_t kT4c5[] = {39, 42, 43, 38, 41, 37, 40};
constexpr uint16_t kT4c6[] = {48, 52, 53, 49, 50, 51, 56, 54, 55};
// Two words again: categories 0, 1, 3, 4 and 5 take bits 31-29, 28-19, 16-13, 12-8 and 7-1 of the
// first, categories 2 and 6 take 31-23 and 22-14 of the second. Bits 18, 17 and 0 of the first
// word belong to no item.
constexpr auto kM4c0 = Run(kW1, 31, kT4c0);
constexpr auto kM4c1 = Run(kW1, 28, kT4c1);
constexpr auto kM4c2 = Run(kW2, 31, kT4c2);
constexpr auto kM4c3 = Run(kW1, 16, kT4c3);
constexpr auto kM4c4 = Run(kW1, 12, kT4c4);
constexpr auto kM4c5 = Run(kW1, 7, kT4c5);
constexpr auto kM4c6 = Run(kW2, 22, kT4c6);
constexpr AmenityCategory kMode4[] = {
    {2, kM4c0}, {3, kM4c1}, {4, kM4c2}, {5, kM4c3}, {6, kM4c4}, {7, kM4c5}, {8, kM4c6},
};

// Club-site guide (feature type 7), texts of section 7.
constexpr uint16_t kT6c0[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Here the bits follow no run, so they are written out. Across the three categories the 26 items
// own bits 4 to 29, one each; a new item needs a bit outside that range.
constexpr uint8_t kB6c0[] = {21, 27, 25, 10, 9, 8, 14, 16, 22, 23};
constexpr uint16_t kT6c1[] = {17, 18, 19, 20, 32, 33, 34, 35};
constexpr uint8_t kB6c1[] = {28, 7, 6, 29, 26, 24, 20, 15};
constexpr uint16_t kT6c2[] = {21, 22, 23, 24, 25, 26, 38, 39};
constexpr uint8_t kB6c2[] = {13, 12, 11, 18, 17, 19, 5, 4};
constexpr auto kM6c0 = Listed(kT6c0, kB6c0);
constexpr auto kM6c1 = Listed(kT6c1, kB6c1);
constexpr auto kM6c2 = Listed(kT6c2, kB6c2);
constexpr AmenityCategory kMode6[] = {{4, kM6c0}, {5, kM6c1}, {6, kM6c2}};

// Stopover guide (feature type 3): frame 35 and bit 26 are not offered.
constexpr AmenityIconToggle kIcons[AmenityMask::kIconToggles] = {
    {30, 31}, {31, 30}, {32, 29}, {33, 28}, {34, 27}, {36, 25},
    {37, 24}, {38, 23}, {39, 22}, {40, 21}, {41, 20}, {42, 19},
};

}  // namespace amenity_tables
}  // namespace

// ---- AmenityMask ------------------------------------------------------------------------

std::span<const AmenityCategory> AmenityMask::Categories(int32_t mode) {
    // Modes 3 and 5 have no categories and get an empty span, which makes the lookups, counts and
    // fills built on it do nothing for them.
    switch (mode) {
        case 2: return amenity_tables::kMode2;
        case 4: return amenity_tables::kMode4;
        case 6: return amenity_tables::kMode6;
        default: return {};
    }
}

// The one bounds-checked way from a mode, category and item number to a table entry. IsItemSet and
// SetGroupBit rely on the null result to avoid indexing the empty span Words gives for an unknown
// mode.
const AmenityItem* AmenityMask::Item(int32_t mode, int32_t category, int32_t item) {
    const auto cats = Categories(mode);
    if (category < 0 || category >= static_cast<int32_t>(cats.size())) return nullptr;
    const auto items = cats[static_cast<size_t>(category)].items;
    if (item < 0 || item >= static_cast<int32_t>(items.size())) return nullptr;
    return &items[static_cast<size_t>(item)];
}

// The array position is the toggle number shared by the icon buttons, the toggle bytes and the two
// conversions below.
std::span<const AmenityIconToggle, AmenityMask::kIconToggles> AmenityMask::IconToggles() {
    return std::span<const AmenityIconToggle, kIconToggles>(amenity_tables::kIcons);
}

// Returns 0 when the mode has no text section of its own. The page constructors and destructors
// test for that 0 in the same way, which keeps acquire and release in pairs.
int32_t AmenityMask::TextSection(int32_t mode) {
    switch (mode) {
        case 2: return 4;
        case 4: return 5;
        case 6: return 7;
        default: return 0;
    }
}

// Gives an empty string in place of null, so callers can measure and convert the result without a
// check. The texts come from the mode's section, which the filter and browser pages hold from
// constructor to destructor.
const char* AmenityMask::ItemText(int32_t mode, uint16_t text) {
    const char* t = nullptr;
    switch (mode) {
        case 2: t = GetDemandText4(text); break;
        case 4: t = GetDemandText5(text); break;
        case 6: t = GetDemandText7(text); break;
        default: break;
    }
    return t != nullptr ? t : "";
}

// The span points into this mask, so writes through it change the mask and it must not outlive it.
// Mode 6 is a single integer shown as a span of one. Mode 5 gets an empty span because its flags
// are read straight from mode5Flags.
std::span<uint32_t> AmenityMask::Words(int32_t mode) {
    switch (mode) {
        case 2: return mode2;
        case 3: return mode3;
        case 4: return mode4;
        case 6: return std::span<uint32_t>(&mode6, 1);
        default: return {};
    }
}

// Reuses the switch above. The cast writes nothing, and the result turns into a span of const
// words on return.
std::span<const uint32_t> AmenityMask::Words(int32_t mode) const {
    return const_cast<AmenityMask*>(this)->Words(mode);
}

// Copies the words of one mode and leaves the other modes as they were, so a child page can return
// its result without wiping choices made elsewhere. Both spans come from the same mode and so have
// the same length.
void AmenityMask::CopyModeFrom(const AmenityMask& other, int32_t mode) {
    const auto from = other.Words(mode);
    std::copy(from.begin(), from.end(), Words(mode).begin());
}

// Tells whether a category button gets its mark. For mode 2 with 0x40000000 in the first word, bit
// 30 belongs to category 1, item 1, so category 1 answers true and the others false.
bool AmenityMask::AnyInGroup(int32_t mode, int32_t category) const {
    const auto cats = Categories(mode);
    if (category < 0 || category >= static_cast<int32_t>(cats.size())) return false;
    const auto words = Words(mode);
    for (const AmenityItem& i : cats[static_cast<size_t>(category)].items) {
        if ((words[i.word] >> i.bit) & 1u) return true;
    }
    return false;
}

// The null test must come first: for a mode without a table Words is empty and indexing it would
// read outside the mask.
bool AmenityMask::IsItemSet(int32_t mode, int32_t category, int32_t item) const {
    const AmenityItem* i = Item(mode, category, item);
    return i != nullptr && ((Words(mode)[i->word] >> i->bit) & 1u) != 0;
}

// Changes the one bit the item owns and keeps the rest of the word. The result is false, with
// nothing changed, when the table has no such item.
bool AmenityMask::SetGroupBit(int32_t mode, int32_t category, int32_t item, bool on) {
    const AmenityItem* i = Item(mode, category, item);
    if (i == nullptr) return false;
    uint32_t& w = Words(mode)[i->word];
    w = on ? (w | (1u << i->bit)) : (w & ~(1u << i->bit));
    return true;
}

// Walks the table and not the raw words, so a set bit that belongs to no item is not counted. The
// result matches the number of rows the browser lists as selected for the same mask.
int32_t AmenityMask::CountChosen(int32_t mode) const {
    int32_t n = 0;
    const auto cats = Categories(mode);
    for (size_t c = 0; c < cats.size(); ++c) {
        for (size_t j = 0; j < cats[c].items.size(); ++j) {
            n += IsItemSet(mode, static_cast<int32_t>(c), static_cast<int32_t>(j)) ? 1 : 0;
        }
    }
    return n;
}

// Any non-zero byte counts as on. Toggles 0 and 5 own bits 31 and 25, so having just these on
// gives 0x82000000. The shift needs the unsigned 1u because bit 31 is in use.
uint32_t AmenityMask::PackIconFlags(const std::array<uint8_t, kIconToggles>& toggles) {
    uint32_t w = 0;
    for (size_t i = 0; i < toggles.size(); ++i) {
        if (toggles[i] != 0) w |= 1u << amenity_tables::kIcons[i].bit;
    }
    return w;
}

// The reverse of PackIconFlags for the twelve listed bits. Other bits in the word, such as 26, are
// dropped here and do not come back when the toggles are packed again.
std::array<uint8_t, AmenityMask::kIconToggles> AmenityMask::UnpackIconFlags(uint32_t word) {
    std::array<uint8_t, kIconToggles> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = ((word >> amenity_tables::kIcons[i].bit) & 1u) ? 1 : 0;
    return out;
}

// Writes the words as fixed eight-digit hex separated by commas: mode 6 with just bit 21 set gives
// "amenity mode=6 words=0x00200000". The longest piece is a comma, 0x, eight digits and the end
// mark, 12 bytes, so the buffer of 16 holds it.
std::string AmenityMask::ReportLine(int32_t mode) const {
    std::string line = "amenity mode=" + std::to_string(mode) + " words=";
    const auto words = Words(mode);
    for (size_t i = 0; i < words.size(); ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s0x%08X", i == 0 ? "" : ",", static_cast<unsigned>(words[i]));
        line += buf;
    }
    return line;
}

namespace {
namespace amenity_pages {

constexpr const char* kBold = "VERA_SANS_B";
// Frame numbers in gMenuImageSet. The resting frame also serves the focused and disabled states of
// the grid buttons, where the caption colour tells them apart.
constexpr int32_t kGridFrame = 212;
constexpr int32_t kGridPressedFrame = 220;
constexpr int32_t kMarkFrame = 230;
constexpr int32_t kOkText = 60;
constexpr int32_t kUncheckOneText = 240;
constexpr int32_t kUncheckAllText = 243;
constexpr int32_t kCheckAllText = 244;
// Looked up with DestTextB, while the four texts above go through DestText. The numbers are not
// interchangeable between the two.
constexpr int32_t kSelectedTitleText = 8;

// The large layout is chosen by an exact width of 800. Other widths take the small measures, and
// some layouts below tell them apart further by height.
bool Wide() { return gScreenWidth == 800; }
int32_t FontSize() { return Wide() ? 24 : 14; }

// Builds and shows the button but neither connects it nor adds it to the page. Callers attach
// their own "clicked" handler and call AddChild.
ImageButton* MakeBottomButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
    ImageButton* b = MakeStandardButton(parent, x, y, w, h, 2, FontSize());
    b->SetText(text, nullptr);
    b->Show();
    return b;
}

int32_t CloseWidth(const Page* page) {
    return page->closeButton() != nullptr ? page->closeButton()->width() : 0;
}

// The width of a caption in the grid's font, padded like the page's texts.
int32_t CaptionWidth(Page* page, const char* text) {
    // The font has to be selected before measuring and released after it, so nothing may return in
    // between. The length passed is in bytes, not characters, and text must not be null, which
    // AmenityMask::ItemText guarantees.
    const int32_t size = FontSize();
    page->SetFitBox(0, size);
    page->SelectFitFont(kBold, size, size);
    int32_t w = 0, h = 0;
    page->MeasureFitText(text, static_cast<int32_t>(std::char_traits<char>::length(text)), &w, &h);
    page->ReleaseFitFont();
    return w;
}

}  // namespace amenity_pages
}  // namespace

// ---- AmenityFilterPage --------------------------------------------------------------------

AmenityFilterPage::AmenityFilterPage(Widget* parent, int32_t mode, const AmenityMask& mask)
    : Page(parent, true, true), mode_(mode) {
    // The order matters: the text section is acquired before a builder reads captions from it, and
    // the mask is copied before marks or toggles are taken from it. Just the words of this page's
    // mode are copied in.
    DestBusy(true);
    if (const int32_t s = AmenityMask::TextSection(mode_); s != 0) AcquireTextSection(s);
    switch (mode_) {
        case 2:
        case 4:
            mask_.CopyModeFrom(mask, mode_);
            BuildCategoryGrid(static_cast<int32_t>(AmenityMask::Categories(mode_).size()));
            // Marks are set on buttons that already exist, so this follows the grid.
            RefreshMarks();
            break;
        case 3:
            mask_.CopyModeFrom(mask, mode_);
            // The icon grid reads toggles_ for its marks, so the word is unpacked before the
            // buttons are built. From here on toggles_ holds the state, and mask_.mode3 is not
            // updated again.
            toggles_ = AmenityMask::UnpackIconFlags(mask_.mode3[0]);
            BuildIconGrid();
            break;
        case 6:
            mask_.CopyModeFrom(mask, mode_);
            BuildCategoryColumn();
            RefreshMarks();
            break;
        // A mode without a filter, such as 5, still gets a page, holding nothing but the OK
        // button.
        default: break;
    }
    BuildOkButton();
    DestBusy(false);
}

// The icon set is open in mode 3 alone and stays open for the page's whole life. The section is
// released under the same test that acquired it, which holds because mode_ does not change in
// between.
AmenityFilterPage::~AmenityFilterPage() {
    if (iconSet_ >= 0) CloseImageSet(iconSet_);
    if (const int32_t s = AmenityMask::TextSection(mode_); s != 0) ReleaseTextSection(s);
}

// Null for an index no button was made for, which OnCategoryClicked uses as its range check.
ImageButton* AmenityFilterPage::button(int32_t i) const {
    return i >= 0 && i < buttonCount_ ? buttons_[static_cast<size_t>(i)] : nullptr;
}

// The index is the button's identity: it is the slot in buttons_ and travels with the click event
// as category or toggle number. It is not checked here, so it has to lie within the array.
ImageButton* AmenityFilterPage::MakeGridButton(int32_t x, int32_t y, int32_t w, int32_t h, int32_t index) {
    auto* b = new ImageButton(this, x, y, w, h, gMenuImageSet, 3, true);
    b->SetImages(amenity_pages::kGridFrame, amenity_pages::kGridPressedFrame, amenity_pages::kGridFrame,
                 amenity_pages::kGridFrame);
    b->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
    b->SetFont(amenity_pages::kBold, amenity_pages::FontSize(), amenity_pages::FontSize());
    b->captionColours[ImageButton::kNormal] = kBlack565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kBlack565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->AddEventHandler("clicked", this, &AmenityFilterPage::OnButtonEvent, index);
    AddChild(b);
    buttons_[static_cast<size_t>(index)] = b;
    // Keeps the highest index plus one, so the count stays right whatever order the buttons are
    // made in.
    buttonCount_ = std::max(buttonCount_, index + 1);
    return b;
}

// Sizes a two-column grid: start from the standard width, widen to the longest caption, then
// shrink if the screen cannot hold two such columns. At 480 wide with short captions, 2 * 177 + 84
// + 20 = 458 fits, the margin stays 42 and the second column starts at 480 - 42 - 177 = 261.
void AmenityFilterPage::BuildCategoryGrid(int32_t count) {
    const bool wide = amenity_pages::Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const auto cats = AmenityMask::Categories(mode_);
    int32_t width = wide ? 300 : 177;
    bool widened = false;
    for (const AmenityCategory& c : cats) {
        const int32_t tw = amenity_pages::CaptionWidth(this, AmenityMask::ItemText(mode_, c.buttonText));
        if (tw > width) {
            width = tw;
            widened = true;
        }
    }
    // Two columns of the standard width do not fit a 320-wide screen
    // either: it takes the narrow layout as a widened text would.
    if (2 * width + 2 * 42 + 20 > W) widened = true;
    // After widening, the margin is what two columns and a gap of 20 leave. At 320 wide this is
    // (320 - 354 - 20) / 2 = -27, which leads to the fallback below.
    int32_t margin = widened ? (W - 2 * width - 20) / 2 : 42;
    // The last resort gives up the caption width: at 320 the columns become (320 - 25) / 2 = 147
    // wide with a margin of 10, so they start at 10 and 163 with 6 pixels between them.
    if (margin < 1) {
        width = (W - 25) / 2;
        margin = 10;
    }
    const int32_t height = wide ? 57 : 34;
    const int32_t gap = wide ? 17 : H == 272 ? 10 : 4;
    // The grid is centred as if it had five rows, which is what the nine categories of mode 2
    // need. The seven of mode 4 fill four rows and start at the same height.
    constexpr int32_t kRowsShown = 5;
    const int32_t gridHeight = kRowsShown * height + (kRowsShown - 1) * gap;
    // The bottom button row is left out of the space to centre in. The lower limit of 1 keeps the
    // grid on the screen when the rows need more than there is.
    const int32_t top = std::max(1, (H - GetUiRowHeight(H) - gridHeight) / 2);
    // Measured from the right edge of the final width, so it has to follow the shrinking above.
    const int32_t markX = width - (wide ? 50 : 22);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = i / 2;
        // Mirrored about the page centre.
        const int32_t x = i % 2 == 0 ? margin : W - margin - width;
        ImageButton* b = MakeGridButton(x, top + row * (height + gap), width, height, i);
        b->SetSelectedMark(amenity_pages::kMarkFrame, markX, 8);
        const char* text = AmenityMask::ItemText(mode_, cats[static_cast<size_t>(i)].buttonText);
        // A button without a caption stays hidden but keeps its slot, so the index of the buttons
        // after it still equals their category number.
        b->SetText(text, nullptr);
        // A category the card names no amenity of offers nothing to choose.
        if (text != nullptr && *text != '\0') b->Show();
    }
}

// One centred column. The longest caption plus 20 sets the width, but not below a least width and
// not above W - 2. At 480 the least is 240: a caption of 200 gives 240, one of 260 gives 280, and
// one of 500 is cut to 478.
void AmenityFilterPage::BuildCategoryColumn() {
    const bool wide = amenity_pages::Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const auto cats = AmenityMask::Categories(mode_);
    int32_t widest = 0;
    for (const AmenityCategory& c : cats) {
        widest = std::max(widest, amenity_pages::CaptionWidth(this, AmenityMask::ItemText(mode_, c.buttonText)));
    }
    const int32_t least = wide ? W / 2 : W == 480 ? 240 : 180;
    const int32_t width = std::min(W - 2, std::max(widest + 20, least));
    const int32_t height = wide ? 57 : 34;
    const int32_t gap = wide ? 34 : 20;
    const int32_t n = static_cast<int32_t>(cats.size());
    // There are n - 1 gaps between n buttons: three small ones take 3 * 34 + 2 * 20 = 142, three
    // large ones 3 * 57 + 2 * 34 = 239.
    const int32_t total = n * height + (n - 1) * gap;
    const int32_t top = std::max(1, (H - GetUiRowHeight(H) - total) / 2);
    for (int32_t i = 0; i < n; ++i) {
        ImageButton* b = MakeGridButton((W - width) / 2, top + i * (height + gap), width, height, i);
        b->SetSelectedMark(amenity_pages::kMarkFrame, width - (wide ? 50 : 22), 8);
        const char* text = AmenityMask::ItemText(mode_, cats[static_cast<size_t>(i)].buttonText);
        b->SetText(text, nullptr);
        if (text != nullptr && *text != '\0') b->Show();
    }
}

// Places the twelve toggles in four rows of three, in table order. Column width comes from the
// screen and row height from the icon. At 480 wide a column is 480 / 3 - 60 = 100, and the grid
// starts at (480 - 360) / 2 = 60.
void AmenityFilterPage::BuildIconGrid() {
    const bool wide = amenity_pages::Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    // The set is kept in a member because the buttons are given it for their icons; the destructor
    // closes it.
    iconSet_ = OpenImageSet("YOSK");
    int32_t iconW = 0, iconH = 0;
    // The first icon sets the rows.
    if (iconSet_ >= 0) GetImageSize(iconSet_, 30, &iconW, &iconH);
    const int32_t width = W / 3 - 60;
    // If the set did not open, iconH is still 0 and the rows are 10 high, or 14 on screens lower
    // than 272.
    const int32_t height = iconH + 10 + (H < 272 ? 4 : 0);
    const int32_t colGap = 30;
    const int32_t rowGap = wide ? 8 : H == 272 ? 5 : 1;
    const int32_t left = (W - (3 * width + 2 * colGap)) / 2;
    const int32_t top = std::max(1, (H - GetUiRowHeight(H) - (4 * height + 3 * rowGap)) / 2);
    const auto icons = AmenityMask::IconToggles();
    for (int32_t i = 0; i < AmenityMask::kIconToggles; ++i) {
        ImageButton* b =
            MakeGridButton(left + (i % 3) * (width + colGap), top + (i / 3) * (height + rowGap), width, height, i);
        b->SetIconSet(iconSet_);
        // The same frame is passed twice, so the icon looks alike in both states and the selected
        // mark alone shows whether a toggle is on.
        b->SetIcon(icons[static_cast<size_t>(i)].frame, icons[static_cast<size_t>(i)].frame);
        b->SetSelectedMark(amenity_pages::kMarkFrame, width - (wide ? 50 : 22), 8);
        b->SetSelected(toggles_[static_cast<size_t>(i)] != 0);
        b->Show();
    }
}

// The button starts at x 1 and ends where the close button begins, or at the right screen edge on
// a page that has none. The width is kept at 1 or more.
void AmenityFilterPage::BuildOkButton() {
    const int32_t H = gScreenHeight;
    const int32_t rowH = GetUiRowHeight(H);
    const int32_t right = closeButton() != nullptr ? closeButton()->x() : gScreenWidth;
    ok_ = amenity_pages::MakeBottomButton(this, 1, H - rowH, std::max(1, right - 1), rowH,
                                          DestText(amenity_pages::kOkText));
    ok_->AddEventHandler("clicked", this, &AmenityFilterPage::OnOkEvent, 0);
    AddChild(ok_);
}

// Button index and category number are the same, so the mask can be asked directly. Mode 3 must
// stay out: it has no categories, AnyInGroup would answer false, and the marks of the icons would
// be cleared.
void AmenityFilterPage::RefreshMarks() {
    if (mode_ == 3) return;
    for (int32_t i = 0; i < buttonCount_; ++i) {
        ImageButton* b = buttons_[static_cast<size_t>(i)];
        b->SetSelected(mask_.AnyInGroup(mode_, i));
        b->Invalidate();
    }
}

// Shared handler of the grid buttons. The index it receives is a toggle number in mode 3 and a
// category number in the other modes.
void AmenityFilterPage::OnButtonEvent(void* page, const char*, void*, intptr_t index) {
    auto* self = static_cast<AmenityFilterPage*>(page);
    if (self->mode_ == 3) {
        self->OnIconClicked(static_cast<int32_t>(index));
    } else {
        self->OnCategoryClicked(static_cast<int32_t>(index));
    }
}

// Flips the byte in toggles_ and the mark, nothing more. The mask word is built from the bytes
// when CopyMask is called, so closing the page discards the change.
void AmenityFilterPage::OnIconClicked(int32_t toggle) {
    if (mode_ != 3 || toggle < 0 || toggle >= AmenityMask::kIconToggles) return;
    uint8_t& t = toggles_[static_cast<size_t>(toggle)];
    t = t != 0 ? 0 : 1;
    ImageButton* b = buttons_[static_cast<size_t>(toggle)];
    b->SetSelected(t != 0);
    b->Invalidate();
}

// Opens the list of one category over this page. browser_ doubles as a lock: while it is set, a
// second click does nothing. The caption is copied into a local string that stays valid through
// the constructor call, and it becomes the browser's title.
void AmenityFilterPage::OnCategoryClicked(int32_t category) {
    ImageButton* b = button(category);
    if (b == nullptr || mode_ == 3 || browser_ != nullptr) return;
    Hide();
    const std::u16string title = b->text();
    browser_ = new AmenityBrowserPage(nullptr, false, mode_, category, 0, title.data(),
                                      static_cast<int32_t>(title.size()), mask_);
    // The browser pointer is sent along as the hook's extra value, because browser_ is cleared
    // before the result is read. OnDestroy has to pass the same values to remove the hook.
    browser_->Show();
    browser_->AddMessageHook(MSG_DESTROY, this, &AmenityFilterPage::OnBrowserClosed,
                             reinterpret_cast<intptr_t>(browser_));
}

// Runs while the browser is being destroyed, which is the last moment its mask can be read. A
// browser closed by the user leaves this page's mask and marks as they were; a confirmed one
// replaces the words of this mode.
int32_t AmenityFilterPage::OnBrowserClosed(void* page, const WndMsg&, intptr_t browser) {
    auto* self = static_cast<AmenityFilterPage*>(page);
    auto* b = reinterpret_cast<AmenityBrowserPage*>(browser);
    self->browser_ = nullptr;
    self->Show();
    if (!b->closedByUser) {
        b->CopyMask(&self->mask_);
        self->RefreshMarks();
    }
    return 0;
}

int32_t AmenityFilterPage::OnDestroy(const WndMsg& msg) {
    // A browser still open must not report to a page that is gone.
    if (browser_ != nullptr) {
        browser_->RemoveMessageHook(MSG_DESTROY, this, &AmenityFilterPage::OnBrowserClosed,
                                    reinterpret_cast<intptr_t>(browser_));
        browser_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

// Openers call this from their destroy hook to fetch the choice. Mode 3 is packed from toggles_
// with the second word set to 0, the other modes copy their words, and a mode without words leaves
// the target untouched.
void AmenityFilterPage::CopyMask(AmenityMask* out) const {
    if (out == nullptr) return;
    if (mode_ == 3) {
        out->mode3 = {AmenityMask::PackIconFlags(toggles_), 0};
    } else {
        out->CopyModeFrom(mask_, mode_);
    }
}

// Works on a local copy so that mode 3 is packed first and reported like the rest. The words go to
// wordsOut_, which needs room for those of the mode, before Destroy ends the page's life.
void AmenityFilterPage::Confirm() {
    AmenityMask report;
    CopyMask(&report);
    const auto words = report.Words(mode_);
    if (!words.empty()) PageReport(report.ReportLine(mode_));
    if (wordsOut_ != nullptr) std::copy(words.begin(), words.end(), wordsOut_->begin());
    Destroy();
}

void AmenityFilterPage::OnOkEvent(void* page, const char*, void*, intptr_t) {
    static_cast<AmenityFilterPage*>(page)->Confirm();
}

int32_t AmenityFilterPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

// ---- AmenityBrowserPage -------------------------------------------------------------------

AmenityBrowserPage::AmenityBrowserPage(Widget* parent, bool selectedItems, int32_t mode, int32_t category,
                                       int32_t expectedRows, const char16_t* title, int32_t titleLength,
                                       const AmenityMask& mask)
    : Page(parent, true, true),
      mode_(mode),
      selectedItems_(selectedItems),
      category_(selectedItems ? kSelectedItems : category) {
    // With selectedItems set, the category argument is ignored and kSelectedItems is stored. The
    // steps are in a fixed order: texts first, then the layout that creates bar_, then the mask,
    // then Fill, which needs the other three.
    DestBusy(true);
    if (const int32_t s = AmenityMask::TextSection(mode_); s != 0) AcquireTextSection(s);
    // Only a hint: the fill appends one origin per row it finds.
    if (selectedItems_) origins_.reserve(static_cast<size_t>(std::clamp(expectedRows, 0, 96)));
    BuildLayout(title, titleLength);
    // Only the modes with item tables carry a mask here. For another mode the table is empty as
    // well, so the list has no rows.
    if (mode_ == 2 || mode_ == 4 || mode_ == 6) mask_.CopyModeFrom(mask, mode_);
    Fill();
    DestBusy(false);
}

AmenityBrowserPage::~AmenityBrowserPage() {
    if (const int32_t s = AmenityMask::TextSection(mode_); s != 0) ReleaseTextSection(s);
}

// Two forms share this layout. The list of selected items has its own title and three bottom
// buttons; the list of one category shows the title given and has two.
void AmenityBrowserPage::BuildLayout(const char16_t* title, int32_t titleLength) {
    const bool wide = amenity_pages::Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t titleH = wide ? 50 : 29;
    if (selectedItems_) {
        const std::u16string t = DestTextB(amenity_pages::kSelectedTitleText);
        title_ = new TextLabel(this, 1, 1, W - 2, titleH, t.data(), static_cast<int32_t>(t.size()));
    } else {
        // A null title gives an empty label and a negative length counts as 0.
        title_ = new TextLabel(this, 1, 1, W - 2, titleH, title != nullptr ? title : u"",
                               title != nullptr ? std::max(0, titleLength) : 0);
    }
    const int32_t titleFont = H == 480 ? 24 : 14;
    title_->SetFont(amenity_pages::kBold, titleFont, titleFont);
    title_->textColour = kBlack565;
    title_->backgroundColour = kWhite565;
    title_->align = 1;
    title_->raisedFrame = true;
    title_->Show();

    const int32_t barY = wide ? 52 : 30;
    const int32_t rowH = GetUiRowHeight(H);
    // barY is kept free above the list and again below it, less one pixel: on a small screen 272
    // high the list takes 272 - 60 - 1 = 211, on the large one 480 - 104 - 1 = 375.
    bar_ = new ButtonBar(this, 0, barY, W, std::max(1, H - 2 * barY - 1), gMenuImageSet, H <= 240 ? 6 : 8, true);
    bar_->AddEventHandler("bb_item_selected", this, &AmenityBrowserPage::OnBarEvent, 0);
    bar_->Show();

    const int32_t n = selectedItems_ ? 3 : 2;
    // Shares the width left of the close button, with one pixel before each button. With W 480, a
    // close button 60 wide and two buttons, each gets (480 - 2 - 60 - 1) / 2 = 208; they start at
    // 1 and 210, and the second ends at 418.
    const int32_t w = (W - n - amenity_pages::CloseWidth(this) - 1) / n;
    // The position in these lists is the number the click event carries. OnGroupButton and
    // OnSelectedButton act on that number, so a change of order here needs the same change there.
    const int32_t texts2[] = {amenity_pages::kUncheckOneText, amenity_pages::kOkText};
    const int32_t texts3[] = {amenity_pages::kUncheckAllText, amenity_pages::kCheckAllText, amenity_pages::kOkText};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t text = selectedItems_ ? texts3[i] : texts2[i];
        ImageButton* b = amenity_pages::MakeBottomButton(this, 1 + i * (w + 1), H - rowH, std::max(1, w), rowH,
                                                         DestText(text));
        b->AddEventHandler("clicked", this, &AmenityBrowserPage::OnBottomEvent, i);
        AddChild(b);
        bottom_[static_cast<size_t>(i)] = b;
    }
}

// Appends one row per item and must keep row numbers traceable, because Confirm goes back from row
// to item. For a single category row i is item i; for the selected items the row's origin is
// stored. Repainting is off during the fill, and the buttons are updated once at the end.
void AmenityBrowserPage::Fill() {
    bar_->SetRepaint(false);
    const auto cats = AmenityMask::Categories(mode_);
    const auto addRow = [this](const AmenityItem& item, bool ticked) {
        const std::u16string text = Utf8ToUtf16String(AmenityMask::ItemText(mode_, item.text));
        auto* row = new ColourListItem(ticked ? 1 : 0, -1, -1, text.data(), static_cast<int32_t>(text.size()),
                                       kBlack565, kBlue565, kBlack565);
        bar_->AddItem(row);
        row->ticked = ticked ? 1 : 0;
    };
    if (!selectedItems_) {
        // A category outside the table leaves the list empty.
        if (category_ >= 0 && category_ < static_cast<int32_t>(cats.size())) {
            const auto items = cats[static_cast<size_t>(category_)].items;
            for (size_t j = 0; j < items.size(); ++j) {
                addRow(items[j], IsItemSet(category_, static_cast<int32_t>(j)));
            }
        }
    } else {
        for (size_t c = 0; c < cats.size(); ++c) {
            for (size_t j = 0; j < cats[c].items.size(); ++j) {
                // Unset items get no row, so row numbers and item numbers drift apart. With items
                // 2 of category 0 and 1 of category 3 set, row 0 has the origin {0, 2} and row 1
                // the origin {3, 1}.
                if (!IsItemSet(static_cast<int32_t>(c), static_cast<int32_t>(j))) continue;
                addRow(cats[c].items[j], true);
                // Must stay paired with addRow: Confirm reads origins_ by row number without a
                // check.
                origins_.push_back({static_cast<uint16_t>(c), static_cast<uint16_t>(j)});
            }
        }
    }
    bar_->SetRepaint(true);
    bar_->UpdateButtons();
}

int32_t AmenityBrowserPage::rowCount() const { return bar_->itemCount(); }

// A row that does not exist counts as not ticked.
int32_t AmenityBrowserPage::RowMark(int32_t row) const {
    const ColourListItem* item = bar_->GetItem(row);
    return item != nullptr && item->ticked != 0 ? 1 : 0;
}

ImageButton* AmenityBrowserPage::bottomButton(int32_t i) const {
    return i >= 0 && i < 3 ? bottom_[static_cast<size_t>(i)] : nullptr;
}

void AmenityBrowserPage::OnBarEvent(void* page, const char*, void*, intptr_t) {
    static_cast<AmenityBrowserPage*>(page)->OnBarItem();
}

// Flips the tick of the row just chosen. The mask does not change until Confirm, so leaving the
// page by its close button drops the ticks. With no row selected there is nothing to do.
void AmenityBrowserPage::OnBarItem() {
    ColourListItem* item = bar_->GetItem(bar_->selectedIndex());
    if (item == nullptr) return;
    item->ticked = item->ticked != 0 ? 0 : 1;
    bar_->UpdateButtons();
}

// Changes the ticks of the listed rows but not the mask, so it can still be undone row by row or
// dropped by closing the page.
void AmenityBrowserPage::SetAllMarks(bool on) {
    bar_->SetRepaint(false);
    for (int32_t i = 0; i < bar_->itemCount(); ++i) bar_->GetItem(i)->ticked = on ? 1 : 0;
    bar_->SetRepaint(true);
    bar_->UpdateButtons();
}

// Writes each listed row back, ticked or not, since an unticked row has to clear its bit. In mode
// 2 an unticked row with origin {3, 1} clears bit 19 of the second word. Items without a row keep
// their bits. The mask has to be complete before Destroy, whose hook lets the opener copy it.
void AmenityBrowserPage::Confirm() {
    DestBusy(true);
    for (int32_t i = 0; i < bar_->itemCount(); ++i) {
        const bool on = bar_->GetItem(i)->ticked != 0;
        if (selectedItems_) {
            const RowOrigin& o = origins_[static_cast<size_t>(i)];
            SetItem(o.category, o.item, on);
        } else {
            SetItem(category_, i, on);
        }
    }
    const auto words = mask_.Words(mode_);
    if (!words.empty()) PageReport(mask_.ReportLine(mode_));
    if (wordsOut_ != nullptr) std::copy(words.begin(), words.end(), wordsOut_->begin());
    Destroy();
    DestBusy(false);
}

// Numbers as laid out for a single category: the first button clears the ticks, the second
// confirms.
void AmenityBrowserPage::OnGroupButton(int32_t which) {
    if (which == 0) SetAllMarks(false);
    if (which == 1) Confirm();
}

// The selected-items form has one button more, so confirming moves from number 1 to number 2.
void AmenityBrowserPage::OnSelectedButton(int32_t which) {
    if (which == 0) SetAllMarks(false);
    if (which == 1) SetAllMarks(true);
    if (which == 2) Confirm();
}

void AmenityBrowserPage::OnBottomEvent(void* page, const char*, void*, intptr_t which) {
    auto* self = static_cast<AmenityBrowserPage*>(page);
    if (self->selectedItems_) {
        self->OnSelectedButton(static_cast<int32_t>(which));
    } else {
        self->OnGroupButton(static_cast<int32_t>(which));
    }
}

// Gives the mask as last confirmed, not the ticks on screen. For modes without item tables the
// target stays unchanged.
void AmenityBrowserPage::CopyMask(AmenityMask* out) const {
    if (out != nullptr && (mode_ == 2 || mode_ == 4 || mode_ == 6)) out->CopyModeFrom(mask_, mode_);
}

int32_t AmenityBrowserPage::OnPaint(const WndMsg& msg) { return Page::OnPaint(msg); }

// ---- AmenitiesPage -------------------------------------------------------------------------

namespace {
namespace amenities_page {

constexpr const char* kPageName = "AmenitiesPage";
constexpr int32_t kRegionText = 177;
constexpr int32_t kCityText = 31;
constexpr int32_t kClearText = 39;
constexpr int32_t kListTitleText = 47;
constexpr int32_t kNoCityText = 181;
constexpr int32_t kSearchText = 186;
constexpr int32_t kFilterText = 234;
constexpr int32_t kShowSelectedText = 242;
constexpr int32_t kTitleTextB = 16;
constexpr int32_t kNothingChosenMessage = 47;
constexpr int32_t kNameUnits = 256;
constexpr uint16_t kGreen565 = 0x0CE0;   // 11, 159, 0
constexpr uint16_t kYellow565 = 0xFFA0;  // 255, 246, 0
constexpr uint16_t kBandGrey565 = 0xCE79;  // 206, 206, 206

// Extra values that tell OnButtonEvent which button was clicked. The first two equal their row
// numbers and are passed on as such. Toggle i sends kToggle + i, so 20 and the numbers after it
// must stay free of other codes.
enum Code : intptr_t { kRow0 = 0, kRow1 = 1, kClear = 10, kFilter = 11, kShowSelected = 12, kSearch = 13, kToggle = 20 };

AmenitiesPage* Self(void* p) { return static_cast<AmenitiesPage*>(p); }

// Prefers the map of the route services and falls back to the running one. Both can be missing, so
// ShowRegionName and HomeArea test the result for null.
MapDb* Db() {
    MapDb* db = GetRoutePageServices().db;
    return db != nullptr ? db : pgMapDb;
}

const char* Section5Text(int32_t id) {
    const char* t = GetDemandText5(id);
    return t != nullptr ? t : "";
}

const char* Section6Text(int32_t id) {
    const char* t = GetDemandText6(id);
    return t != nullptr ? t : "";
}

// The place table of the running map: the home country's area and the
// region's text code come from it.
struct Places {
    PlaceTable table;
    bool open = false;
};

}  // namespace amenities_page
}  // namespace

// BuildLayout comes before AttachView because it creates view_, and RefreshArea comes last because
// it writes into the value buttons and talks to the engine through the attached view. The sections
// are acquired first for the captions, and the destructor releases the same seven. An engine of
// null gives a page that shows no city and opens no lists.
AmenitiesPage::AmenitiesPage(Widget* parent, search::SearchEngine* engine, int32_t mode, int32_t pickMode,
                             void* pickUser, EventHandlerFn pickCallback, intptr_t pickExtra)
    : KeyboardPage(parent, true, true), engine_(engine), mode_(mode), pickMode_(pickMode) {
    DestBusy(true);
    for (int32_t s = 1; s <= 7; ++s) AcquireTextSection(s);
    pick_.user = pickUser;
    pick_.callback = pickCallback;
    pick_.extra = pickExtra;
    BuildLayout();
    if (engine_ != nullptr) {
        engine_->AttachView(view_);
    }
    mask_ = AmenityMask{};
    RefreshArea(0);
    DestBusy(false);
}

AmenitiesPage::~AmenitiesPage() {
    // The engine deletes a view it holds; one never handed over is the page's.
    if (view_ != nullptr && engine_ == nullptr) delete view_;
    for (int32_t s = 1; s <= 7; ++s) ReleaseTextSection(s);
}

// Ties the life of the source to the page when nobody else keeps it. engine_ points to the engine
// of this source, so it must not be replaced while the page is in use.
void AmenitiesPage::AdoptSource(std::unique_ptr<PoiSearchSource> source) { source_ = std::move(source); }

ImageButton* AmenitiesPage::toggleButton(int32_t i) const {
    return i >= 0 && i < AmenityMask::kServiceToggles ? toggleButtons_[static_cast<size_t>(i)] : nullptr;
}

bool AmenitiesPage::toggle(int32_t i) const {
    return i >= 0 && i < AmenityMask::kServiceToggles && toggles_[static_cast<size_t>(i)] != 0;
}

// Places the parts from the top down, each measured from the one above: title, region and city
// rows, then the toggles or filter buttons. The search button is set from the bottom edge. The
// view comes last because it refers to the two value buttons.
void AmenitiesPage::BuildLayout() {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t font = wide ? 24 : 14;

    // Title.
    const int32_t titleY = H == 272 ? 12 : 6;
    const int32_t titleH = wide ? 65 : 33;
    int32_t titleX = wide ? 150 : 100;
    std::u16string titleText;
    int32_t less = 20;
    if (mode_ == 4) {
        titleX = wide ? 140 : 90;
        titleText = Utf8ToUtf16String(amenities_page::Section5Text(57));
        less = 0;
    } else if (mode_ == 5) {
        titleX = wide ? 170 : 120;
        titleText = Utf8ToUtf16String(amenities_page::Section6Text(0));
        less = 30;
    } else {
        titleText = DestTextB(amenities_page::kTitleTextB);
    }
    // less takes off extra room that depends on the mode: mode 5 at 480 wide gets 480 - 180 - 30 =
    // 270, mode 2 on the large screen 520 - 20 = 500.
    const int32_t titleW = std::max(1, (wide ? 520 : W - 180) - less);
    title_ = new TextLabel(this, titleX, titleY, titleW, titleH, titleText.data(),
                           static_cast<int32_t>(titleText.size()));
    title_->SetFont(amenity_pages::kBold, wide ? 26 : 16, wide ? 26 : 16);
    title_->textColour = kBlack565;
    title_->backgroundColour = kWhite565;
    // On the grey band of the stopover guide the label keeps the band.
    if (mode_ == 3) title_->noBackground = true;
    title_->Show();

    // Region and city rows.
    const int32_t rowGapBelowTitle =
        mode_ == 3 ? (H == 480 ? 65 : H == 272 ? 30 : 20) : (H == 480 ? 15 : H == 272 ? 13 : 5);
    const int32_t rowH = wide ? 57 : 34;
    const int32_t rowGap = H == 480 ? 13 : H == 272 ? 10 : 5;
    // For mode 2 at 480 by 272 the rows begin at 12 + 33 + 13 = 58 and the second at 58 + 34 + 10
    // = 102. The value buttons start at 8 + 150 + 12 = 170 and are 302 wide.
    const int32_t top = titleY + titleH + rowGapBelowTitle;
    const int32_t captionW = wide ? 255 : 150;
    const int32_t valueX = 8 + captionW + 12;
    const int32_t valueW = std::max(1, W - 8 - valueX);
    const int32_t captionTexts[kRows] = {amenities_page::kRegionText, amenities_page::kCityText};
    for (int32_t r = 0; r < kRows; ++r) {
        const int32_t y = top + r * (rowH + rowGap);
        auto* caption = new ImageButton(this, 8, y, captionW, rowH, gMenuImageSet, 3, true);
        caption->SetImages(amenity_pages::kGridFrame, amenity_pages::kGridPressedFrame, amenity_pages::kGridFrame,
                           amenity_pages::kGridFrame);
        caption->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
        caption->SetFont(amenity_pages::kBold, font, font);
        caption->captionColours[ImageButton::kPressed] = kBlue565;
        caption->captionColours[ImageButton::kDisabled] = kGrey565;
        caption->hAlign = 1;
        caption->SetTextIndent(wide ? 10 : 5);
        caption->SetText(DestText(captionTexts[r]), nullptr);
        // Caption and value send the same row number, so a tap on either opens the same list.
        caption->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, r);
        caption->Show();
        AddChild(caption);
        captions_[static_cast<size_t>(r)] = caption;

        auto* value = new ImageButton(this, valueX, y, valueW, rowH, gMenuImageSet, 1, true);
        value->SetImages(69, 69, 69, 69);
        value->SetFont(amenity_pages::kBold, font, font);
        value->hAlign = 1;
        value->SetTextIndent(wide ? 10 : 5);
        value->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, r);
        value->Show();
        AddChild(value);
        values_[static_cast<size_t>(r)] = value;
    }

    // The clear button inside the city value button.
    {
        ImageButton* city = values_[1];
        const int32_t w = wide ? 60 : 40;
        const int32_t x = city->width() - 45 - (wide ? 20 : 0);
        // The button's parent is the city value, so x counts from that button and not from the
        // page. With a value 302 wide it starts at 302 - 45 = 257 and ends at 297. It has its own
        // code, kClear, so it can be told from a tap on the row.
        clear_ = MakeStandardButton(city, x, H == 480 ? 4 : 3, w, std::max(1, rowH - 6), 3, wide ? 22 : 12);
        clear_->SetText(DestText(amenities_page::kClearText), nullptr);
        clear_->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, amenities_page::kClear);
        clear_->Show();
    }

    // One row gap is taken off and put back, so what follows keeps the same distance as the rows
    // have between them: 58 + 2 * 44 = 146 in the example above. The large screen adds 20.
    const int32_t belowRows = top + kRows * (rowH + rowGap) - rowGap + rowGap + (wide ? 20 : 0);
    if (mode_ == 5) {
        // Two toggles per row, centred. At 480 wide each is 240 - 20 = 220 with a gap of 20, which
        // leaves a left margin of 10; at 800 each is 360 with a gap of 40 and a margin of 20.
        const int32_t w = std::max(1, W / 2 - (wide ? 40 : 20));
        const int32_t gap = wide ? 40 : 20;
        const int32_t left = (W - 2 * w - gap) / 2;
        for (int32_t i = 0; i < AmenityMask::kServiceToggles; ++i) {
            const int32_t x = left + (i % 2) * (w + gap);
            const int32_t y = belowRows + (i / 2) * (rowH + rowGap);
            auto* b = new ImageButton(this, x, y, w, rowH, gMenuImageSet, 3, true);
            b->SetImages(amenity_pages::kGridFrame, amenity_pages::kGridPressedFrame, amenity_pages::kGridFrame,
                         amenity_pages::kGridFrame);
            b->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
            b->SetFont(amenity_pages::kBold, font, font);
            b->captionColours[ImageButton::kPressed] = kBlue565;
            b->SetSelectedMark(amenity_pages::kMarkFrame, W / 2 - 42 - (wide ? 48 : 0), 8);
            // Text 0 of this section is the page title, so the toggle texts start at 1.
            b->SetText(amenities_page::Section6Text(1 + i), nullptr);
            b->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, amenities_page::kToggle + i);
            b->Show();
            AddChild(b);
            toggleButtons_[static_cast<size_t>(i)] = b;
        }
    } else {
        const int32_t w = wide ? 785 : W - 18;
        const int32_t x = (W - w) / 2;
        filter_ = new ImageButton(this, x, belowRows, w, rowH, gMenuImageSet, 3, true);
        filter_->SetImages(231, 239, 231, 231);
        filter_->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
        filter_->SetFont(amenity_pages::kBold, font, font);
        filter_->captionColours[ImageButton::kPressed] = kBlue565;
        filter_->SetText(mode_ == 4 ? amenities_page::Section5Text(0) : DestText(amenities_page::kFilterText),
                         nullptr);
        filter_->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, amenities_page::kFilter);
        filter_->Show();
        AddChild(filter_);
        // These are the modes with item tables, the ones for which CountChosen and the browser
        // have something to list. Mode 3 has its icons in the filter page instead.
        if (mode_ == 2 || mode_ == 4 || mode_ == 6) {
            showSelected_ = new ImageButton(this, x, belowRows + rowH + rowGap, w, rowH, gMenuImageSet, 3, true);
            showSelected_->SetImages(amenity_pages::kGridFrame, amenity_pages::kGridPressedFrame,
                                     amenity_pages::kGridFrame, amenity_pages::kGridFrame);
            showSelected_->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
            showSelected_->SetFont(amenity_pages::kBold, font, font);
            showSelected_->captionColours[ImageButton::kPressed] = kBlue565;
            showSelected_->SetText(
                mode_ == 4 ? amenities_page::Section5Text(1) : DestText(amenities_page::kShowSelectedText), nullptr);
            showSelected_->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent,
                                           amenities_page::kShowSelected);
            showSelected_->Show();
            AddChild(showSelected_);
        }
    }

    // Search button.
    const int32_t uiRow = GetUiRowHeight(H);
    // Leaves the close button free, as on the filter page.
    const int32_t right = closeButton() != nullptr ? closeButton()->x() : W;
    search_ = new ImageButton(this, 1, H - uiRow, std::max(1, right - 1), uiRow, gMenuImageSet, 2, true);
    search_->SetImages(248, 256, 248, 248);
    search_->SetTextColours(amenities_page::kGreen565, amenities_page::kGreen565, amenities_page::kGreen565,
                            amenities_page::kGreen565);
    search_->SetFont(amenity_pages::kBold, font, font);
    search_->captionColours[ImageButton::kNormal] = kWhite565;
    search_->captionColours[ImageButton::kPressed] = amenities_page::kYellow565;
    search_->captionColours[ImageButton::kFocused] = kWhite565;
    search_->captionColours[ImageButton::kDisabled] = kGrey565;
    search_->SetText(DestText(amenities_page::kSearchText), nullptr);
    search_->AddEventHandler("clicked", this, &AmenitiesPage::OnButtonEvent, amenities_page::kSearch);
    search_->Show();
    AddChild(search_);

    // Gives the engine a way to write into the region and city buttons, in that order. After a
    // city was picked, RefreshArea relies on this alone to show its name.
    view_ = new search::ResultView();
    view_->ClearState();
    view_->AddChild(search::kResultButton, values_[0]);
    view_->AddChild(search::kResultButton, values_[1]);
}

// Changes the caption and nothing else. The city held by the engine stays; OnClearCity resets it
// as well.
void AmenitiesPage::ShowCityNone() {
    const std::u16string t = DestTextW(amenities_page::kNoCityText);
    values_[1]->SetTextW(t.data(), static_cast<int32_t>(t.size()), nullptr);
    values_[1]->Invalidate();
}

// Shows the engine's current region under its name from the map. The place table supplies the
// country code that GetItemName takes beside the region number.
void AmenitiesPage::ShowRegionName() {
    if (engine_ == nullptr) return;
    const int region = engine_->GetRegion();
    amenities_page::Places places;
    MapDb* db = amenities_page::Db();
    if (db != nullptr) places.open = places.table.Open(db) == 0 && places.table.isOpen();
    // The region is checked against the table before it is used as an index. If the map or table
    // cannot be opened, or the region lies outside, the code 0xFFFF is passed on in its place.
    const uint16_t code = places.open && region >= 0 && region < places.table.countryCount()
                              ? places.table.CountryCode(region)
                              : uint16_t{0xFFFF};
    std::u16string name;
    // Without a region the name stays empty, and the button is blanked instead of keeping its old
    // text.
    if (region != search::SearchEngine::kNoRegion) {
        engine_->GetItemName(code, static_cast<uint32_t>(region), &name, amenities_page::kNameUnits);
    }
    values_[0]->SetTextW(name.data(), static_cast<int32_t>(name.size()), nullptr);
    values_[0]->Invalidate();
}

// Goes from the map's default place to its country, and from the country's code to an area of the
// search engine. Each step that fails gives 0, so RefreshArea has a number to pass on in any case.
int32_t AmenitiesPage::HomeArea() const {
    if (engine_ == nullptr) return 0;
    search::AreaTable* areas = engine_->GetAreaTable();
    MapDb* db = amenities_page::Db();
    if (areas == nullptr || db == nullptr) return 0;
    PlaceTable places;
    if (places.Open(db) != 0 || !places.isOpen()) return 0;
    // The map's default place names its home country: the top place above it.
    const uint8_t home = GetTopPlace(places, static_cast<int32_t>(gMapAreaCode));
    // The country number is checked first because it indexes the table in the next line.
    if (home >= places.countryCount()) return 0;
    return areas->FindCurrentArea(places, places.CountryCode(home));
}

// The step tells what has just happened: 0 the page opens and a start region is picked, 1 a region
// was chosen, 2 a city was chosen. In the first two cases an engine result of 1 makes the city row
// show that there is none. Without an engine any step shows that.
void AmenitiesPage::RefreshArea(int32_t step) {
    if (engine_ == nullptr) {
        ShowCityNone();
        return;
    }
    if (step == 0) {
        const int r = engine_->SelectPoiStartRegion(static_cast<uint8_t>(HomeArea()));
        ShowRegionName();
        if (r == 1) ShowCityNone();
    } else if (step == 1) {
        ShowRegionName();
        if (engine_->ShowRegionState(0) == 1) ShowCityNone();
    } else if (step == 2) {
        engine_->ShowCityField();
    }
}

// Remembers the open child and its hook, for two reasons: a non-null child_ blocks opening a
// second one, and OnDestroy needs the exact hook and extra value to take the registration back.
void AmenitiesPage::Watch(Widget* child, MessageHookFn hook) {
    child_ = child;
    childHook_ = hook;
    child->AddMessageHook(MSG_DESTROY, this, hook, reinterpret_cast<intptr_t>(child));
}

// Hides this page and puts the region or city list in its place. Both lists work on the engine of
// this page, so the closing hooks attach view_ again before anything is refreshed.
void AmenitiesPage::OnRowClicked(int32_t row) {
    if (engine_ == nullptr || child_ != nullptr) return;
    Hide();
    Page* page = nullptr;
    if (row == 0) {
        page = new RegionListPage(nullptr, engine_, 0, 0);
        page->Show();
        Watch(page, &AmenitiesPage::OnRegionClosed);
    } else {
        const std::u16string title = DestTextW(amenities_page::kCityText);
        page = new CityListPage(nullptr, engine_, title.data(), static_cast<int32_t>(title.size()));
        page->Show();
        Watch(page, &AmenitiesPage::OnCityClosed);
    }
}

// The view is attached again even if the user closed the list, since later calls write through it.
// The rows are refreshed only after a choice, with the page still hidden.
int32_t AmenitiesPage::OnRegionClosed(void* p, const WndMsg&, intptr_t child) {
    AmenitiesPage* self = amenities_page::Self(p);
    self->child_ = nullptr;
    if (self->engine_ != nullptr) self->engine_->AttachView(self->view_);
    if (!reinterpret_cast<Page*>(child)->closedByUser) self->RefreshArea(1);
    self->Show();
    return 0;
}

// Same course as for the region, but step 2 lets the engine fill in the city and leaves the region
// name alone.
int32_t AmenitiesPage::OnCityClosed(void* p, const WndMsg&, intptr_t child) {
    AmenitiesPage* self = amenities_page::Self(p);
    self->child_ = nullptr;
    if (self->engine_ != nullptr) self->engine_->AttachView(self->view_);
    if (!reinterpret_cast<Page*>(child)->closedByUser) self->RefreshArea(2);
    self->Show();
    return 0;
}

void AmenitiesPage::OnClearCity() {
    ShowCityNone();
    if (engine_ != nullptr) engine_->ResetCity();
}

// Keeps the state in toggles_ and on the button. OnSearch turns the bytes into mode5Flags, so
// until then the mask does not show the change.
void AmenitiesPage::OnToggleClicked(int32_t toggle) {
    ImageButton* b = toggleButton(toggle);
    if (b == nullptr) return;
    uint8_t& t = toggles_[static_cast<size_t>(toggle)];
    t = t != 0 ? 0 : 1;
    b->SetSelected(t != 0);
    b->Invalidate();
}

// The filter page works on its own copy of the mask. Nothing reaches mask_ until OnFilterClosed
// runs.
void AmenitiesPage::OnFilter() {
    if (child_ != nullptr) return;
    Hide();
    auto* page = new AmenityFilterPage(nullptr, mode_, mask_);
    page->Show();
    Watch(page, &AmenitiesPage::OnFilterClosed);
}

// Takes the copy back while the closing page can still be read. If the user closed it, the earlier
// choice stays in force.
int32_t AmenitiesPage::OnFilterClosed(void* p, const WndMsg&, intptr_t child) {
    AmenitiesPage* self = amenities_page::Self(p);
    self->child_ = nullptr;
    auto* page = reinterpret_cast<AmenityFilterPage*>(child);
    if (!page->closedByUser) page->CopyMask(&self->mask_);
    self->Show();
    return 0;
}

// Lists the items now ticked, over the categories of this mode. With none ticked a message box
// appears instead. This page is already hidden then, so OnShowAgain has to bring it back when the
// box goes away.
void AmenitiesPage::OnShowSelected() {
    if (child_ != nullptr) return;
    Hide();
    const int32_t count = mask_.CountChosen(mode_);
    if (count == 0) {
        ShowMessageBox(amenities_page::kNothingChosenMessage, MSG_DESTROY, this, &AmenitiesPage::OnShowAgain);
        return;
    }
    // The title is null because this form of the browser uses its own. The count only sizes a
    // buffer.
    auto* page = new AmenityBrowserPage(nullptr, true, mode_, AmenityBrowserPage::kSelectedItems, count, nullptr, 0,
                                        mask_);
    page->Show();
    Watch(page, &AmenitiesPage::OnBrowserClosed);
}

// Items unticked in the list are cleared in mask_ here, unless the user closed the list without
// confirming.
int32_t AmenitiesPage::OnBrowserClosed(void* p, const WndMsg&, intptr_t child) {
    AmenitiesPage* self = amenities_page::Self(p);
    self->child_ = nullptr;
    auto* page = reinterpret_cast<AmenityBrowserPage*>(child);
    if (!page->closedByUser) page->CopyMask(&self->mask_);
    self->Show();
    return 0;
}

// Used after the message box and after the result list, neither of which returns anything to this
// page. Clearing child_ is harmless for the box, which was not entered there.
int32_t AmenitiesPage::OnShowAgain(void* p, const WndMsg&, intptr_t) {
    AmenitiesPage* self = amenities_page::Self(p);
    self->child_ = nullptr;
    self->Show();
    return 0;
}

// Yields three words whatever the mode, with zeros behind those the mode has: mode 6 gives its one
// word and two zeros. Mode 5 needs its own branch because Words is empty for it.
std::array<uint32_t, 3> AmenitiesPage::FilterWords() const {
    std::array<uint32_t, 3> words{};
    if (mode_ == 5) {
        words[0] = mask_.mode5Flags;
        return words;
    }
    const auto w = mask_.Words(mode_);
    std::copy(w.begin(), w.end(), words.begin());
    return words;
}

// Packs the toggles first, as FilterWords reads mode5Flags. The arguments are the mode followed by
// three words: mode 6 with just bit 21 set sends 6, 0x00200000, 0, 0. The casts to int32_t keep
// the bit pattern.
void AmenitiesPage::OnSearch() {
    if (child_ != nullptr) return;
    Hide();
    if (mode_ == 5) mask_.mode5Flags = PackToggleFlags(toggles_);
    PageRequest request;
    request.target = "GuideListPage";
    request.owner = this;
    request.opener = amenities_page::kPageName;
    const std::array<uint32_t, 3> words = FilterWords();
    request.args[0] = mode_;
    for (size_t i = 0; i < words.size(); ++i) request.args[i + 1] = static_cast<int32_t>(words[i]);
    request.argCount = 4;
    GuideListRequest data;
    data.engine = engine_;
    std::u16string title = DestTextW(amenities_page::kListTitleText);
    // Cuts the title to at most 256 UTF-16 units.
    if (title.size() > static_cast<size_t>(amenities_page::kNameUnits)) title.resize(amenities_page::kNameUnits);
    data.title = title;
    // This is the mode for picking a result, given by the opener. The guide's mode has gone into
    // args[0].
    data.mode = pickMode_;
    data.pick = pick_;
    request.data = data;
    Page* page = MakePage(request);
    // The page was hidden at the start, so it must be shown again if no result page could be made.
    // No hook would do it later.
    if (page == nullptr) {
        Show();
        return;
    }
    page->Show();
    Watch(page, &AmenitiesPage::OnShowAgain);
}

// The single entry for the page's buttons. Toggle codes form a range and not a fixed list, so they
// are tested in the default branch, and a code outside it is ignored.
void AmenitiesPage::OnButtonEvent(void* p, const char*, void*, intptr_t code) {
    AmenitiesPage* self = amenities_page::Self(p);
    switch (code) {
        case amenities_page::kRow0:
        case amenities_page::kRow1: self->OnRowClicked(static_cast<int32_t>(code)); break;
        case amenities_page::kClear: self->OnClearCity(); break;
        case amenities_page::kFilter: self->OnFilter(); break;
        case amenities_page::kShowSelected: self->OnShowSelected(); break;
        case amenities_page::kSearch: self->OnSearch(); break;
        default:
            if (code >= amenities_page::kToggle && code < amenities_page::kToggle + AmenityMask::kServiceToggles) {
                self->OnToggleClicked(static_cast<int32_t>(code - amenities_page::kToggle));
            }
            break;
    }
}

int32_t AmenitiesPage::OnDestroy(const WndMsg& msg) {
    // A page still open over this one must not report to it once it is gone.
    if (child_ != nullptr && childHook_ != nullptr) {
        child_->RemoveMessageHook(MSG_DESTROY, this, childHook_, reinterpret_cast<intptr_t>(child_));
        child_ = nullptr;
    }
    // The view refers to the value buttons, so it leaves the engine before the base class takes
    // the page down. view_ is cleared so that the destructor finds nothing left to delete.
    if (engine_ != nullptr && view_ != nullptr) {
        engine_->DetachView(view_);
        view_ = nullptr;
    }
    return KeyboardPage::OnDestroy(msg);
}

// Draws the guide's logo at the upper left over the page and its frame. The height of the logo
// depends on the screen and on the mode.
int32_t AmenitiesPage::OnPaint(const WndMsg& msg) {
    Page::OnPaint(msg);
    DrawSkinFrame(this, 0);
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t y = H <= 240 ? 8 : mode_ == 3 ? 12 : mode_ == 5 ? 27 : 15;
    switch (mode_) {
        case 2: DrawImage(30, y, gMenuImageSet, 247); break;
        case 3: {
            // The band is filled before the logo because the logo lies on it.
            SetColour(amenities_page::kBandGrey565);
            FillRect(5, 6, W - 10, H == 480 ? 80 : H == 272 ? 46 : 40);
            // Opened for this one drawing and closed again. A negative number means the set could
            // not be opened; the band then stays without a logo.
            const int32_t set = OpenImageSet("YOSK");
            if (set >= 0) {
                DrawImage(30, y, set, 0);
                CloseImageSet(set);
            }
            break;
        }
        case 4: {
            const int32_t set = OpenImageSet("PRUM");
            if (set >= 0) {
                DrawImage(30, y, set, 24);
                CloseImageSet(set);
            }
            break;
        }
        case 5: {
            // The set belongs to the main menu; with the guide's edition
            // missing there is no logo to draw.
            const int32_t set = PoiContactImageSet();
            if (set >= 0) DrawImage(30, y, set, 1);
            break;
        }
        case 6: DrawImage(30, y, gMenuImageSet, 284); break;
        default: break;
    }
    return 0;
}

// Each maker returns null for a request it cannot serve, and OnSearch shows how a caller has to
// deal with that. The order of the arguments is a contract with whoever fills in the PageRequest.
void RegisterAmenityPages() {
    SetPageMakerFor("AmenityFilterPage", [](const PageRequest& request) -> Page* {
        if (request.argCount < 1) return nullptr;
        const int32_t mode = request.args[0];
        AmenityMask mask;
        const auto words = mask.Words(mode);
        // Arguments from 1 on are the words of the mode. Words the request leaves out keep their
        // initial value, and surplus arguments are ignored.
        for (size_t i = 0; i < words.size() && static_cast<int32_t>(i) + 1 < request.argCount; ++i) {
            words[i] = static_cast<uint32_t>(request.args[i + 1]);
        }
        auto* page = new AmenityFilterPage(nullptr, mode, mask);
        // The pointer form of any_cast gives null when the data has another type or is empty, so a
        // caller that wants no words back can leave it out. The target must stay alive until the
        // page is confirmed.
        if (const auto* out = std::any_cast<AmenityWordsOut>(&request.data); out != nullptr && *out != nullptr) {
            page->SetWordsOut(*out);
        }
        return page;
    });
    SetPageMakerFor("AmenityBrowserPage", [](const PageRequest& request) -> Page* {
        if (request.argCount < 1) return nullptr;
        const int32_t mode = request.args[0];
        // Without a category the page lists the selected items of the whole mode. Arguments 2 and
        // 3 onward are the expected row count and the mask words.
        const int32_t category = request.argCount > 1 ? request.args[1] : AmenityBrowserPage::kSelectedItems;
        const int32_t count = request.argCount > 2 ? request.args[2] : 0;
        AmenityMask mask;
        const auto words = mask.Words(mode);
        for (size_t i = 0; i < words.size() && static_cast<int32_t>(i) + 3 < request.argCount; ++i) {
            words[i] = static_cast<uint32_t>(request.args[i + 3]);
        }
        const bool selected = category == AmenityBrowserPage::kSelectedItems;
        std::u16string title;
        if (!selected) {
            const auto cats = AmenityMask::Categories(mode);
            // Checked before the category's text is looked up and before a page exists, so nothing
            // has to be undone.
            if (category < 0 || category >= static_cast<int32_t>(cats.size())) return nullptr;
            title = Utf8ToUtf16String(AmenityMask::ItemText(mode, cats[static_cast<size_t>(category)].buttonText));
        }
        auto* page = new AmenityBrowserPage(nullptr, selected, mode, category, count, title.data(),
                                            static_cast<int32_t>(title.size()), mask);
        if (const auto* out = std::any_cast<AmenityWordsOut>(&request.data); out != nullptr && *out != nullptr) {
            page->SetWordsOut(*out);
        }
        return page;
    });
    SetPageMakerFor(amenities_page::kPageName, [](const PageRequest& request) -> Page* {
        // Accepts the modes 2 to 6.
        if (request.argCount < 1 || request.args[0] < 2 || request.args[0] > 6) return nullptr;
        const int32_t mode = request.args[0];
        const int32_t pickMode = request.argCount > 1 ? request.args[1] : 0;
        const auto* data = std::any_cast<AmenitiesRequest>(&request.data);
        // The caller supplies the engine and keeps it, so it has to outlive the page.
        if (data != nullptr && data->engine != nullptr) {
            return new AmenitiesPage(nullptr, data->engine, mode, pickMode, data->binding.user,
                                     data->binding.callback, data->binding.extra);
        }
        // Opened on its own (the script): the page searches the guide of
        // the running map, whose source it keeps.
        std::unique_ptr<PoiSearchSource> source =
            PoiSearchSource::Open(amenities_page::Db(), GuideFeatureType(mode), GetRoutePageServices().recentSearches);
        if (!source || source->engine() == nullptr) return nullptr;
        // The engine pointer is read before the source is moved into the page. Moving the
        // unique_ptr leaves the source object where it is, so the pointer remains valid. There is
        // no pick callback in this case.
        auto* page = new AmenitiesPage(nullptr, source->engine(), mode, pickMode, nullptr, nullptr, 0);
        page->AdoptSource(std::move(source));
        return page;
    });
}

}  // namespace nav
