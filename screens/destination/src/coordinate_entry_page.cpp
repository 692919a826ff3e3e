/*
 * Turns two typed rows, longitude or easting above and latitude or northing below, into a WGS84
 * position and opens the map there for picking. The page keeps one text per row, the number of the
 * active row, two hemisphere flags and a grid flag; a key press edits the active row's text and is
 * filtered by what that text already holds. OK hands both texts to one of two parsers, which give
 * back degrees or the row that failed. A failure opens a message box and returns to that row. A
 * success hides the page behind a map host, and closing the map brings the page back with its
 * texts as they were.
 */
#include "nav/screens/destination/coordinate_entry_page.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/national_grid.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace coordinate_entry {

constexpr const char* kCoBold = "VERA_SANS_B";

// Texts.
constexpr int32_t kCoGridText = 237;
constexpr int32_t kCoOkText = 60;
constexpr int32_t kCoNorthTextD = 0;
constexpr int32_t kCoEastTextD = 2;
constexpr int32_t kCoSouthTextD = 4;
constexpr int32_t kCoWestTextD = 6;

// "MENU" frames.
constexpr int32_t kCoCloseFrame = 13;
constexpr int32_t kCoFieldFrame = 69;
constexpr int32_t kCoKeyFrame = 180;
constexpr int32_t kCoKeyPressedFrame = 188;
constexpr int32_t kCoDeleteIconFrame = 49;

constexpr int32_t kCoMessageBoxWidth = 212;
// The point is picked on the map and shown in a position page.
constexpr int32_t kCoBrowsePickKind = 4;
constexpr uint32_t kCoBrowseScale = 10000;

// Keys.
constexpr int kCoPointKey = 10;
constexpr int kCoDeleteKey = 11;
// Keys 12 to 14 stand in the same order as kCoSigns, so the key minus 12 is the sign's rank.
constexpr int kCoDegreeKey = 12;
constexpr int kCoSecondKey = 14;
constexpr char16_t kCoDegreeSign = u'\u00B0';
constexpr char16_t kCoMinuteSign = u'\'';
constexpr char16_t kCoSecondSign = u'"';
constexpr char16_t kCoPoint = u'.';
// The index is the rank. Both the parser and OnKey depend on degrees coming before minutes and
// minutes before seconds.
constexpr char16_t kCoSigns[3] = {kCoDegreeSign, kCoMinuteSign, kCoSecondSign};
// Captions and typed characters by key; key 11 (delete) has an icon.
constexpr char16_t kCoKeyChars[CoordinateEntryPage::kKeys] = {
    u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'0',
    kCoPoint, 0, kCoDegreeSign, kCoMinuteSign, kCoSecondSign};

constexpr double kCoMaxLatitude = 90.0;
constexpr double kCoMaxLongitude = 180.0;
constexpr double kCoMaxMinutes = 60.0;
// These bound only the length of the text; the grid's own maximum values are compared after the
// digits have been read.
constexpr size_t kCoMaxEastingDigits = 6;
constexpr size_t kCoMaxNorthingDigits = 7;

CoordinateEntryPage* CoSelf(void* user) { return static_cast<CoordinateEntryPage*>(user); }

bool CoIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The unit sign's place in the order degrees, minutes, seconds; -1 for any
// other character.
int CoSignRank(char16_t c) {
    for (int i = 0; i < 3; ++i)
        if (kCoSigns[i] == c) return i;
    return -1;
}

// Digits, optionally a point and more digits: what the keypad lets through
// between two signs. Anything else (an empty part, a stray sign) is no
// number.
bool CoReadDecimal(std::u16string_view text, double* out) {
    size_t i = 0;
    while (i < text.size() && CoIsDigit(text[i])) ++i;
    // A number needs a digit before its point, so ".5" is refused here, as is an empty part.
    if (i == 0) return false;
    if (i < text.size() && text[i] == kCoPoint) {
        const size_t fraction = ++i;
        while (i < text.size() && CoIsDigit(text[i])) ++i;
        // It also needs a digit after the point, so "5." is refused.
        if (i == fraction) return false;
    }
    if (i != text.size()) return false;
    // At this point the text is known to hold only digits and at most one point, so it becomes one
    // byte per character for from_chars, which cannot read UTF-16.
    const std::string utf8 = Utf16ToUtf8String(text);
    // from_chars reads the point whatever the process locale says.
    const auto r = std::from_chars(utf8.data(), utf8.data() + utf8.size(), *out);
    return r.ec == std::errc() && r.ptr == utf8.data() + utf8.size();
}

// Accepts plain digits and no sign or point, so the result cannot be negative. Leading zeros are
// fine: "000123" gives 123. A number too large for 64 bits is reported as false through the error
// code.
bool CoReadInteger(std::u16string_view text, int64_t* out) {
    if (text.empty()) return false;
    for (char16_t c : text)
        if (!CoIsDigit(c)) return false;
    const std::string utf8 = Utf16ToUtf8String(text);
    const auto r = std::from_chars(utf8.data(), utf8.data() + utf8.size(), *out);
    return r.ec == std::errc() && r.ptr == utf8.data() + utf8.size();
}

// One row of degrees, minutes and seconds, each ended by its sign and in
// that order; the text ends with the last sign. A part left out counts 0.
bool CoReadDegreeRow(std::u16string_view text, double limit, double* out) {
    // Zero is the value of a part whose sign is not in the text.
    double parts[3] = {0, 0, 0};
    size_t start = 0;
    // With 51°30'15" the degree sign is found at index 2, 51 is read and start moves to 3; 30 is
    // read up to the minute sign at 5, then 15 up to the second sign at 8. Start ends at 9, the
    // size of the text. With the signs swapped, as in 30'51°, the degree part would be "30'51",
    // which is no decimal, so the row fails.
    for (int i = 0; i < 3; ++i) {
        const size_t sign = text.find(kCoSigns[i], start);
        if (sign == std::u16string_view::npos) continue;
        if (!CoReadDecimal(text.substr(start, sign - start), &parts[i])) return false;
        start = sign + 1;
    }
    // Start is still 0 when no sign was found, so a bare "51" is refused. In "51°30" it stops at 3
    // while the size is 5: digits without a closing sign are refused too.
    if (start == 0 || start != text.size()) return false;
    if (parts[1] > kCoMaxMinutes || parts[2] > kCoMaxMinutes) return false;
    // For 51°30'15" this is 15/3600 + 30/60 + 51, about 51.504167. The result carries no sign; the
    // caller applies the hemisphere.
    const double value = (parts[2] * (1.0 / 3600) + parts[1] * (1.0 / 60)) + parts[0];
    // The whole value, not only its degrees: 89 degrees 60 minutes is the
    // pole, one second more is no latitude.
    if (value > limit) return false;
    *out = value;
    return true;
}

// Lets a text that is not in the table show as an empty caption instead of passing a null pointer
// on.
const char* CoText(const char* text) { return text != nullptr ? text : ""; }

// These handlers turn the untyped user pointer back into the page. The last argument is the row or
// key number that the constructor registered with the button.
void CoOnHemisphereEvent(void* user, const char*, void*, intptr_t row) {
    CoSelf(user)->OnHemisphere(static_cast<int>(row));
}
void CoOnFieldEvent(void* user, const char*, void*, intptr_t row) { CoSelf(user)->ActivateRow(static_cast<int>(row)); }
void CoOnClearEvent(void* user, const char*, void*, intptr_t row) { CoSelf(user)->OnClear(static_cast<int>(row)); }
void CoOnKeyEvent(void* user, const char*, void*, intptr_t key) { CoSelf(user)->OnKey(static_cast<int>(key)); }
void CoOnGridEvent(void* user, const char*, void*, intptr_t) { CoSelf(user)->OnGrid(); }
void CoOnOkEvent(void* user, const char*, void*, intptr_t) { CoSelf(user)->OnOk(); }

// The map closed: the page comes back as it was left.
int32_t CoShowAgainHook(void* user, const WndMsg&, intptr_t) {
    CoSelf(user)->Show();
    return 0;
}

// The error box closed: back to the row that failed.
int32_t CoErrorClosedHook(void* user, const WndMsg&, intptr_t row) {
    CoordinateEntryPage* page = CoSelf(user);
    page->Show();
    page->ActivateRow(static_cast<int>(row));
    return 0;
}

// Where the vehicle is, in absolute map units: the position source, else
// the point the map screen last stored.
bool CoVehicleAbsolute(int32_t* x, int32_t* y) {
    VehiclePosition position;
    MapPoint point;
    // A vehicle position wins; the stored map point is read only when there is none, and without
    // shared state the function fails and leaves x and y untouched.
    if (CurrentVehiclePosition(&position)) {
        point = position.point;
    } else if (const SharedState* state = GetRoutePageServices().state) {
        point = MapPoint{state->mapEast.load(), state->mapNorth.load()};
    } else {
        return false;
    }
    MapToAbsolute(point, x, y);
    return true;
}

}  // namespace coordinate_entry
}  // namespace

using namespace coordinate_entry;

// ---- Parsing --------------------------------------------------------------------------

CoordinateParse ParseDegreeRows(const std::u16string& row0, const std::u16string& row1, bool east, bool north) {
    // Row 0 is the longitude and row 1 the latitude. The degrees are filled in only together with
    // ok; otherwise errorRow names the row to go back to.
    CoordinateParse result;
    // Both rows are tested for being empty before either is read, so a malformed row 0 beside an
    // empty row 1 reports row 1.
    if (row0.empty() || row1.empty()) {
        result.errorRow = row0.empty() ? 0 : 1;
        return result;
    }
    double lon = 0, lat = 0;
    if (!CoReadDegreeRow(row0, kCoMaxLongitude, &lon)) {
        result.errorRow = 0;
        return result;
    }
    if (!CoReadDegreeRow(row1, kCoMaxLatitude, &lat)) {
        result.errorRow = 1;
        return result;
    }
    result.ok = true;
    // The hemisphere becomes the sign here: 40°30' with east false gives -40.5.
    result.lonDeg = east ? lon : -lon;
    result.latDeg = north ? lat : -lat;
    return result;
}

// Row 0 is the easting and row 1 the northing. Lengths are checked for both rows before values, so
// an overlong northing is reported ahead of an easting beyond the grid.
CoordinateParse ParseGridRows(const std::u16string& row0, const std::u16string& row1) {
    CoordinateParse result;
    // The lengths first: an overlong field is refused before it is read.
    if (row0.empty() || row0.size() > kCoMaxEastingDigits) {
        result.errorRow = 0;
        return result;
    }
    if (row1.empty() || row1.size() > kCoMaxNorthingDigits) {
        result.errorRow = 1;
        return result;
    }
    int64_t easting = 0, northing = 0;
    // No lower bound is needed because CoReadInteger accepts digits only.
    if (!CoReadInteger(row0, &easting) || easting > static_cast<int64_t>(kGridMaxEasting)) {
        result.errorRow = 0;
        return result;
    }
    if (!CoReadInteger(row1, &northing) || northing > static_cast<int64_t>(kGridMaxNorthing)) {
        result.errorRow = 1;
        return result;
    }
    double lon = 0, lat = 0;
    // Two steps: the grid position becomes degrees on the grid's own datum, and those are then
    // shifted to WGS84, the form in which ParseDegreeRows results are also used.
    GridToLatLon(static_cast<double>(easting), static_cast<double>(northing), &lon, &lat);
    DatumToWgs84(lon, lat, &result.lonDeg, &result.latDeg);
    result.ok = true;
    return result;
}

// ---- Construction ---------------------------------------------------------------------

CoordinateEntryPage::CoordinateEntryPage(Widget* parent) : Page(parent, true, true) {
    // The layout follows the page size: large keys from 800 pixels of width, smaller ones below
    // that, and narrower ones again below 480. The short variant changes only vertical measures,
    // so it combines with the narrow one.
    const int32_t W = width();
    const int32_t H = height();
    const bool wide = W >= 800;
    const bool narrow = W < 480;
    const int32_t bottomHeight = gUiRowHeight(H);

    // Keypad rows: 800-wide screens, 480-wide ones and the short pages
    // (234 high, or any page whose bottom row would cut into the keypad).
    int32_t keyX = 8, keyY = 170, keyW = 144, keyH = 71, keyDx = 152, keyDy = 81, signX = 640;
    bool shortPage = false;
    if (!wide) {
        keyY = 95;
        keyW = 85;
        keyH = 42;
        keyDx = 89;
        keyDy = 48;
        signX = 383;
        // The normal keypad has three rows and ends at 95 + 2 * 48 + 42 = 233. If the bottom
        // buttons start above that, the short layout is used, whose keypad ends at 79 + 2 * 40 +
        // 36 = 195.
        shortPage = H == 234 || H - bottomHeight < keyY + 2 * keyDy + keyH;
        if (shortPage) {
            keyY = 79;
            keyH = 36;
            keyDy = 40;
        }
        if (narrow) {
            // Five columns within 320 pixels.
            keyW = 56;
            keyDx = 60;
            // The sign column starts at 8 + 4 * 60 + 4 = 252 and ends at 308.
            signX = keyX + 4 * keyDx + 4;
        }
    }

    const int32_t rowH = wide ? 59 : 34;
    const int32_t rowY = shortPage ? 1 : 9;
    // The two rows must end above keyY. Wide: 9 + 59 + 8 + 59 = 135 against 170; normal: 9 + 34 +
    // 6 + 34 = 83 against 95; short: 1 + 34 + 2 + 34 = 71 against 79. Change these numbers
    // together with the keypad's.
    const int32_t rowGap = wide ? 8 : (shortPage ? 2 : 6);
    const int32_t rowFont = wide ? 24 : 16;
    const int32_t fieldX = 101;
    const int32_t fieldW = W - 8 - fieldX;
    for (int r = 0; r < 2; ++r) {
        const int32_t y = rowY + r * (rowH + rowGap);
        ImageButton* hemisphere = MakeStandardButton(this, 5, y, 92, rowH, 3, rowFont);
        hemisphere->AddEventHandler("clicked", this, &CoOnHemisphereEvent, r);
        hemisphere->Show();
        AddChild(hemisphere);
        hemisphereButtons[static_cast<size_t>(r)] = hemisphere;

        auto* field = new ImageButton(this, fieldX, y, fieldW, rowH, gMenuImageSet, 1, true);
        // The same frame serves all four states, so a field does not change its picture when it is
        // pressed.
        field->SetImages(kCoFieldFrame, kCoFieldFrame, kCoFieldFrame, kCoFieldFrame);
        field->SetFont(kCoBold, rowFont, rowFont);
        field->captionColours[ImageButton::kNormal] = kBlack565;
        field->captionColours[ImageButton::kPressed] = kBlack565;
        field->captionColours[ImageButton::kFocused] = kBlack565;
        field->captionColours[ImageButton::kDisabled] = kGrey565;
        field->backgroundColour = kWhite565;
        field->hAlign = 1;
        field->SetTextIndent(5);
        field->AddEventHandler("clicked", this, &CoOnFieldEvent, r);
        field->Show();
        AddChild(field);
        fields[static_cast<size_t>(r)] = field;

        // The field is the parent, so the position is counted inside it: the button ends 6 pixels
        // before the field's right edge and 3 above its bottom.
        auto* clear = new ImageButton(field, fieldW - 55, 3, 49, rowH - 6, gMenuImageSet, 0, true);
        clear->SetIcon(kCoDeleteIconFrame, kCoDeleteIconFrame);
        clear->noBackground = true;
        clear->AddEventHandler("clicked", this, &CoOnClearEvent, r);
        clear->Show();
        clearButtons[static_cast<size_t>(r)] = clear;
    }

    const int32_t keyFont = wide ? 30 : 18;
    for (int k = 0; k < kKeys; ++k) {
        // The first twelve keys fill a block of four columns; the three unit signs form a column
        // of their own at signX. Key 9 ("0") lands in column 1 of row 2, key 13 (minutes) in row 1
        // of the sign column.
        const bool sign = k >= kCoDegreeKey;
        const int32_t column = sign ? 0 : k % 4;
        const int32_t row = sign ? k - kCoDegreeKey : k / 4;
        const int32_t x = sign ? signX : keyX + column * keyDx;
        ImageButton* key = MakeStandardButton(this, x, keyY + row * keyDy, keyW, keyH, 3, keyFont);
        key->SetImages(kCoKeyFrame, kCoKeyPressedFrame, kCoKeyFrame, kCoKeyFrame);
        if (k == kCoDeleteKey) {
            key->SetIcon(kCoDeleteIconFrame, kCoDeleteIconFrame);
        } else {
            key->SetTextW(&kCoKeyChars[k], 1, nullptr);
        }
        key->AddEventHandler("clicked", this, &CoOnKeyEvent, k);
        key->Show();
        AddChild(key);
        keys[static_cast<size_t>(k)] = key;
    }

    int32_t closeW = 0, closeH = 0;
    GetImageSize(gMenuImageSet, kCoCloseFrame, &closeW, &closeH);
    const int32_t bottomFont = wide ? 24 : 14;
    // The grid button takes a fifth of the width that the close picture leaves, and OK takes the
    // rest, ending one pixel before that picture's room.
    const int32_t gridW = (W - closeW - 3) / 5;
    gridButton = MakeStandardButton(this, 1, H - bottomHeight, gridW, bottomHeight, 2, bottomFont);
    gridButton->SetText(CoText(GetText(kCoGridText)), nullptr);
    gridButton->AddEventHandler("clicked", this, &CoOnGridEvent, 0);
    gridButton->Show();
    AddChild(gridButton);
    okButton = MakeStandardButton(this, gridW + 2, H - bottomHeight, W - closeW - 3 - gridW, bottomHeight, 2,
                                  bottomFont);
    okButton->SetText(CoText(GetText(kCoOkText)), nullptr);
    okButton->AddEventHandler("clicked", this, &CoOnOkEvent, 0);
    okButton->Show();
    AddChild(okButton);

    int32_t x = 0, y = 0;
    // The hemispheres start out as the vehicle's, so a nearby destination needs no change. Zero
    // counts as east and north. Without any position the flags keep their initial values.
    if (CoVehicleAbsolute(&x, &y)) {
        eastFlag = x >= 0 ? 1 : 0;
        northFlag = y >= 0 ? 1 : 0;
    }
    hemisphereButtons[0]->SetText(CoText(GetTextD(eastFlag != 0 ? kCoEastTextD : kCoWestTextD)), nullptr);
    hemisphereButtons[1]->SetText(CoText(GetTextD(northFlag != 0 ? kCoNorthTextD : kCoSouthTextD)), nullptr);
    // Has to come after the loop above, because it changes the look of both fields.
    ActivateRow(0);
}

int32_t CoordinateEntryPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 10);
    return 0;
}

// ---- Rows -----------------------------------------------------------------------------

void CoordinateEntryPage::OnHemisphere(int row) {
    // In grid mode the hemispheres are fixed at east and north, so presses are ignored.
    if (gridMode != 0 || row < 0 || row > 1) return;
    if (row == 0) {
        eastFlag = eastFlag != 0 ? 0 : 1;
        hemisphereButtons[0]->SetText(CoText(GetTextD(eastFlag != 0 ? kCoEastTextD : kCoWestTextD)), nullptr);
    } else {
        northFlag = northFlag != 0 ? 0 : 1;
        hemisphereButtons[1]->SetText(CoText(GetTextD(northFlag != 0 ? kCoNorthTextD : kCoSouthTextD)), nullptr);
    }
}

// Gives one field the entry look and takes it from the other, 1 - row, so the marked field and
// activeRow stay in step. Rows other than 0 and 1 change nothing.
void CoordinateEntryPage::ActivateRow(int row) {
    if (row < 0 || row > 1) return;
    fields[static_cast<size_t>(row)]->SetEntryLook(true);
    fields[static_cast<size_t>(1 - row)]->SetEntryLook(false);
    activeRow = static_cast<uint8_t>(row);
}

// Writes the stored text and the field's caption together; the parsers read the stored text, so
// changing one alone would show something other than what OK evaluates. The row must be 0 or 1.
void CoordinateEntryPage::SetRowText(int row, std::u16string text) {
    auto& t = texts[static_cast<size_t>(row)];
    t = std::move(text);
    fields[static_cast<size_t>(row)]->SetTextW(t.data(), static_cast<int32_t>(t.size()), nullptr);
}

void CoordinateEntryPage::ReportRow(int row) const {
    PageReport("coords row=" + std::to_string(row) + " text=\"" +
               DestQuoted(Utf16ToUtf8String(texts[static_cast<size_t>(row)])) + "\"");
}

// Also makes the cleared row the active one, so the next key goes into it.
void CoordinateEntryPage::OnClear(int row) {
    if (row < 0 || row > 1) return;
    SetRowText(row, std::u16string());
    ActivateRow(row);
    ReportRow(row);
}

// ---- Keys -----------------------------------------------------------------------------

void CoordinateEntryPage::OnKey(int key) {
    if (key < 0 || key >= kKeys) return;
    const int row = activeRow;
    // The key is tried on a copy. Comparing it with the stored text below tells whether the key
    // was accepted, and a refused key leaves the field alone.
    std::u16string t = texts[static_cast<size_t>(row)];
    const bool lastIsDigit = !t.empty() && CoIsDigit(t.back());
    const bool hasPoint = t.find(kCoPoint) != std::u16string::npos;
    bool switchRow = false;

    if (key == kCoDeleteKey) {
        // One code unit is one whole character here, since the keypad types no surrogate pairs.
        // Deleting is tested before the length limit so that a full row can still be shortened.
        if (!t.empty()) t.pop_back();
    } else if (t.size() >= kMaxFieldUnits) {
        // The field's length is a byte: it is full.
    } else if (key < kCoPointKey) {
        // A decimal part that a sign has closed ends the number.
        bool complete = false;
        // After "12.5" a further digit is accepted, but once a sign follows the point, as in
        // "12.5°", digits are refused: only the last part given may have decimals.
        if (hasPoint) {
            for (size_t i = t.find(kCoPoint) + 1; i < t.size() && !complete; ++i) complete = CoSignRank(t[i]) >= 0;
        }
        if (!complete) t += kCoKeyChars[key];
    } else if (key == kCoPointKey) {
        // One point per row, after a digit, and none in grid mode, where the values are whole
        // numbers.
        if (gridMode == 0 && !hasPoint && lastIsDigit) t += kCoPoint;
    } else if (gridMode == 0 && lastIsDigit) {
        // A sign must follow a digit and outrank each sign already there. With "51°30" the degree
        // key, rank 0, is refused because rank 0 is present, while the minute key, rank 1, gives
        // "51°30'".
        const int rank = key - kCoDegreeKey;
        bool sameOrLater = false;
        for (char16_t c : t) sameOrLater = sameOrLater || CoSignRank(c) >= rank;
        if (!sameOrLater) {
            t += kCoSigns[rank];
            // A closed decimal part or a second sign finishes the row, so entry moves on to the
            // other one.
            switchRow = hasPoint || key == kCoSecondKey;
        }
    }

    if (t != texts[static_cast<size_t>(row)]) SetRowText(row, std::move(t));
    ReportRow(row);
    // Done after the report, which is meant for the row that was edited.
    if (switchRow) ActivateRow(1 - row);
}

// Switches from degrees to grid numbers; a second call returns at once and so does not wipe what
// was typed since.
void CoordinateEntryPage::OnGrid() {
    if (gridMode != 0) return;
    gridMode = 1;
    for (int k = kCoDegreeKey; k < kKeys; ++k) keys[static_cast<size_t>(k)]->Hide();
    keys[kCoPointKey]->SetEnabled(false);
    gridButton->SetEnabled(false);
    // Eastings and northings are always east and north of the grid's origin.
    eastFlag = 1;
    northFlag = 1;
    hemisphereButtons[0]->SetText(CoText(GetTextD(kCoEastTextD)), nullptr);
    hemisphereButtons[1]->SetText(CoText(GetTextD(kCoNorthTextD)), nullptr);
    // Degree texts contain signs that ParseGridRows would refuse, so both rows start empty.
    SetRowText(0, std::u16string());
    SetRowText(1, std::u16string());
    ActivateRow(0);
}

// ---- OK -------------------------------------------------------------------------------

void CoordinateEntryPage::OnOk() {
    const CoordinateParse parse =
        gridMode != 0 ? ParseGridRows(texts[0], texts[1]) : ParseDegreeRows(texts[0], texts[1], eastFlag != 0,
                                                                             northFlag != 0);
    if (!parse.ok) {
        // Reduces the value to 0 or 1, so the closing hook gets a row that ActivateRow accepts.
        const int row = parse.errorRow == 1 ? 1 : 0;
        PageReport("coords error=" + std::to_string(kErrorMessage) + " row=" + std::to_string(row));
        Hide();
        MessageBoxPage* box = MessageBoxPage::ById(kErrorMessage, 1, 0, kCoMessageBoxWidth);
        box->Show();
        // The failed row travels as the hook's argument and becomes active again when the box is
        // destroyed.
        box->AddMessageHook(MSG_DESTROY, this, &CoErrorClosedHook, row);
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "coords ok lat=%.6f lon=%.6f", parse.latDeg, parse.lonDeg);
    PageReport(line);

    Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(true, -1, -1);
    MapBrowseArgs args;
    args.mode = kBrowseModePick;
    args.pickKind = kCoBrowsePickKind;
    args.scale = kCoBrowseScale;
    DegreesToMap(parse.lonDeg, parse.latDeg, &args.centre);
    // The page is hidden and not closed: the hook below holds a pointer to it and shows it again
    // when the map goes.
    Hide();
    auto* host = new CtrlHostPage(nullptr, args);
    host->Show();
    host->AddMessageHook(MSG_DESTROY, this, &CoShowAgainHook, 0);
    Widget::ShowBusyIcon(false, -1, -1);
}

// Ties the page's name to a function that creates it. The request is not looked at, as the page
// needs no arguments.
void RegisterCoordinatePage() {
    SetPageMakerFor("CoordinateEntryPage",
                    [](const PageRequest&) -> Page* { return new CoordinateEntryPage(nullptr); });
}

}  // namespace nav
