/*
 * Opens one demo page chosen by a text spec such as "list:20", so that scripts can drive it and
 * read what happens from stdout. CheckShowcase tests a spec, SetShowcase stores it and
 * OpenShowcase splits it again and builds the page. Hooks and click handlers then print one line
 * per event through Line. The search pages share a single SearchSession, which owns the card's
 * readers and the engine. Worker results reach those pages as window messages, and the close hooks
 * stop the workers and drop the session in a fixed order.
 */
#include "showcase.h"

#include "nav/screens/destination/browse_pages.h"
#include "nav/screens/route/route_services.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/render/route_line_painter.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/routing/waypoint_candidates.h"
#include "nav/screens/destination/button_bar.h"
#include "nav/screens/destination/poi_category_icons.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/screens/menu/gps_detail.h"
#include "nav/screens/menu/gps_status.h"
#include "nav/screens/menu/onoff_page.h"
#include "nav/screens/menu/poi_option_page.h"
#include "nav/screens/menu/startup_notice.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/search/name_index.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/street_worker.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/list_page.h"
#include "nav/ui/popup_menu.h"
#include "nav/ui/text_button.h"
#include "nav/ui/top_menu.h"
#include "nav/shell/display.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/settings.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/text_label.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::app {

namespace {

// The whole spec, name and arguments together, as SetShowcase stored it. Empty means that no
// showcase was asked for. Name reads it on each call to label a control, so it has to be set
// before a page is built.
std::string gShowcase;

// Splits at each colon and keeps empty parts: "list" gives one part, "list:" gives "list" and an
// empty part, and an empty spec gives one empty part. The result therefore has at least one
// element, which is why callers read parts[0] without a test. Nothing escapes a colon, so an
// argument can't contain one.
std::vector<std::string> SplitArgs(const std::string& spec) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = spec.find(':', start);
        parts.push_back(spec.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

// Accepts a number only when it fills the whole text: "12" passes, while "12x", " 12", "+12" and
// an empty part fail, and so does a value outside 32 bits. On "12x" the 12 has already been
// written to out when false is returned, so a caller that wants to keep a default must parse into
// a spare variable, as ParseMsgBox does for the text number.
bool ParseInt(const std::string& s, int32_t* out, int base = 10) {
    std::string_view v = s;
    // from_chars does not know the 0x prefix even in base 16 and would stop after the 0, so it is
    // cut off first. "0x4000" and "4000" both give 16384.
    if (base == 16 && (v.starts_with("0x") || v.starts_with("0X"))) v.remove_prefix(2);
    if (v.empty()) return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), *out, base);
    return ec == std::errc() && p == v.data() + v.size();
}

// Puts a backslash before quotes and backslashes so that a value can stand between quotes in an
// output line. Line breaks pass through unchanged, so a caller whose text may hold one replaces it
// afterwards, as FormatNumberRanges does.
std::string Escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Flushing after each line matters when stdout is a pipe or a file: it is then buffered in blocks,
// and a script waiting for a line would not see it until much later. The browse controls print
// through this function too, once Init has handed it to SetBrowseLineSink.
void Line(const std::string& text) {
    std::printf("showcase %s\n", text.c_str());
    std::fflush(stdout);
}

// Without a colon find returns npos, and substr then yields the whole spec, so "list" and
// "list:20" both give "list".
std::string NameOf(const std::string& spec) { return spec.substr(0, spec.find(':')); }

// ---- Events ------------------------------------------------------------------------

struct Named {
    // The user pointer of the event handlers: the showcase's name, which starts the printed line,
    // and the name of the control the event belongs to.
    std::string showcase;
    std::string control;
};

// Kept for the run: the hooks point at them.
std::vector<std::unique_ptr<Named>>& Names() {
    static std::vector<std::unique_ptr<Named>> names;
    return names;
}

// Each record has its own allocation, so the returned pointer stays valid while the vector grows
// with later controls. Records are not removed when a page closes, because a hook may still use
// its record while the page is being destroyed.
Named* Name(const std::string& control) {
    Names().push_back(std::make_unique<Named>(Named{NameOf(gShowcase), control}));
    return Names().back().get();
}

void OnClicked(void* user, const char*, void*, intptr_t) {
    auto* n = static_cast<Named*>(user);
    Line(n->showcase + " clicked=" + Escaped(n->control));
}

int32_t OnFocus(void* user, const WndMsg&, intptr_t) {
    auto* n = static_cast<Named*>(user);
    Line(n->showcase + " focus=" + Escaped(n->control));
    return 0;
}

// The page arrives in extra, where WatchClose put it. The hook runs during the destruction, while
// closedByUser can still be read, so whoever closes a page has to set that flag before calling
// Destroy.
int32_t OnPageClosed(void* user, const WndMsg&, intptr_t extra) {
    auto* n = static_cast<Named*>(user);
    auto* page = reinterpret_cast<Page*>(extra);
    // Still on the stack while its destroy hooks run.
    Line(n->showcase + " closed page=" + Escaped(n->control) + " by_user=" +
         (page->closedByUser ? "1" : "0") + " pages=" + std::to_string(GetPageCount() - 1));
    return 0;
}

// Announces a control and follows its clicks and focus.
void Watch(Widget* w, const std::string& control, bool clicks = true) {
    Named* n = Name(control);
    WndRect r;
    w->GetRect(&r);
    // The position on the screen: the window's own plus its parents'.
    int32_t x = 0, y = 0;
    for (Widget* p = w; p != nullptr; p = p->parent()) {
        x += p->x();
        y += p->y();
    }
    // Scripts take the tap position from this line, so x and y are screen coordinates and w and h
    // are the control's own size. It is printed once, when the control is first watched, and a
    // control that moves afterwards is not announced again.
    Line(n->showcase + " widget=" + Escaped(control) + " x=" + std::to_string(x) + " y=" +
         std::to_string(y) + " w=" + std::to_string(w->width()) + " h=" + std::to_string(w->height()));
    // Labels and lists are watched with clicks off: lists report through WatchListEvents instead,
    // with the row and scroll position that a bare click line lacks. The focus hook is added in
    // either case.
    if (clicks) w->AddEventHandler("clicked", n, &OnClicked, 0);
    w->AddMessageHook(MSG_SETFOCUS, n, &OnFocus, 0);
}

// Hooks the destruction of the page and, where the page has a close button, announces that button
// as NAME.close. The page pointer travels as the hook's extra value because the user pointer is
// already taken by the name record.
void WatchClose(Page* page, const std::string& name) {
    page->AddMessageHook(MSG_DESTROY, Name(name), &OnPageClosed, reinterpret_cast<intptr_t>(page));
    if (page->closeButton() != nullptr) Watch(page->closeButton(), name + ".close");
}

// The base font size that the other sizes derive from. Screens 800 pixels wide get 24 and others
// 14, so two thirds of it, used for detail lines, is 16 or 9.
int32_t TextSize() { return gScreenWidth == 800 ? 24 : 14; }

// ---- Pages -------------------------------------------------------------------------

// A page that paints a skin frame over its white background.
class SkinPage final : public Page {
public:
    SkinPage(bool withClose, int32_t style) : Page(nullptr, withClose, true), style_(style) {}

protected:
    // The frame has to be drawn after the panel has painted, since the background would otherwise
    // cover it.
    int32_t OnPaint(const WndMsg& msg) override {
        Panel::OnPaint(msg);
        DrawSkinFrame(this, style_);
        return 0;
    }

private:
    int32_t style_;
};

// Makes a button, adds it to the page and returns it, so that the caller can still change single
// properties before the page is shown. The normal frame also serves the last two of the four image
// states, so only a press changes the picture. A null caption leaves the button without text.
ImageButton* SkinnedButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style,
                           int32_t normal, int32_t pressed, const char* caption, bool enabled) {
    auto* b = new ImageButton(page, x, y, w, h, gMenuImageSet, style, enabled);
    b->SetImages(normal, pressed, normal, normal);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont("VERA_SANS_B", TextSize(), TextSize());
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    if (caption != nullptr) b->SetText(caption, nullptr);
    b->Show();
    page->AddChild(b);
    return b;
}

// Makes a shown text label and announces it under the given control name, with clicks off. The
// returned label can still be restyled, as ListPage does with the bold title font.
TextLabel* Label(Page* page, int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                 const std::string& control) {
    auto* l = new TextLabel(page, x, y, w, h, text);
    l->SetFont("VERA_SANS_N", TextSize(), TextSize());
    l->Show();
    Watch(l, control, false);
    return l;
}

// Two buttons of which one is latched. The click handlers keep a pointer to the pair, so it has to
// live as long as the page.
struct LatchPair {
    ImageButton* a;
    ImageButton* b;
};

// The extra value says which button was clicked, 0 for a and 1 for b. Both flags are written on
// each click, so exactly one button is latched afterwards and a second click on the latched one
// changes nothing. Both are invalidated because either may have changed its look.
void OnLatch(void* user, const char*, void*, intptr_t which) {
    auto* pair = static_cast<LatchPair*>(user);
    pair->a->latched = which == 0;
    pair->b->latched = which == 1;
    pair->a->Invalidate();
    pair->b->Invalidate();
}

void OpenWidgetPage(bool withClose) {
    auto* page = new SkinPage(withClose, -1);
    const int32_t W = gScreenWidth, H = gScreenHeight;
    // Seven rows share the height less 8 pixels above and below. On 480 lines u is 464 / 7 = 66
    // and a control is 62 high, so the last row starts at 8 + 6 * 66 = 404 and ends at 466. On 272
    // lines u is 36 and a control is 32 high.
    const int32_t u = (H - 16) / 7;
    const int32_t ih = u - 4;
    const int32_t colW = W * 3 / 10;
    const int32_t x0 = 8, x1 = W / 3, x2 = W * 2 / 3;
    auto row = [&](int i) { return 8 + i * u; };

    auto* push = new PushButton(page, x0, row(0), colW, ih, "Push", true);
    push->SetFontSize(push->font(), TextSize(), TextSize());
    push->Show();
    page->AddChild(push);
    Watch(push, "push");

    Watch(SkinnedButton(page, x0, row(1), colW, ih, 0, 13, 14, nullptr, true), "style0");
    // Static because OnLatch is handed a pointer to the pair long after this function has
    // returned. Clearing it at the next opening frees the pair of the earlier page.
    static std::vector<std::unique_ptr<LatchPair>> pairs;
    pairs.clear();
    pairs.push_back(std::make_unique<LatchPair>());
    LatchPair* pair = pairs.back().get();
    *pair = LatchPair{SkinnedButton(page, x0, row(2), colW / 2 - 2, ih, 3, 196, 204, "Day", true),
                               SkinnedButton(page, x0 + colW / 2 + 2, row(2), colW / 2 - 2, ih, 3, 196, 204,
                                             "Night", true)};
    // Day starts latched, so the pair begins in a state that OnLatch would also produce.
    pair->a->latched = true;
    pair->a->AddEventHandler("clicked", pair, &OnLatch, 0);
    pair->b->AddEventHandler("clicked", pair, &OnLatch, 1);
    Watch(pair->a, "latch_day");
    Watch(pair->b, "latch_night");
    ImageButton* selected = SkinnedButton(page, x0, row(3), colW, ih, 1, 55, 58, "Style 1", true);
    selected->SetSelected(true);
    Watch(selected, "selected");
    Watch(SkinnedButton(page, x0, row(4), colW, ih, 2, 17, 17, "Style 2", false), "disabled");
    ImageButton* entry = SkinnedButton(page, x0, row(5), colW, ih, 3, 196, 204, "Entry", true);
    entry->hAlign = 1;
    entry->captionColours[ImageButton::kNormal] = kBlack565;
    entry->captionColours[ImageButton::kFocused] = kBlack565;
    entry->SetEntryLook(true);
    // The badge's real size is asked first so that it can be set against the right edge: its left
    // side is the column width less the badge's width and a margin of 2 pixels.
    int32_t bw = 0, bh = 0;
    entry->GetImageSize(gMenuImageSet, 72, &bw, &bh);
    entry->SetBadge(72, colW - bw - 2, 2);
    Watch(entry, "entry");
    TextLabel* flash = Label(page, x0, row(6), colW, ih, "Saved", "flash");
    flash->FlashText("Flash!");

    auto* st = new StaticText(page, x1, row(0), colW, ih, "Static text", false);
    st->SetFontSize(TextSize(), TextSize());
    st->Show();
    Watch(st, "static", false);
    Label(page, x1, row(1), colW, ih, "Shrunk to fit its box", "shrunk");
    Label(page, x1, row(2), colW, 2 * u - 4,
          "Market Square, Old Town Quarter, Springfield upon Avon, District Seven", "comma");
    TextLabel* lines = Label(page, x1, row(4), colW, 2 * u - 4, "First line\nSecond line", "lines");
    lines->align = 1;
    TextLabel* percent = Label(page, x2, row(0), colW, ih, "60 %", "percent");
    percent->percentBar = true;
    percent->barColour = 0x07E0;
    percent->SetPercent(60);
    // The height of frame 13 sets where the scrolling label ends: its bottom edge lies at H - ch -
    // 6, which leaves a strip of that image's height plus 6 pixels free at the foot of the page.
    int32_t cw = 0, ch = 0;
    page->GetImageSize(gMenuImageSet, 13, &cw, &ch);
    TextLabel* scroll = Label(page, x2, row(1), colW, H - ch - 6 - row(1),
                              "A long text scrolls a line at a time with the two arrows on its "
                              "right, and the lower arrow moves on only while more text lies "
                              "below what the label shows. Words wrap at spaces.",
                              "scroll");
    scroll->align = 1;
    scroll->SetSpinMode(2);
    WatchClose(page, "page");
    page->Show();
}

// Opens one page of the stack. The index is part of the control names and of the close line, so
// the output tells which page went and how many are left.
void OpenStackPage(int32_t index, int32_t count) {
    auto* page = new SkinPage(true, 0);
    const std::string name = "page" + std::to_string(index);
    const std::string text = "Page " + std::to_string(index) + " of " + std::to_string(count);
    Label(page, gScreenWidth / 4, gScreenHeight / 3, gScreenWidth / 2, gScreenHeight / 6, text.c_str(),
          name + ".title");
    WatchClose(page, name);
    page->Show();
}


// ---- Lists -------------------------------------------------------------------------

// The road names of the card, each once, in the order of the map language.
std::vector<std::u16string> CardRoadNames() {
    std::vector<std::u16string> names;
    ContainerFile file(1);
    // This function opens the map file for itself and returns an empty list on a missing file,
    // header or name layer, so a page built from it simply shows no rows.
    if (file.Open(gAppRecord.paths.mapZfs) != 0) return names;
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    MapDb db;
    // The layers get a first numbering before the database opens, because the header that tells
    // the card's own numbering can only be read from an open database. NumberMapLayersFor then
    // replaces the first numbering, and only after that is the name layer opened.
    NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    const int err = db.Open(&file, 4 << 20);
    const MapHeader* header = GetMapHeader(&db);
    if (err != 0 || header == nullptr) return names;
    NumberMapLayersFor(db.layers(), *header, false);
    RoadNameLayer roads;
    if (roads.Open(&db) != 0) return names;
    struct Entry {
        std::u16string text;
        uint8_t language;
    };
    std::vector<Entry> entries;
    // The reader holds one name at a time: ReadById moves it, and Text and codePage then refer to
    // that name. Both therefore have to be read before the next turn of the loop. Names that can't
    // be read or are empty are skipped.
    for (uint32_t i = 0; i < roads.nameCount(); ++i) {
        if (roads.ReadById(i) != 0) continue;
        std::u16string text = roads.Text();
        if (text.empty()) continue;
        // The language belongs to the name's own code page, so two names on one card may be
        // compared under different languages. The sort below needs it next to the text.
        entries.push_back({std::move(text), static_cast<uint8_t>(header->CodeProperty(roads.codePage()))});
    }
    roads.Close();
    // The stable sort keeps names that compare as equal in the order of the card, so the list
    // comes out the same on each run.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return CompareNames(a.text, a.language, b.text, b.language) < 0;
    });
    for (Entry& e : entries) {
        // A name is dropped only when it is identical to the last one kept, which relies on the
        // sort having put equal names side by side. The texts are moved out, so the entries are
        // spent after this loop.
        if (names.empty() || names.back() != e.text) names.push_back(std::move(e.text));
    }
    return names;
}

// A null row gives an empty string. List events can arrive with no row selected, and their line
// then ends in an empty text.
std::string Utf8Of(const TextItem* row) {
    if (row == nullptr) return {};
    return Utf16ToUtf8String(std::u16string_view(row->text(), static_cast<size_t>(row->length())));
}

// One handler for the different list events: the event's own name goes into the line, and the
// payload is the list that sent it. Selection, first visible row and scroll position are read at
// the moment the handler runs.
void OnListEvent(void* user, const char* name, void* payload, intptr_t) {
    auto* n = static_cast<Named*>(user);
    auto* list = static_cast<ListBox*>(payload);
    Line(n->showcase + " event=" + name + " index=" + std::to_string(list->selected) +
         " first=" + std::to_string(list->firstVisible) + " scroll=" + std::to_string(list->scrollPos) +
         " text=\"" + Escaped(Utf8Of(list->GetSelectedItem())) + "\"");
}

// List screens page on the two paging events.
void OnPageEvent(void*, const char* name, void* payload, intptr_t) {
    // Both paging events are bound to this handler, and the name tells them apart: page up passes
    // 1, and the other event passes 2.
    static_cast<ListBox*>(payload)->PageScroll(std::string_view(name) == "btn_pageup_clicked" ? 1 : 2);
}

// The flag has to be set before Destroy, because the destroy hooks read it: OnPageClosed prints it
// as by_user.
void OnDestroyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<Page*>(page)->closedByUser = true;
    static_cast<Page*>(page)->Destroy();
}

// Takes the ListBox base, so the plain, icon and rich lists share it. The two paging events get a
// second handler that does the scrolling, since the first one only reports.
void WatchListEvents(ListBox* list, const std::string& control) {
    Named* n = Name(control);
    for (const char* e : {"item_selchanged", "item_selected", "subitem_selected", "list_area_pressed",
                          "scrollbar_up_clicked", "scrollbar_dn_clicked", "esc_clicked",
                          "btn_pageup_clicked", "btn_pagedn_clicked"}) {
        list->AddEventHandler(e, n, &OnListEvent, 0);
    }
    list->AddEventHandler("btn_pageup_clicked", nullptr, &OnPageEvent, 0);
    list->AddEventHandler("btn_pagedn_clicked", nullptr, &OnPageEvent, 0);
}

int32_t ListTop() { return gScreenWidth == 800 ? 52 : 30; }
int32_t ListRowHeight() { return gScreenHeight == 480 ? 51 : gScreenHeight == 272 ? 33 : 27; }
int32_t ListRowsPerPage() { return gScreenHeight == 480 ? 8 : 7; }

// A page with a title over the list area.
Page* ListPage(const char* title, const std::string& name) {
    // The page is asked for without a close button of its own. Pages with a framed list close
    // through the list's button instead, which the callers bind to OnDestroyClicked with this page
    // as the user pointer.
    auto* page = new Page(nullptr, false, true);
    TextLabel* t = Label(page, 0, 0, gScreenWidth, ListTop(), title, name + ".title");
    t->SetFont("VERA_SANS_B", TextSize(), TextSize());
    WatchClose(page, name);
    return page;
}

// Zero or more asks for that many numbered rows, and a negative value for the road names of the
// card. So "list:0" shows an empty list, while a plain "list" arrives here as -1.
void OpenListPage(int32_t rows) {
    Page* page = ListPage(rows >= 0 ? "Rows" : "Roads", "list");
    const int32_t top = ListTop();
    auto* list = new ListCtrl(page, 0, top, gScreenWidth, gScreenHeight - top, gMenuImageSet,
                              ListRowsPerPage(), 0, true, true);
    list->rowHeight = ListRowHeight();
    list->SetFontSize(TextSize(), TextSize());
    list->SetHighlightColour(kRed565);
    // Repainting is off while the rows go in, since the spec allows up to 1000000 of them, and is
    // turned on again once the rows have their colours.
    list->SetAutoRepaint(false);
    if (rows >= 0) {
        for (int32_t i = 1; i <= rows; ++i) list->AddItem(new ListItem(("Row " + std::to_string(i)).c_str()));
    } else {
        for (const std::u16string& n : CardRoadNames()) {
            list->AddItem(new ListItem(n.data(), static_cast<int32_t>(n.size())));
        }
    }
    // Plain list items are not given colours when they are made, so words 1 to 3 are filled in
    // here with the same black, blue and black that the other pages pass to the ColourListItem
    // constructor.
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        auto* row = static_cast<ListItem*>(list->GetItem(i));
        row->painterWords[1] = kBlack565;
        row->painterWords[2] = kBlue565;
        row->painterWords[3] = kBlack565;
    }
    list->selectionBox = 1;
    list->SetAutoRepaint(true);
    list->closeButton->AddEventHandler("clicked", page, &OnDestroyClicked, 0);
    Watch(list, "list", false);
    Watch(list->closeButton, "list.close");
    WatchListEvents(list, "list");
    // The page is shown first, then the list, and the focus is set last. The focus hook from Watch
    // is in place by then, so giving the list the focus can already print a line.
    page->Show();
    list->Show();
    list->SetFocus();
}

// Rows of every script the fonts cover.
const char16_t* const kScriptRows[] = {u"ÀÉÎÕÜßý", u"ЖЩЯЁЉЂ", u"ΘΞΨΩς"};

// Flips the tick of the selected row and prints the new state. The cast yields null for no
// selection as well as for a row of another type, and either ends the handler without output.
void OnCheckSelected(void* user, const char*, void* payload, intptr_t) {
    auto* n = static_cast<Named*>(user);
    auto* list = static_cast<ListBox*>(payload);
    auto* row = dynamic_cast<ColourListItem*>(list->GetSelectedItem());
    if (row == nullptr) return;
    row->ticked = row->ticked ? 0 : 1;
    list->Invalidate();
    Line(n->showcase + " index=" + std::to_string(list->selected) + " ticked=" + std::to_string(row->ticked));
}

void OpenCheckListPage() {
    Page* page = ListPage("Options", "checklist");
    const int32_t top = ListTop();
    auto* list = new IconList(page, 0, top, gScreenWidth, gScreenHeight - top, gMenuImageSet,
                              ListRowsPerPage(), true);
    list->rowHeight = ListRowHeight();
    list->SetFontSize(TextSize(), TextSize());
    const char* names[] = {"Avoid motorways", "Avoid tolls", "Avoid ferries", "Prefer scenic roads"};
    int32_t i = 0;
    for (const char* n : names) {
        // Only the second row starts ticked (i == 1), so a first picture shows both states.
        list->AddItem(new ColourListItem(i == 1, -1, -1, n, kBlack565, kBlue565, kBlack565));
        ++i;
    }
    for (const char16_t* t : kScriptRows) {
        // These rows come from UTF-16 text, unlike the ones above, so they go through the factory
        // that takes a text with its length in code units.
        list->AddItem(ColourListItem::ColourListItemEx(0, t, static_cast<int32_t>(std::u16string_view(t).size())));
    }
    Watch(list, "checklist", false);
    // Two handlers follow item_selected on this list: this one toggles the tick, and the one from
    // WatchListEvents reports the event. One tap on a row therefore gives two lines.
    list->AddEventHandler("item_selected", Name("checklist"), &OnCheckSelected, 0);
    WatchListEvents(list, "checklist");
    page->Show();
    list->Show();
    list->SetFocus();
}

void OpenRichListPage() {
    Page* page = ListPage("Stops", "richlist");
    const int32_t top = ListTop();
    // Taller rows than the plain lists: a marker, a detail line.
    const int32_t rowHeight = gScreenHeight == 480 ? 64 : 40;
    // The row count is what fits after 10 pixels are taken off: on 480 lines (428 - 10) / 64 = 6
    // rows, and on 272 or 240 lines (242 - 10) / 40 and (210 - 10) / 40 both give 5.
    const int32_t height = gScreenHeight - top;
    auto* list = new RichList(page, 0, top, gScreenWidth, height, gMenuImageSet, (height - 10) / rowHeight, 0,
                              true, true);
    list->rowHeight = rowHeight;
    list->SetFontSize(TextSize(), TextSize());
    list->SetDurationFontSize(TextSize() * 2 / 3, TextSize() * 2 / 3);
    list->SetDetailFont("VERA_SANS_N", TextSize() * 2 / 3, TextSize() * 2 / 3, kGrey565);
    list->numbered = true;
    list->lastRowMarker = true;
    // A null data text leaves the row without distance and duration, and a null detail leaves it
    // without a second line; the last stop has neither. The durations are 0, 59, 3600 and 360000
    // seconds, that is nothing, just under a minute, one hour and a hundred hours.
    struct Stop {
        const char* name;
        const char* detail;
        const char* data;
        int32_t seconds;
    } stops[] = {{"Marktstrasse", "Lindenau", "0.0 km", 0},
                 {"Bahnhofstrasse", "Lindenau-Ost", "0.8 km", 59},
                 {"Hauptstrasse", "Auenheim", "64 km", 3600},
                 {"Werkstrasse", "Oststadt", "6400 km", 360000},
                 {"Rheinfaehre", nullptr, nullptr, 0}};
    for (const Stop& s : stops) {
        auto* row = new ColourListItem(0, -1, -1, s.name, kBlack565, kBlue565, kBlack565);
        if (s.data != nullptr) row->SetData(s.data, s.seconds);
        if (s.detail != nullptr) {
            const std::u16string d = Utf8ToControlText(s.detail);
            row->SetSubTextW(d.data(), static_cast<int32_t>(d.size()));
        }
        list->AddItem(row);
    }
    list->closeButton->AddEventHandler("clicked", page, &OnDestroyClicked, 0);
    Watch(list, "richlist", false);
    WatchListEvents(list, "richlist");
    page->Show();
    list->Show();
    list->SetFocus();
}

// Two columns of six rows, each with padding on both sides. At 800 by 480 the padding is 12, a
// column is 400 - 24 = 376 wide and a row is (480 - 24) / 6 = 76 high. The text controls go on the
// left and the bars on the right.
void OpenLabelsPage() {
    auto* page = new Page(nullptr, true, true);
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const bool wide = W == 800;
    const int32_t pad = wide ? 12 : 6;
    const int32_t colW = W / 2 - 2 * pad;
    const int32_t rowH = (H - 2 * pad) / 6;

    auto* info = new InfoLabel(page, pad, pad, colW, 3 * rowH - pad, "Marktstrasse 12\rLindenau");
    info->SetFont("VERA_SANS_B", TextSize(), TextSize());
    info->textColour = kBlack565;
    info->backgroundColour = kWhite565;
    info->SetSecondText("Open 8:00 - 18:00");
    info->SetThirdText("Parking", gMenuImageSet, 52);
    info->SetNote0Text("Tel. 0123 456789");
    info->Show();
    Watch(info, "info", false);

    auto* two = new MultiLineLabel(page, pad, 3 * rowH + pad, colW, rowH - 4, "Next: Hauptstrasse, Auenheim");
    two->SetFont("VERA_SANS_B", TextSize(), TextSize());
    two->roundFrame = true;
    const std::u16string second = u"in 800 m, then turn right";
    two->SetSecondLineW(second.data(), static_cast<int32_t>(second.size()));
    two->Show();
    Watch(two, "twoline", false);

    const std::u16string prefix = u"Name";
    auto* field = new EditField(page, pad, 4 * rowH + pad, colW, rowH - 4, prefix.data(),
                                static_cast<int32_t>(prefix.size()), true);
    field->SetFont("VERA_SANS_N", TextSize(), TextSize());
    // The sample text of two scripts is 7 + 1 + 6 = 14 characters long, so it stays well inside
    // the limit of 40 set before it.
    field->SetMaxLength(40);
    const std::u16string letters = std::u16string(kScriptRows[0]) + u" " + kScriptRows[1];
    field->SetTextW(letters.data(), static_cast<int32_t>(letters.size()));
    field->Show();
    Watch(field, "field", false);

    const int32_t x2 = W / 2 + pad;
    auto* bar = new ProgressBar(page, x2, pad, colW, rowH / 2, true);
    bar->SetPos(60);
    bar->Show();
    Watch(bar, "progress", false);
    const int32_t trackH = wide ? 50 : 32;
    // The three level bars differ in their style number: the first two lie one row apart, and the
    // third is narrow and two rows high. Each has another position (70, 45 and 80), so their fill
    // levels can be told apart in one picture.
    auto* blocks = new LevelBar(page, x2, pad + rowH, wide ? 432 : 264, trackH, gMenuImageSet, true);
    blocks->style = 0;
    blocks->SetPos(70);
    blocks->Show();
    Watch(blocks, "level0", false);
    auto* gradient = new LevelBar(page, x2, pad + 2 * rowH, colW, wide ? 24 : 16, gMenuImageSet, true);
    gradient->style = 1;
    gradient->SetPos(45);
    gradient->Show();
    Watch(gradient, "level1", false);
    auto* vertical = new LevelBar(page, x2, pad + 3 * rowH, wide ? 22 : 14, 2 * rowH, gMenuImageSet, true);
    vertical->style = 2;
    vertical->SetPos(80);
    vertical->Show();
    Watch(vertical, "level2", false);
    WatchClose(page, "labels");
    page->Show();
}

// Runs from the destroy message, while the box still exists, so its result can be read here. The
// answered flag is printed next to the result because the number alone does not say whether a
// button was pressed.
int32_t OnBoxClosed(void*, const WndMsg&, intptr_t extra) {
    auto* box = reinterpret_cast<MessageBoxPage*>(extra);
    Line("msgbox result=" + std::to_string(box->result) + " answered=" + (box->answered ? "1" : "0"));
    return 0;
}

int32_t OnChoiceClosed(void*, const WndMsg&, intptr_t extra) {
    auto* page = reinterpret_cast<ChoiceBoxPage*>(extra);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", page->answer);
    Line(std::string("choice answer=0x") + hex);
    return 0;
}

// The defaults apply to the arguments a spec leaves out. A textId of -1 means that the text itself
// is shown, and 0 or more selects a message text by number.
struct MsgBoxArgs {
    std::string text;
    int32_t textId = -1;
    int32_t style = 1;
    int32_t timeout = 0;
    int32_t width = 212;
};

// Fills out from left to right, so an argument can only be given when those before it are given
// too. An empty one in between is an error: "msgbox:Hi::500" fails on the style. For
// "msgbox:12:2:3000" the result is text number 12, style 2, 3000 milliseconds and the default
// width of 212.
bool ParseMsgBox(const std::vector<std::string>& parts, MsgBoxArgs* out, std::string* error) {
    if (parts.size() < 2 || parts.size() > 5 || parts[1].empty()) {
        *error = "msgbox:TEXT[:STYLE[:TIMEOUT_MS[:WIDTH]]]";
        return false;
    }
    out->text = parts[1];
    // The number goes into a local first, so that a text like "12 km", which sets it to 12 before
    // failing, leaves textId at -1. Negative numbers such as "-5" are shown as text.
    int32_t id = 0;
    if (ParseInt(parts[1], &id) && id >= 0) out->textId = id;
    if (parts.size() > 2 && (!ParseInt(parts[2], &out->style) || out->style < 0 || out->style > 5)) {
        *error = "msgbox style: 0 to 5";
        return false;
    }
    if (parts.size() > 3 && (!ParseInt(parts[3], &out->timeout) || out->timeout < 0)) {
        *error = "msgbox time-out: milliseconds";
        return false;
    }
    if (parts.size() > 4 && !ParseInt(parts[4], &out->width)) {
        *error = "msgbox width: a number";
        return false;
    }
    return true;
}


// ---- Keyboards, list-page builders and menus ----------------------------------------

std::string Utf8(const char16_t* text, int32_t length) {
    // The length is signed, and a negative one would become a huge size when cast, so it is raised
    // to 0 first.
    return Utf16ToUtf8String(std::u16string_view(text, static_cast<size_t>(std::max(length, 0))));
}

// The keyboard setting as the settings page stores it: alphabetical.
void UseAlphabeticalKeys() {
    // The choice is saved and so remains in force after the page closes. It has to be made before
    // a keyboard page is constructed, which is why the openers call this first. Without settings
    // nothing changes.
    if (pgSettings == nullptr) return;
    pgSettings->SetKeyboardLayout(0);
    pgSettings->Save();
}

// The page comes in as the user pointer, and the entered text is read from its field at the moment
// of the press. The handler only reports, it does not close the page.
void OnKeyboardOk(void* page, const char*, void*, intptr_t) {
    EditField* field = static_cast<KeyboardPage*>(page)->entryField;
    Line("keyboard-ok text=\"" + Escaped(Utf8(field->GetText(), field->GetLength())) + "\"");
}

void OpenKeyboardOk(bool letters, bool separator) {
    auto* page = new KeyboardPage(nullptr, true, true);
    const std::u16string caption = u"Postcode";
    page->BuildEntryField(caption.data(), static_cast<int32_t>(caption.size()), &OnKeyboardOk, 0,
                          letters, separator ? 1 : 0);
    WatchClose(page, "keyboard-ok");
    page->Show();
}

// Prints only when the page closed with a result. A page the user closed has closedByUser set and
// gives no line, so a script can tell a cancel by the missing output. The text is read here
// because the page goes right after its destroy hooks.
int32_t OnNameClosed(void*, const WndMsg&, intptr_t extra) {
    auto* page = reinterpret_cast<TextKeyboardPage*>(extra);
    if (page->closedByUser) return 0;
    Line("name result=\"" + Escaped(Utf8(page->resultText, page->resultLength)) +
         "\" length=" + std::to_string(page->resultLength));
    return 0;
}

// An empty text opens the page with an empty field. The hook carries the page itself in its extra
// value, since the result fields sit on the page and there is no other record to pass.
void OpenNamePage(const std::string& text, bool abc) {
    if (abc) UseAlphabeticalKeys();
    const std::u16string name = Utf8ToUtf16String(text);
    auto* page = new TextKeyboardPage(nullptr, GetTextB(1), name.data(), static_cast<int32_t>(name.size()));
    page->AddMessageHook(MSG_DESTROY, nullptr, &OnNameClosed, reinterpret_cast<intptr_t>(page));
    page->Show();
}

int32_t OnUnitClosed(void*, const WndMsg&, intptr_t extra) {
    auto* page = reinterpret_cast<UnitKeyboardPage*>(extra);
    if (page->closedByUser) return 0;
    // The %g format gives at most six significant digits and drops trailing zeros, so 2.50 is
    // printed as 2.5. The buffer has ample room for that.
    char value[64];
    std::snprintf(value, sizeof value, "%g", page->value);
    Line("unit result=" + std::to_string(page->resultUnit) + " value=" + value +
         " inches=" + std::to_string(page->inches) + " decimal=" + (page->decimal ? "1" : "0"));
    return 0;
}

// Length and weight differ in the kind (1 or 2) and in the caption's text number. The two have to
// be chosen together, or the caption would not fit the keys.
void OpenUnitPage(bool length) {
    auto* page = new UnitKeyboardPage(nullptr, length ? 1 : 2, GetText(length ? 209 : 211));
    page->AddMessageHook(MSG_DESTROY, nullptr, &OnUnitClosed, reinterpret_cast<intptr_t>(page));
    page->Show();
}

// The base is written with its full name because the helper function ListPage above hides the
// class of the same name inside this namespace. The panel is drawn after the base has painted, so
// that it stays visible.
class PanelListPage final : public ::nav::ListPage {
public:
    PanelListPage() : ::nav::ListPage(nullptr, true, true) {}

protected:
    int32_t OnPaint(const WndMsg& msg) override {
        ::nav::ListPage::OnPaint(msg);
        DrawListPanel(this);
        return 0;
    }
};

// Each builder makes only some of these controls and leaves the others null, so each pointer is
// tested. The index in "button0" and so on is the slot in the page's array, which means that
// numbers can be missing from the output.
void WatchBuilt(::nav::ListPage* page) {
    for (int i = 0; i < ::nav::ListPage::kButtonCount; ++i) {
        if (page->buttons[i] != nullptr) Watch(page->buttons[i], "button" + std::to_string(i));
    }
    if (page->upButton != nullptr) Watch(page->upButton, "up");
    if (page->downButton != nullptr) Watch(page->downButton, "down");
    if (page->mainButton != nullptr) Watch(page->mainButton, "main");
    if (page->secondButton != nullptr) Watch(page->secondButton, "second");
}

// One opener for four specs: the name selects the builder, and whatever is not keypad, options or
// checkpage is built as the titled road list. Only "options" uses the number, and only it needs
// the page class that draws the panel.
void OpenBuilderPage(const std::string& name, int32_t options) {
    ::nav::ListPage* page = name == "options" ? new PanelListPage() : new ::nav::ListPage(nullptr, true, true);
    if (name == "keypad") {
        const std::u16string text = u"12";
        BuildNumericKeypad(page, text.data(), static_cast<int32_t>(text.size()), true);
    } else if (name == "options") {
        // The table holds eight text numbers, so it is passed only for up to eight options. The
        // check in kKeyboardShowcases already limits N to 1 to 8.
        static const int32_t kIds[] = {60, 61, 118, 119, 256, 257, 258, 259};
        BuildOptionList(page, options, options <= 8 ? kIds : nullptr, 2);
    } else if (name == "checkpage") {
        BuildCheckList(page, 1);
        page->titleLabel->SetText("Options", nullptr);
        for (const char* n : {"Avoid motorways", "Avoid tolls", "Avoid ferries"}) {
            page->iconList->AddItem(new ColourListItem(false, -1, -1, n, kBlack565, kBlue565, kBlack565));
        }
    } else {
        BuildTitledList(page, gScreenWidth - 89);
        page->titleLabel->SetText("Roads", nullptr);
        for (const std::u16string& n : CardRoadNames()) {
            page->list->AddItem(new ListItem(n.data(), static_cast<int32_t>(n.size())));
        }
    }
    WatchBuilt(page);
    WatchClose(page, name);
    page->Show();
}

// The payload of this event is the chosen number itself carried in a pointer, so it is converted
// and must not be dereferenced.
void OnMenuSelected(void*, const char*, void* payload, intptr_t) {
    Line("menu selected=" + std::to_string(reinterpret_cast<intptr_t>(payload)));
}

void OpenMenuPage() {
    auto* page = new SkinPage(true, 0);
    auto* menu = new PopupMenu(page, 4);
    menu->itemWidth = gScreenWidth / 3;
    menu->itemHeight = gScreenWidth == 800 ? 57 : 34;
    menu->SetFont("VERA_SANS_B", TextSize(), TextSize());
    for (const char* text : {"Set as destination", "Add as stop", "Save as favourite", "Show nearby"}) {
        // The items are filled on the stack and passed to AddItem one by one. Frame 196 stands for
        // the normal, spare and disabled looks and 204 for the pressed one, so a press is the only
        // state that shows a different picture.
        PopupMenuItem item;
        item.SetText(text);
        item.imageSet = gMenuImageSet;
        item.normalFrame = item.spareFrame = item.disabledFrame = 196;
        item.pressedFrame = 204;
        menu->AddItem(item);
    }
    menu->SetOrigin(gScreenWidth / 3, gScreenHeight / 6);
    menu->AddEventHandler("menu_selected", nullptr, &OnMenuSelected, 0);
    WatchClose(page, "menu");
    page->Show();
    menu->Show();
}

// What the handlers of the main menu need: the bar, to read the current tab, and one grid per tab.
// OpenTopMenu keeps it in a static, and another opening overwrites the pointers.
struct TopMenu {
    TopMenuTabBar* bar = nullptr;
    IconGrid* grids[3] = {};
};

// The item's callback is not told which grid it came from, so the grid on show is looked up. Since
// one grid is visible at a time, one line is printed. The extra value is the item's index over all
// pages of its grid.
void OnGridItem(void* owner, int32_t extra, IconGridItem*) {
    auto* menu = static_cast<TopMenu*>(owner);
    for (int t = 0; t < 3; ++t) {
        if (menu->grids[t] != nullptr && menu->grids[t]->IsShown()) {
            Line("grid tab=" + std::to_string(t) + " page=" + std::to_string(menu->grids[t]->currentPage) +
                 " index=" + std::to_string(extra));
        }
    }
}

void OnTopMenu(void* user, const char*, void*, intptr_t) {
    auto* menu = static_cast<TopMenu*>(user);
    const int32_t e = menu->bar->current;
    Line("topmenu current=" + std::to_string(e));
    // A value outside 0 to 2 is printed but leaves the grids as they are, and it must not reach
    // the array below, which has three entries.
    if (e < 0 || e > 2) return;
    for (int t = 0; t < 3; ++t) {
        if (t == e) {
            menu->grids[t]->Show();
        } else {
            menu->grids[t]->Hide();
        }
    }
}

// ---- GPS pages ---------------------------------------------------------------------

// The status page's eight lines, printed whenever its last line is
// repainted with new text.
int32_t OnGpsLinesPainted(void* page, const WndMsg&, intptr_t) {
    // The last printed text survives the page, so opening the page again with unchanged lines
    // prints nothing. Repaints are frequent, and the comparison keeps them from filling the output
    // with equal lines.
    static std::string last;
    auto* p = static_cast<GpsStatusPage*>(page);
    std::string lines;
    for (int i = 0; i < GpsStatusPage::kLineCount; ++i) {
        if (i > 0) lines += " | ";
        lines += Utf16ToUtf8String(p->line(i)->text());
    }
    if (lines != last) {
        last = lines;
        Line("gps lines=\"" + Escaped(lines) + "\"");
    }
    return 0;
}

// The hook sits on the altitude line, as it is the last of the page's lines to be painted. By then
// the other lines already have the new text, and one output line covers them together.
void OpenGpsStatus() {
    auto* page = new GpsStatusPage(nullptr);
    page->Show();
    page->line(GpsStatusPage::kAltitude)->AddMessageHook(MSG_PAINT, page, &OnGpsLinesPainted, 0);
}

// The detail page's fix lines and its count of lines, printed when they change.
int32_t OnGpsDetailData(void* page, const WndMsg&, intptr_t) {
    static std::string last;
    const std::vector<GpsDetailLine> lines = static_cast<GpsDetailPage*>(page)->BuildLines();
    std::string text;
    // At most three lines go into the text, and fewer when the page has fewer. Only this text
    // decides whether to print, so a change in the number of lines alone gives no output, while
    // the count printed covers the whole list.
    for (size_t i = 0; i < lines.size() && i < 3; ++i) text += (i > 0 ? " | " : "") + lines[i].text;
    if (text != last) {
        last = text;
        Line("gpsdetail count=" + std::to_string(lines.size()) + " lines=\"" + Escaped(text) + "\"");
    }
    return 0;
}

// The hook waits for the program's GPS data message. OnGpsDetailData builds the lines afresh from
// the page at each message instead of reading them off the screen.
void OpenGpsDetail() {
    auto* page = new GpsDetailPage(nullptr);
    page->Show();
    page->AddMessageHook(kGpsDataMessage, page, &OnGpsDetailData, 0);
}

void OpenTopMenu() {
    // Static because the tab bar and each grid item keep a pointer to it as their user data, and
    // they outlive this call.
    static TopMenu menu;
    auto* page = new SkinPage(false, -1);
    const int32_t barH = gScreenWidth == 800 ? 84 : 54;
    menu.bar = new TopMenuTabBar(page, 0, 0, gScreenWidth, barH, gMenuImageSet, TextSize(), TextSize(), true);
    const char* tabs[] = {"Find", "Route\nplanning", "Settings"};
    for (int t = 0; t < 3; ++t) menu.bar->SetTabText(t, tabs[t]);
    const int32_t perPage = gScreenWidth == 320 ? 5 : 7;
    const char* captions[] = {"Address", "Home", "Route", "Options", "Recent\nplaces", "Points of\ninterest",
                              "Coordinates", "Postcode"};
    for (int t = 0; t < 3; ++t) {
        auto* grid = new IconGrid(page, 0, barH, gScreenWidth, gScreenHeight - barH, perPage, TextSize(),
                                  TextSize(), true);
        // The three tabs get 8, 4 and 5 items. On a 320 pixel wide screen a grid page holds 5, so
        // the first tab needs a second page there: item 7 lands in slot 7 % 5 = 2. With 7 a page,
        // item 7 is alone on the second page in slot 0.
        const int items = t == 0 ? 8 : 3 + t;
        for (int i = 0; i < items; ++i) {
            grid->AddItem(i % perPage, gMenuImageSet, 292 + i % 4, 292 + i % 4, -1, -1, captions[i], &menu,
                          &OnGridItem, i);
        }
        grid->currentPage = 0;
        menu.grids[t] = grid;
    }
    menu.bar->current = 0;
    menu.bar->AddEventHandler("topmenu_selected", &menu, &OnTopMenu, 0);
    page->Show();
    // Only the grid of tab 0 is shown, to agree with the bar's current tab set above. OnGridItem
    // depends on one grid at a time being visible.
    menu.bar->Show();
    menu.grids[0]->Show();
    menu.grids[1]->Hide();
    menu.grids[2]->Hide();
}

// ---- Start-up notices ----------------------------------------------------------------

int32_t OnNoticeClosed(void* user, const WndMsg&, intptr_t) {
    auto* n = static_cast<Named*>(user);
    // Reads the vehicle switch as it stands when the notice closes, so a choice made on the page
    // shows in the line. -1 stands for a program without shared state.
    const int vehicle = pgSharedState != nullptr ? pgSharedState->vehicleProfileSwitch.load() : -1;
    // Still on the stack while its destroy hooks run.
    Line(n->showcase + " closed vehicle=" + std::to_string(vehicle) + " pages=" + std::to_string(GetPageCount() - 1));
    return 0;
}

void OpenNotice(bool withChoice) {
    Named* n = Name("notice");
    if (withChoice) {
        ShowChoiceNotice(MSG_DESTROY, n, &OnNoticeClosed, 0);
    } else {
        ShowStartupNotice(MSG_DESTROY, n, &OnNoticeClosed, 0);
    }
    // The two Show functions build and show the page themselves and return nothing here, so the
    // page is fetched from the top of the stack straight after. Nothing may open another page in
    // between.
    auto* page = static_cast<StartupNoticePage*>(GetTopPage());
    Watch(page->okButton(), "ok");
    if (!withChoice) return;
    // This cast holds only for the notice with the choice, so the plain notice has to leave the
    // function before it.
    auto* choice = static_cast<ChoiceNoticePage*>(page);
    for (int i = 0; i < 2; ++i) {
        Watch(choice->choiceButton(i), "choice" + std::to_string(i));
        Watch(choice->choiceLabel(i), "caption" + std::to_string(i));
    }
}

// ---- Map browsing ----------------------------------------------------------

// The map the browse controls show: a renderer and readers on the card's
// map. A hidden widget, so that the registry deletes it after the controls
// made later (they take their painters off the renderer first) and before
// the map database goes. Pages the controls open are not built yet: each
// is reported and closes at once.
class BrowseShowcase final : public Widget, public BrowseOpener {
public:
    BrowseShowcase() : Widget(nullptr, 0, 0, 1, 1, false) {}
    ~BrowseShowcase() override {
        // The route pages' mini maps drew on this renderer.
        RoutePageServices services = GetRoutePageServices();
        // The services are shared by the program, so the renderer is withdrawn only if it is still
        // this one. Another renderer set in the meantime stays in place.
        if (services.renderer == renderer_.get()) {
            services.renderer = nullptr;
            SetRoutePageServices(services);
        }
        // The factory is unregistered before it is deleted, and the painter leaves the renderer
        // before either goes, so neither the program nor the renderer is left with a pointer to
        // something deleted. The geometry and the readers close last because the objects above
        // work on them.
        SetMapControlFactory(nullptr);
        factory_.reset();
        // The painter is made after the renderer in Init, so when it exists the renderer exists
        // too. After an Init that stopped early both may be null, and the remaining calls then
        // have nothing to release.
        if (routeLine_) renderer_->RemovePainter(routeLine_.get(), 1);
        renderer_.reset();
        routeLine_.reset();
        geometry_.Close();
        readers_.Close();
    }

    // Builds the parts in the order in which they depend on each other: readers, road geometry on
    // the readers' tile index, renderer, route painter, then the context and the factory made from
    // it. It returns false at the first part the map can't supply, and the destructor copes with
    // what was made until then.
    bool Init() {
        if (pgMapDb == nullptr) return false;
        readers_.Open(pgMapDb);
        if (!readers_.roads.isOpen()) return false;
        if (geometry_.Open(pgMapDb, readers_.roads.tileIndex()) != 0) return false;
        renderer_ = std::make_unique<MapRenderer>();
        MapRenderer::Options o;
        // The renderer draws an area larger than the screen by kFrameMargin in each direction,
        // while the styles are given the plain screen size.
        o.width = gScreenWidth + kFrameMargin;
        o.height = gScreenHeight + kFrameMargin;
        o.ppmX = o.ppmY = kDefaultPixelsPerMetre;
        if (renderer_->Init(o, std::make_unique<MapScreenStyles>(nullptr, gScreenWidth, gScreenHeight), pgMapDb,
                            std::make_unique<DisplayLayerDrawer>()) != 0)
            return false;
        // The engine's route (an own route drawn in mode 4), as the map
        // screen draws it.
        routeLine_ = std::make_unique<RouteLinePainter>();
        routeLine_->SetEngine(pgNaviEngine);
        routeLine_->SetPlans(pgRoutePlan, pgOwnRoute);
        routeLine_->SetPlanDriven(true);
        // The 1 given here has to match the one passed to RemovePainter in the destructor.
        renderer_->AddPainter(routeLine_.get(), 1);
        // The pages the drawing opens (the own route's summary) draw their
        // mini maps here, as the map screen's renderer serves them in a
        // normal run.
        RoutePageServices services = GetRoutePageServices();
        services.renderer = renderer_.get();
        SetRoutePageServices(services);
        // The context holds bare pointers to members of this object and to globals of the program.
        // It is complete before the factory is built from it, and the object has to outlive the
        // controls that the factory makes.
        context_.renderer = renderer_.get();
        context_.levels = renderer_->styles();
        context_.roads = &readers_.roads;
        context_.linkNames = &readers_.linkNames;
        context_.roadNames = &readers_.roadNames;
        context_.header = GetMapHeader(pgMapDb);
        context_.places = &readers_.places;
        context_.placeTable = &readers_.placeTable;
        context_.linkCapacity = GetMaxLevelSize(geometry_);
        context_.opener = this;
        // Own routes (mode 4) on the program's own route, worker and engine.
        context_.own.route = pgOwnRoute;
        context_.own.plan = pgRoutePlan;
        context_.own.engine = pgNaviEngine;
        context_.own.worker = pgRouteWorker;
        context_.own.truckFeature = gAppRecord.features.truck != 0;
        context_.own.state = pgSharedState;
        context_.own.settings = pgSettings;
        context_.own.pinEntered = &pinEntered_;
        factory_ = std::make_unique<BrowseControlFactory>(context_);
        SetMapControlFactory(factory_.get());
        SetBrowseLineSink(&Line);
        return true;
    }

    void Open(const BrowsePageRequest& request, BrowsePageClosedFn closed, void* user) override {
        Line(std::string("browse open page=") + BrowsePageName(request.kind));
        // The own route's summary is the program's own page: it shows over
        // the drawing and the drawing comes back when it closes.
        if (request.kind == BrowsePageKind::kRouteSummary) {
            GetDestinationBrowseOpener()->Open(request, closed, user);
            return;
        }
        // Other kinds are answered inside this call, so closed runs before Open returns and the
        // caller must be ready for that.
        closed(user, false);
    }

    // The car route's links between two points; empty when there is none.
    std::vector<LinkRef> CarRoute(MapPoint from, MapPoint to) {
        // Runs a complete route search of its own, apart from the program's engine. Failure at any
        // stage gives an empty list: no cost tables, no road near one of the points, or no route
        // between them.
        std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
        std::unique_ptr<RouteSearch> search;
        if (!tables || RouteSearch::Create(pgMapDb, 2, tables.get(), nullptr, nullptr, &search) != 0) return {};
        const std::vector<WaypointCandidate> a = FindWaypointCandidates(readers_.roads, from);
        const std::vector<WaypointCandidate> b = FindWaypointCandidates(readers_.roads, to);
        if (a.empty() || b.empty()) return {};
        RouteRequestPtr rq(RouteRequest::Create());
        if (!rq) return {};
        // The order of the waypoints is the direction of travel: the start goes in first and the
        // destination second.
        rq->waypoints.push_back(WaypointOf(CloseCandidates(a)));
        rq->waypoints.push_back(WaypointOf(CloseCandidates(b)));
        Route* route = nullptr;
        // Calling release hands the request over to the search, so it must not be used here
        // afterwards. The resulting route is put into its owner before the status is looked at, so
        // it is freed on the failing path as well. The links are copied out, since the route goes
        // when the function returns.
        const int status = search->RunWithArenas(rq.release(), nullptr, nullptr, &route);
        RoutePtr owned(route);
        if (status != 0 || !owned) return {};
        return owned->links;
    }

private:
    search::MapReaders readers_;
    RoadGeometry geometry_;
    std::unique_ptr<MapRenderer> renderer_;
    std::unique_ptr<RouteLinePainter> routeLine_;
    BrowseContext context_;
    std::unique_ptr<BrowseControlFactory> factory_;
    bool pinEntered_ = false;
};

// Made at the first browse spec and kept for later ones, so the map is opened once. The widget
// registry deletes it, not this code.
BrowseShowcase* gBrowse = nullptr;

// Takes "LAT,LON" in degrees, latitude first. For "48.013,8" the parts are "48.013" and "8", and
// each must be a number to its last character, so "48,8,1" fails on the second part. Latitude goes
// from -90 to 90 and longitude from -180 to 180. With a null out it only checks.
bool ParseMapPoint(const std::string& s, MapPoint* out) {
    const size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    char* end = nullptr;
    const std::string a = s.substr(0, comma), b = s.substr(comma + 1);
    const double lat = std::strtod(a.c_str(), &end);
    // The test for an empty part is needed besides the one on end: strtod leaves end at the start
    // of an empty text, where the terminator would look like a complete number.
    if (a.empty() || *end != '\0' || lat < -90 || lat > 90) return false;
    const double lon = std::strtod(b.c_str(), &end);
    if (b.empty() || *end != '\0' || lon < -180 || lon > 180) return false;
    // DegreesToMap takes the longitude first, the reverse of the order in the spec.
    if (out != nullptr) DegreesToMap(lon, lat, out);
    return true;
}

// Tests the three map specs and sets the usage text when one doesn't fit. OpenShowcase calls it
// again before opening, which is why OpenBrowse can ignore the results of its own parsing. For
// "browse:4:48,8:5000" the mode, the point and a scale above 0 are tested in turn, with n used for
// both numbers.
bool CheckBrowse(const std::vector<std::string>& p, std::string* error) {
    int32_t n = 0;
    const std::string& name = p[0];
    bool ok = false;
    if (name == "browse") {
        ok = p.size() >= 2 && p.size() <= 4 && ParseInt(p[1], &n) && n >= 0 && n <= 4 &&
             (p.size() < 3 || ParseMapPoint(p[2], nullptr)) && (p.size() < 4 || (ParseInt(p[3], &n) && n > 0));
        if (!ok) *error = "browse:MODE[:LAT,LON[:SCALE]] with MODE 0 to 4";
    } else if (name == "pointview") {
        ok = (p.size() == 2 || p.size() == 3) && ParseMapPoint(p[1], nullptr) &&
             (p.size() < 3 || (ParseInt(p[2], &n) && n > 0));
        if (!ok) *error = "pointview:LAT,LON[:SCALE]";
    } else if (name == "linkset") {
        ok = p.size() == 3 && ParseMapPoint(p[1], nullptr) && ParseMapPoint(p[2], nullptr);
        if (!ok) *error = "linkset:LAT,LON:LAT,LON";
    }
    return ok;
}

void OpenBrowse(const std::vector<std::string>& p) {
    if (gBrowse == nullptr) {
        gBrowse = new BrowseShowcase();
        if (!gBrowse->Init()) {
            Line("browse no map");
            return;
        }
    }
    MapPoint centre;
    // The default position is stored with the longitude in X and the latitude in Y. It stays the
    // centre when the spec names no point, and the scale then stays at 1:10000.
    DegreesToMap(gMapDefaultX, gMapDefaultY, &centre);
    int32_t scale = 10000;
    CtrlHostPage* page = nullptr;
    if (p[0] == "pointview") {
        ParseMapPoint(p[1], &centre);
        if (p.size() == 3) ParseInt(p[2], &scale);
        page = new CtrlHostPage(nullptr, centre, static_cast<uint32_t>(scale), 0);
    } else if (p[0] == "browse") {
        MapBrowseArgs args;
        ParseInt(p[1], &args.mode);
        if (p.size() >= 3) ParseMapPoint(p[2], &centre);
        if (p.size() == 4) ParseInt(p[3], &scale);
        args.pickKind = 4;
        args.searchEnabled = true;
        args.centre = centre;
        args.scale = static_cast<uint32_t>(scale);
        page = new CtrlHostPage(nullptr, args);
    } else {
        // The route is searched before the page is made, and its links are laid over a preview map
        // centred on the start. When no route is found the page still opens, with an empty
        // overlay, and the line says links=0. The colour 0xF800 is full red in 565 format.
        MapPoint from, to;
        ParseMapPoint(p[1], &from);
        ParseMapPoint(p[2], &to);
        const std::vector<LinkRef> links = gBrowse->CarRoute(from, to);
        MapBrowseArgs args;
        args.mode = kBrowseModePreview;
        args.centre = from;
        args.scale = static_cast<uint32_t>(scale);
        page = new CtrlHostPage(nullptr, args);
        page->ShowLinkOverlay(static_cast<int32_t>(links.size()), links.data(), 0xF800, true);
        if (auto* ctrl = dynamic_cast<MapBrowseCtrl*>(page->browse())) {
            const LinkSetPainter* set = ctrl->linkOverlay();
            // The scale is read back from the control after the overlay was set, so the line tells
            // what the map really shows and not merely the 10000 asked for. A control without an
            // overlay painter counts as 0 chains.
            Line("linkset links=" + std::to_string(links.size()) +
                 " chains=" + std::to_string(set != nullptr ? set->chainCount() : 0) +
                 " scale=" + std::to_string(ctrl->scale()));
        }
    }
    page->Show();
}

// ---- Destination search ------------------------------------------------------------

// The card's search readers, opened as a destination form finds them, and
// an engine on them. The recent-search store is one of its own in memory:
// the page never changes the choices saved on the device, and the same
// card gives the same rows on every run.
struct SearchSession {
    // The members borrow from one another: the readers work on the database, the database on the
    // file, and the engine on all of them. The destructor closes them explicitly in the reverse
    // direction instead of leaving it to the order of declaration.
    ContainerFile file{1};
    MapDb db;
    search::MapReaders readers;
    search::CodePage page;
    search::AreaTable areas;
    // The street table; closed when the card has no streets.
    search::HouseNumberTable streets;
    RecentSearches store{nullptr};
    // The card's points (feature type 0) for the point searches, with
    // their name index on a code page of its own; closed on a card
    // without them.
    search::FeatureTileSet pointTiles;
    search::FeatureTable points;
    search::CategoryIndex categories;
    search::CodePage pointPage;
    search::NameIndex pointNames;
    // The pages for points test this flag and report missing point data, while the address pages
    // work without it. categoryTexts records that the three text sections were acquired, so that
    // they are released exactly when they were taken.
    bool pointsOpen = false;
    bool categoryTexts = false;
    // The image set of the category icons: the rows' first image word.
    int32_t iconSet = -1;
    std::unique_ptr<search::SearchEngine> engine;
    search::ResultView* view = nullptr;  // the engine's

    ~SearchSession() {
        engine.reset();  // before the readers it borrows
        pointNames.Close();
        pointPage.Close();
        categories.Close();
        points.Close();
        pointTiles.Close();
        if (iconSet >= 0) CloseImageSet(iconSet);
        if (categoryTexts) {
            for (int section = 1; section <= 3; ++section) ReleaseTextSection(section);
        }
        streets.Close();
        areas.Close();
        page.Close();
        readers.Close();
        db.Close();
    }

    // Empty, or what the card lacks.
    std::string Open() {
        // Opens what an address search can't do without and names the first thing missing. Streets
        // and points are optional: their readers are offered to the engine only when they open,
        // and pages that need them test for them. After a failure the destructor closes what was
        // opened so far.
        if (file.Open(gAppRecord.paths.mapZfs) != 0) return "no map file";
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        // A database that does not open and one without a header both give a null header, so one
        // test and one message cover the two cases. The layers are numbered again from the header
        // before any reader opens.
        const MapHeader* header = db.Open(&file, 4 << 20) == 0 ? GetMapHeader(&db) : nullptr;
        if (header == nullptr) return "no map header";
        NumberMapLayersFor(db.layers(), *header, false);
        readers.Open(&db);
        if (page.Open(&db, false) != 0 || areas.Open(&db, &page) != 0) return "no search data";
        // The forms' colours: black rows, blue recent rows and pressed rows,
        // grey and white.
        const std::array<uint32_t, 5> colours = {Display::PackColour(0, 0, 0), Display::PackColour(0, 136, 255),
                                                 Display::PackColour(0, 0, 0), Display::PackColour(128, 128, 128),
                                                 Display::PackColour(255, 255, 255)};
        engine = std::make_unique<search::SearchEngine>(&store);
        engine->Init(gMapLanguage, 1, MapRegion(), colours, {1001, 10001, 0, 201});
        search::AddressReaders r;
        r.db = &db;
        r.places = &readers.placeTable;
        r.names = &readers.placeNames;
        r.areas = &areas;
        r.postcodes = &readers.postcodeTable;
        r.roadNames = &readers.roadNames;
        r.linkNames = &readers.linkNames;
        r.linkPlacesA = &readers.places;
        r.linkPlacesB = &readers.postcodes;
        // The street table is opened with the number of road names, so a card without road names
        // is not tried at all. When it doesn't open, r.streets is left unset, and the street pages
        // find out through streets.isOpen().
        if (readers.roadNames.nameCount() != 0 && streets.Open(&db, &page, readers.roadNames.nameCount()) == 0) {
            r.streets = &streets;
        }
        r.roads = &readers.roads;
        if (OpenPoints()) r.setA = search::FeatureSet{&pointNames, &points, &categories, &pointTiles};
        // Attached last, since the record of pointers has to be complete. The engine works on
        // these readers from here on, which is why the destructor deletes it first.
        engine->AttachAddressData(r);
        return {};
    }

    // The point readers, the category texts and the icons; false (all
    // closed) on a card without points.
    bool OpenPoints() {
        // The chain stops at the first reader that fails, and the block then closes the whole
        // group, so points are either fully available or not at all. The order counts: the feature
        // table needs the tile set, and the name index needs its code page.
        if (pointTiles.Open(&db, &readers.tileIndex, 0) != 0 || points.Open(&db, &pointTiles, 0) != 0 ||
            pointPage.Open(&db, false) != 0 || pointNames.Open(&db, 0, &pointPage) != 0 ||
            !LoadCategoryIcons()) {
            pointNames.Close();
            pointPage.Close();
            categories.Close();
            points.Close();
            pointTiles.Close();
            return false;
        }
        if (pgTextTable != nullptr) {
            for (int section = 1; section <= 3; ++section) AcquireTextSection(section);
            categoryTexts = true;
        }
        pointsOpen = true;
        return true;
    }

    // A category's icon is that of its top category (eating, shops,
    // lodging ...).
    bool LoadCategoryIcons() {
        iconSet = LoadPoiCategoryIcons(&db, &categories);
        // Success depends on the categories being open and not on the icons: when iconSet stays
        // below 0 the points can still be searched, and their rows then have no icon.
        return categories.isOpen();
    }
};

std::unique_ptr<SearchSession>& Session() {
    // One session at a time. It is null until a search page opens, and assigning a new one
    // destroys the earlier one with its readers. Message hooks look it up anew on each call and
    // give up when it is null, because messages can arrive after the page has dropped it.
    static std::unique_ptr<SearchSession> session;
    return session;
}

// The page goes with its engine (which deletes the view) and the readers.
int32_t OnSearchPageClosed(void*, const WndMsg&, intptr_t) {
    SearchSession* s = Session().get();
    // The view is detached before the session is destroyed, so that the engine lets go of the
    // page's lists while both still exist. With no session there is nothing to do, so a repeated
    // call has no effect.
    if (s != nullptr && s->engine != nullptr && s->view != nullptr) s->engine->DetachView(s->view);
    Session().reset();
    return 0;
}

// The characters of the row drawn in the highlight colour, in order.
std::string Highlighted(const ListItem& row) {
    std::u16string lit;
    for (int32_t i = 0; i < row.length(); ++i) {
        // HasRange is asked first because a row without marked letters has nothing to test. Marked
        // letters that don't touch run together in the result: with the first and fifth letter of
        // "Bad Au" marked it is "BA".
        if (row.highlight.HasRange() && row.highlight.Test(static_cast<uint32_t>(i))) lit += row.text()[i];
    }
    return Utf16ToUtf8String(lit);
}

// One line per row of list child `child`: its text, second text and the
// highlighted characters; with a lister, the row's city (kind and area
// entry, -1 for none).
void PrintRows(const std::string& showcase, const search::ResultView& view, int32_t child, const char* key,
               const search::CityLister* cities = nullptr) {
    // The number printed is the row's index in the list, so a row that yields null leaves a gap in
    // the numbering and does not shift the rows after it.
    const int32_t rows = view.GetRowCount(child);
    for (int32_t i = 0; i < rows; ++i) {
        const ListItem* row = view.Row(child, i);
        if (row == nullptr) continue;
        std::string city;
        if (cities != nullptr) {
            // The defaults say that the row is no city (id -1), and they are what gets printed if
            // the lister doesn't fill them in.
            uint8_t kind = 0;
            int32_t id = -1;
            cities->GetRow(i, &kind, &id);
            city = " kind=" + std::to_string(kind) + " id=" + std::to_string(id);
        }
        Line(showcase + " " + key + "=" + std::to_string(i) + city + " text=\"" +
             Escaped(Utf16ToUtf8String(row->textString())) + "\" qualifier=\"" +
             Escaped(Utf16ToUtf8String(row->subText)) + "\" highlight=\"" + Escaped(Highlighted(*row)) + "\"");
    }
}

// A list page whose list is child 1 of a result view attached to an
// engine on the card (child 0 the form's short list, not shown here).
// Null with a line naming what the card lacks.
search::ResultView* OpenSearchPage(const std::string& name, const std::string& title) {
    // The session stays local until page, lists and view are ready. If the card lacks something it
    // is destroyed on return and Session() is left as it was. Callers therefore read Session()
    // only after a view has come back.
    auto session = std::make_unique<SearchSession>();
    const std::string missing = session->Open();
    if (!missing.empty()) {
        Line(name + " error=\"" + Escaped(missing) + "\"");
        return nullptr;
    }
    Page* page = ListPage(title.c_str(), name);
    const int32_t top = ListTop();
    auto* shortList = new ListCtrl(page, 0, top, gScreenWidth, 2 * ListRowHeight(), gMenuImageSet, 2, 0, false,
                                   false);
    auto* list = new ListCtrl(page, 0, top, gScreenWidth, gScreenHeight - top, gMenuImageSet, ListRowsPerPage(), 0,
                              true, true);
    list->rowHeight = ListRowHeight();
    list->SetFontSize(TextSize(), TextSize());
    list->SetHighlightColour(kRed565);
    // Qualifiers after the name, smaller and grey (12 pixels at the least:
    // smaller ones are hard to read on the small screens).
    const int32_t subSize = std::max(12, TextSize() * 3 / 4);
    // The qualifier font is three quarters of the base size but at least 12: 24 gives 18, while 14
    // would give 10 and is raised to 12.
    list->subFont = list->GetFont("VERA_SANS_N");
    list->SetFontSize(list->subFont, subSize, subSize);
    list->subColour = kGrey565;
    list->selectionBox = 1;
    list->closeButton->AddEventHandler("clicked", page, &OnDestroyClicked, 0);
    Watch(list, name, false);
    WatchListEvents(list, name);
    auto* view = new search::ResultView();
    // The order of these calls fixes the child numbers used in the rest of the code: the short
    // list becomes child 0 and the full list child 1. The short list is never shown here, but the
    // engine still fills it, and some pages print its rows.
    view->AddChild(search::kResultList, shortList);
    view->AddChild(search::kResultList, list);
    session->view = view;
    session->engine->AttachView(view);
    page->AddMessageHook(MSG_DESTROY, nullptr, &OnSearchPageClosed, 0);
    // From here on the hooks find the session. Assigning also ends the session of an earlier
    // search page.
    Session() = std::move(session);
    page->Show();
    list->Show();
    list->SetFocus();
    return view;
}

void OpenCitiesPage(const std::string& text) {
    const std::u16string typed = Utf8ToUtf16String(text);
    search::ResultView* view =
        OpenSearchPage("cities", text.empty() ? std::string("Cities") : "Cities: " + text);
    if (view == nullptr) return;
    search::SearchEngine* engine = Session()->engine.get();
    // As a form starts: the stored region, else the only one, else none
    // (cities of every region).
    engine->SelectStartRegion(true, false, 0);
    engine->ListCitiesMatching(typed.data(), static_cast<int>(typed.size()));
    Line("cities region=" + std::to_string(engine->region()) + " rows=" + std::to_string(view->GetRowCount(1)));
    PrintRows("cities", *view, 1, "row", engine->GetCityList());
}

void OpenRegionsPage(const std::string& text) {
    const std::u16string typed = Utf8ToUtf16String(text);
    search::ResultView* view =
        OpenSearchPage("regions", text.empty() ? std::string("Regions") : "Regions: " + text);
    if (view == nullptr) return;
    search::SearchEngine* engine = Session()->engine.get();
    // The program has no flag images: the rows go without.
    engine->BeginRegionInput(false, true, nullptr, 0, -1);
    // The input is started first with an empty text and then continued with the typed one, as a
    // form would do it. Both lists are printed afterwards, the short one with the key "short" and
    // the full one with the key "row".
    engine->ContinueRegionInput(typed.data(), static_cast<int>(typed.size()));
    Line("regions count=" + std::to_string(Session()->areas.regionCount()) +
         " rows=" + std::to_string(view->GetRowCount(1)));
    PrintRows("regions", *view, 0, "short");
    PrintRows("regions", *view, 1, "row");
}

// ---- Streets on the running card -----------------------------------------------------

// The street pages of the worker come to the page's window; this message,
// posted once the worker has gone idle, comes after the last of them.
constexpr uint32_t kStreetsListed = MSG_USER + 90;

// The worker posts all pages of a request before it goes idle: waiting for
// that on the user-interface thread puts them in the queue ahead of
// whatever a script does next, so a shot after a key shows that key's rows.
void WaitForStreetWorker(search::SearchEngine* engine) {
    // The wait ends after a minute at the latest, so a worker that never goes idle can't block the
    // user interface for good. The steady clock keeps that limit independent of changes to the
    // time of day.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (engine->IsStreetWorkerBusy() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The region of a form without a city: the stored or only one, else the
// first of the list (a card whose region stands for no country).
void ChooseStreetRegion(search::SearchEngine* engine) {
    // Two values mean that no region is in use: kNoRegion itself, and a number with the
    // kNoRegionChosen bit set. In either case the region list is built, since PickRegion(0) takes
    // its first row. Streets can't be listed without a region here.
    engine->SelectStartRegion(true, false, 0);
    const uint8_t region = engine->region();
    if (region != search::SearchEngine::kNoRegion && (region & search::SearchEngine::kNoRegionChosen) == 0) return;
    engine->ListRegions(2, nullptr, 0);
    engine->PickRegion(0);
}

std::string RegionLine(const search::SearchEngine& engine) {
    const uint8_t region = engine.region();
    // Masking with 0x7F drops the top bit, so a region stored as 0x85 is printed as 5. kNoRegion
    // has no number and is printed as a dash.
    return region == search::SearchEngine::kNoRegion ? "-" : std::to_string(region & 0x7F);
}

// The row of list child `child` whose text folds equal to the name; -1.
int FoldedRow(const search::ResultView& view, int32_t child, std::u16string_view name) {
    // Returns the first match from the top. Folded comparison ignores what the folding removes, so
    // the text shown in the row may differ from the name that was asked for.
    for (int32_t i = 0; i < view.GetRowCount(child); ++i) {
        const ListItem* row = view.Row(child, i);
        if (row != nullptr && search::CompareFolded(row->textString(), name) == 0) return i;
    }
    return -1;
}

// The city of that name as a form chooses it from its city list (with all
// of its parts); 0, or -1 when no row matches.
int ChooseCity(search::SearchEngine* engine, const search::ResultView& view, const std::u16string& name) {
    // The list is filled first, since SelectCity takes a row number of that list. The text handed
    // over is a copy of the row's own and not the name from the spec, because the two only have to
    // match when folded.
    engine->ListCitiesMatching(name.data(), static_cast<int>(name.size()));
    const int row = FoldedRow(view, 1, name);
    if (row < 0) return -1;
    const std::u16string shown = view.Row(1, row)->textString();
    if (engine->SelectCity(row, shown.data(), static_cast<int>(shown.size())) != 0) return -1;
    if (engine->CityHasParts()) engine->ShowCityParts();
    return 0;
}

// The street keyboard: the engine's street worker fills the match list as
// letters are typed (child 0 of its result view) and the full list behind
// the list button (child 1).
class ShowcaseKeyboard final : public KeyboardPage {
public:
    ShowcaseKeyboard() : KeyboardPage(nullptr, true, true) {}

    // After BuildEntryScreen: the session, its view on the two lists and
    // the worker. Without search data the keys still type.
    void StartStreets() {
        // On missing data this returns with engine_ still null. The other methods test that, so
        // the page goes on as a plain keyboard that reports its text. The buttons and message
        // hooks for streets are attached only after the engine is in place.
        auto session = std::make_unique<SearchSession>();
        std::string missing = session->Open();
        if (missing.empty() && !session->streets.isOpen()) missing = "no streets";
        if (!missing.empty()) {
            Line("keyboard error=\"" + Escaped(missing) + "\"");
            return;
        }
        search::SearchEngine* engine = session->engine.get();
        ChooseStreetRegion(engine);
        auto* view = new search::ResultView();
        // The page's own lists take the usual places: the match list under the keys is child 0 and
        // the full list child 1. Both exist only after BuildEntryScreen, so this can't run
        // earlier.
        view->AddChild(search::kResultList, matchList);
        view->AddChild(search::kResultList, resultList);
        session->view = view;
        engine->AttachView(view);
        Session() = std::move(session);
        engine_ = engine;
        AddMessageHook(search::kStreetPageMessageType, this, &ShowcaseKeyboard::OnStreetPage, 0);
        AddMessageHook(MSG_DESTROY, this, &ShowcaseKeyboard::OnClosed, 0);
        listButton->AddEventHandler("clicked", this, &ShowcaseKeyboard::OnListButton, 0);
        keyboardButton->AddEventHandler("clicked", this, &ShowcaseKeyboard::OnKeyboardButton, 0);
        // The hook for the worker's pages is in place before the worker starts, so no page can
        // reach the window without a receiver.
        engine->ListStreetsStart();
        engine->StartStreetWorker();
        Line("keyboard region=" + RegionLine(*engine) + " streets=" + (engine->CityHasStreets() ? "1" : "0"));
    }

    void OnTextChanged(bool isDelete, const char16_t* text, int32_t length) override {
        Line("keyboard layout=" + std::to_string(layoutId) + " text=\"" + Escaped(Utf8(text, length)) + "\"");
        // The text is stored before the request goes out, because OnStreetPage compares arriving
        // pages with it. child_ goes back to 0, since typing always fills the match list, even
        // after the full list was open.
        typed_.assign(text, static_cast<size_t>(std::max(length, 0)));
        if (engine_ == nullptr) return;
        child_ = 0;
        engine_->MatchStreetInput(isDelete, search::SearchEngine::kShortRows, typed_.data(),
                                  static_cast<int>(typed_.size()), windowId(), search::kStreetPageMessageType);
        // Back to nothing typed: the recent and first streets, at once.
        if (typed_.empty()) PrintStreetRows("typed");
        // Blocks until the worker has posted its pages. They are handled only after this method
        // has returned to the message loop, so the rows appear after the key's own line.
        WaitForStreetWorker(engine_);
    }
    // Follows the alphabet key of the current layout into the chooser.
    void WatchAlphabetKey() {
        // The alphabet key has no name to look up and is recognised by its icon frame, 276. A new
        // layout brings new keys, so OnRow calls this again after a choice.
        for (int i = 0; i < keyCount; ++i) {
            if (keys[i] != nullptr && keys[i]->iconFrame == 276) {
                keys[i]->AddEventHandler("clicked", this, &ShowcaseKeyboard::OnChooserOpened, 0);
            }
        }
    }

private:
    static void OnChooserOpened(void* page, const char*, void*, intptr_t) {
        // The chooser is made by the page's own reaction to the key, so it is null if that did not
        // happen. The radio button and the caption of a row get the same handler and the same
        // number, so a tap on either is reported alike.
        auto* self = static_cast<ShowcaseKeyboard*>(page);
        if (self->chooser == nullptr) return;
        for (int i = 0; i < AlphabetChooser::kRows; ++i) {
            self->chooser->radios[i]->AddEventHandler("clicked", self, &ShowcaseKeyboard::OnRow, i);
            self->chooser->captions[i]->AddEventHandler("clicked", self, &ShowcaseKeyboard::OnRow, i);
        }
    }
    static void OnRow(void* page, const char*, void*, intptr_t row) {
        auto* self = static_cast<ShowcaseKeyboard*>(page);
        Line("keyboard alphabet=" + std::to_string(row) + " layout=" + std::to_string(self->layoutId));
        self->WatchAlphabetKey();
    }

    // A page of the worker: shown only while its text is still the one
    // typed (an older request's page is dropped).
    static int32_t OnStreetPage(void* user, const WndMsg& msg, intptr_t) {
        auto* self = static_cast<ShowcaseKeyboard*>(user);
        // Taking the page out changes the message, and the one passed in is const, hence the copy.
        // The returned pointer owns the page, so one that is dropped below is freed as well.
        WndMsg delivered = msg;
        const std::unique_ptr<search::StreetPageMessage> page = search::TakeStreetPage(&delivered);
        // Pages can be late: after "B" and "Be" were typed, a page made for "B" may still arrive.
        // Its text no longer equals typed_, and showing it would put rows for the wrong text into
        // the list.
        if (!page || self->engine_ == nullptr || page->Text() != self->typed_) return 0;
        self->engine_->ShowStreetPage(self->child_, *page, self->typed_.data(), static_cast<int>(self->typed_.size()));
        self->PrintStreetRows("page pass=" + std::to_string(page->pass));
        return 0;
    }

    // The full list of the typed text, in place of the keys.
    static void OnListButton(void* page, const char*, void*, intptr_t) {
        // Works only with an engine, which holds because StartStreets attaches this handler after
        // engine_ is set. child_ becomes 1 before the request so that the arriving pages go to the
        // full list.
        auto* self = static_cast<ShowcaseKeyboard*>(page);
        self->viewMode = 1;
        self->UpdateKeyVisibility();
        self->child_ = 1;
        self->engine_->ListStreets(self->typed_.data(), static_cast<int>(self->typed_.size()), self->windowId(),
                                   search::kStreetPageMessageType);
        if (self->typed_.empty()) self->PrintStreetRows("list");
        WaitForStreetWorker(self->engine_);
    }
    static void OnKeyboardButton(void* page, const char*, void*, intptr_t) {
        // Goes back to the keys and makes the match list the target again. Nothing is searched or
        // printed, as the match list still has its rows from the last key.
        auto* self = static_cast<ShowcaseKeyboard*>(page);
        self->viewMode = 0;
        self->child_ = 0;
        self->UpdateKeyVisibility();
    }

    static int32_t OnClosed(void* user, const WndMsg& msg, intptr_t) {
        auto* self = static_cast<ShowcaseKeyboard*>(user);
        // The worker reads through the session's readers, so the list is cancelled and the worker
        // stopped before the session is dropped. Setting engine_ to null makes pages that are
        // still queued fall through OnStreetPage.
        if (self->engine_ != nullptr) {
            self->engine_->CancelStreetList();
            self->engine_->StopStreetWorker();
        }
        self->engine_ = nullptr;
        return OnSearchPageClosed(nullptr, msg, 0);
    }

    // What the list now shows: "keyboard page ... child=C rows=N", then a
    // line per row (match=I for the match list, row=I for the full list).
    void PrintStreetRows(const std::string& what) const {
        const SearchSession* s = Session().get();
        if (s == nullptr || s->view == nullptr) return;
        Line("keyboard " + what + " text=\"" + Escaped(Utf16ToUtf8String(typed_)) + "\" child=" +
             std::to_string(child_) + " rows=" + std::to_string(s->view->GetRowCount(child_)));
        PrintRows("keyboard", *s->view, child_, child_ == 0 ? "match" : "row");
    }

    // Borrowed from the session, null without search data and after closing. typed_ is the text
    // the pages must belong to, and child_ the list they go to: 0 for the matches and 1 for the
    // full list.
    search::SearchEngine* engine_ = nullptr;
    std::u16string typed_;
    int32_t child_ = 0;
};

void OpenKeyboard(int32_t country, bool abc) {
    if (abc) UseAlphabeticalKeys();
    // The order matters: the screen has to be built before the alphabet key can be found and
    // before StartStreets can use the lists and buttons, and the page is shown once all of it is
    // wired up.
    auto* page = new ShowcaseKeyboard();
    const std::u16string caption = u"Street";
    page->BuildEntryScreen(country, caption.data(), static_cast<int32_t>(caption.size()), 8);
    page->WatchAlphabetKey();
    WatchClose(page, "keyboard");
    page->StartStreets();
    page->Show();
}

// A street of the running card chosen by name as an address form chooses
// it: its city first when one is named, the streets of the text listed
// through the worker (list child 1), then the row whose text folds equal.
struct StreetChoice {
    std::string showcase;
    std::u16string street;
    std::u16string city;
    Widget* window = nullptr;  // receives the worker's pages
    // Called once the street list is complete, with the row of the wanted street in child 1 or
    // with -1 when no row matches.
    void (*chosen)(StreetChoice* choice, int row) = nullptr;
};

StreetChoice& TheStreetChoice() {
    // Static because the message hooks keep a pointer to it after the opener has returned. Each
    // opener assigns all fields anew, so only one choice can be under way at a time.
    static StreetChoice choice;
    return choice;
}

int32_t OnChoicePage(void* user, const WndMsg& msg, intptr_t) {
    auto* choice = static_cast<StreetChoice*>(user);
    WndMsg delivered = msg;
    // Takes the page out of a copy of the message, which makes this function its owner. A page for
    // another text than the wanted street is dropped.
    const std::unique_ptr<search::StreetPageMessage> page = search::TakeStreetPage(&delivered);
    SearchSession* s = Session().get();
    if (!page || s == nullptr || page->Text() != choice->street) return 0;
    s->engine->ShowStreetPage(1, *page, choice->street.data(), static_cast<int>(choice->street.size()));
    return 0;
}

int32_t OnStreetsListed(void* user, const WndMsg&, intptr_t) {
    auto* choice = static_cast<StreetChoice*>(user);
    // This message was posted after the worker had gone idle, so the street pages queued before it
    // have already been shown, and the list can be searched for the name in one go.
    SearchSession* s = Session().get();
    if (s == nullptr || choice->chosen == nullptr) return 0;
    choice->chosen(choice, FoldedRow(*s->view, 1, choice->street));
    return 0;
}

// A card without what the choice needs gets a line saying what it lacks.
void StartStreetChoice(StreetChoice* choice) {
    SearchSession* s = Session().get();
    search::SearchEngine* engine = s->engine.get();
    ChooseStreetRegion(engine);
    std::string missing;
    // The tests build on each other: the city is chosen inside the second condition, and only then
    // can the third one ask whether the chosen city has streets. An empty city name skips the
    // choice and searches the whole region. The region line is printed in each case, before a
    // possible error.
    if (!s->streets.isOpen()) {
        missing = "no streets";
    } else if (!choice->city.empty() && ChooseCity(engine, *s->view, choice->city) != 0) {
        missing = "no city " + Utf16ToUtf8String(choice->city);
    } else if (!engine->CityHasStreets()) {
        missing = "no streets in the city";
    }
    Line(choice->showcase + " region=" + RegionLine(*engine) + " city=\"" +
         Escaped(Utf16ToUtf8String(engine->cityText())) + "\"");
    if (!missing.empty()) {
        Line(choice->showcase + " error=\"" + Escaped(missing) + "\"");
        return;
    }
    // Both hooks are added before the worker starts, so that none of its pages is missed.
    choice->window->AddMessageHook(search::kStreetPageMessageType, choice, &OnChoicePage, 0);
    choice->window->AddMessageHook(kStreetsListed, choice, &OnStreetsListed, 0);
    engine->ListStreetsStart();
    engine->StartStreetWorker();
    engine->ListStreets(choice->street.data(), static_cast<int>(choice->street.size()), choice->window->windowId(),
                        search::kStreetPageMessageType);
    WaitForStreetWorker(engine);
    // Queued behind the street pages, because the wait above ended only after the worker had
    // posted them. This is how OnStreetsListed knows that the list is complete.
    WndMsg listed;
    listed.type = kStreetsListed;
    listed.windowId = choice->window->windowId();
    WmPostMessage(&listed);
}

// SelectStreet on the row, the street page closed: -1 no street, 0 one
// street, 1 street cities, 2 street parts (then listed in child 1).
int SelectChosenStreet(StreetChoice* choice, int row) {
    SearchSession* s = Session().get();
    search::SearchEngine* engine = s->engine.get();
    // The street is selected while the list still stands, because the row number refers to it.
    // Only then is the list cancelled and the worker stopped. Child 1 is used again for the
    // street's cities or parts, and it is emptied when there is nothing to choose.
    const int selected = row < 0 ? -1 : engine->SelectStreet(row);
    engine->CancelStreetList();
    engine->StopStreetWorker();
    if (selected == 1) {
        engine->ShowStreetCities();
    } else if (selected == 2) {
        engine->ShowStreetParts();
    } else {
        s->view->ClearList(1);
    }
    std::u16string street;
    engine->GetStreetText(&street);
    Line(choice->showcase + " street=\"" + Escaped(Utf16ToUtf8String(selected < 0 ? u"" : street)) +
         "\" selected=" + std::to_string(selected) + " rows=" + std::to_string(s->view->GetRowCount(1)));
    return selected;
}

void OnStreetCitiesChosen(StreetChoice* choice, int row) {
    // Prints whatever child 1 holds after the selection. For a street that doesn't split that is
    // nothing, and the line from SelectChosenStreet with selected=0 is the whole answer.
    const int selected = SelectChosenStreet(choice, row);
    if (selected < 0) Line("streetcities error=\"no street " + Escaped(Utf16ToUtf8String(choice->street)) + "\"");
    PrintRows("streetcities", *Session()->view, 1, "row");
}

// The street cities (or parts) of a street that splits, on a list page.
void OpenStreetCitiesPage(const std::string& street, const std::string& city) {
    search::ResultView* view = OpenSearchPage("streetcities", street);
    if (view == nullptr) return;
    StreetChoice& choice = TheStreetChoice();
    // The page just opened is the top page and serves as the window for the worker's messages. The
    // fields are filled before StartStreetChoice, which reads the texts and hooks the window.
    choice = StreetChoice{"streetcities", Utf8ToUtf16String(street), Utf8ToUtf16String(city), GetTopPage(),
                          &OnStreetCitiesChosen};
    StartStreetChoice(&choice);
}

// The engine as the house-number page's search, each match reported.
class ShowcaseHouseNumbers final : public HouseNumberSearch {
public:
    // The methods pass the page's calls on to the session's engine. Without a session they give
    // neutral answers: numbers count as exact, the ranges are empty and a match returns -1.
    void FindHouseNumber() override {
        if (search::SearchEngine* e = Engine()) e->FindHouseNumber();
    }
    bool AllNumbersExact() override {
        search::SearchEngine* e = Engine();
        return e == nullptr || e->AllNumbersExact();
    }
    size_t FormatNumberRanges(const char* heading, char* out, size_t size) override {
        search::SearchEngine* e = Engine();
        if (e == nullptr) {
            if (size > 0) out[0] = 0;
            return 0;
        }
        // The text is escaped first and its line breaks are replaced afterwards. The other way
        // round, the backslash of each "\n" would be doubled. The search goes on two characters
        // further each time, past the pair just inserted. Only the printed copy changes, and the
        // page gets the text as the engine wrote it.
        const size_t n = e->FormatNumberRanges(heading, out, size);
        // One line: the heading's line break as "\n".
        std::string text = Escaped(std::string_view(out, n));
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
            text.replace(at, 1, "\\n");
        }
        Line("housenumber ranges=\"" + text + "\"");
        return n;
    }
    int32_t MatchHouseNumber(const char16_t* text, int32_t length) override {
        search::SearchEngine* e = Engine();
        const int32_t result = e != nullptr ? e->MatchHouseNumber(text, length) : -1;
        std::string found;
        // Only a result of 0 has a number to fetch, so the found part stays empty for other
        // results and the line then ends after the text.
        if (result == 0) {
            LinkRef link{};
            std::u16string number;
            uint8_t side = 3;
            e->GetHouseNumberResult(&link, &number, &side);
            found = " number=\"" + Escaped(Utf16ToUtf8String(number)) + "\" side=" + std::to_string(side);
        }
        Line("housenumber result=" + std::to_string(result) + " text=\"" + Escaped(Utf8(text, length)) + "\"" +
             found);
        return result;
    }
    void FreeHouseNumbers() override {
        if (search::SearchEngine* e = Engine()) e->FreeHouseNumbers();
    }
    void AttachView(Page* page) override {
        if (search::SearchEngine* e = Engine()) e->AttachView(page);
    }
    void DetachView(Page* page) override {
        if (search::SearchEngine* e = Engine()) e->DetachView(page);
    }

private:
    // The session may go first when the program ends with the page open.
    static search::SearchEngine* Engine() { return Session() ? Session()->engine.get() : nullptr; }
};

int32_t OnHouseNumberPageClosed(void* holder, const WndMsg& msg, intptr_t) {
    // The session goes first, because its view refers to the lists that live on the holder. Then
    // the holder and its lists are destroyed. The failing path of OnHouseNumberStreetChosen calls
    // this directly, since no page exists there whose closing would do it.
    OnSearchPageClosed(nullptr, msg, 0);
    static_cast<Widget*>(holder)->Destroy();
    return 0;
}

void OnHouseNumberStreetChosen(StreetChoice* choice, int row) {
    SearchSession* s = Session().get();
    search::SearchEngine* engine = s->engine.get();
    const int selected = SelectChosenStreet(choice, row);
    int rc = selected < 0 ? -1 : 0;
    // A street that splits: its first street city or part.
    if (selected == 1 || selected == 2) {
        // The row's text is copied before the selection, and an empty list gives an empty text
        // instead of a null row. For selected == 1 the first street city is taken, for 2 the first
        // part, so the page can open without asking.
        const ListItem* first = s->view->Row(1, 0);
        const std::u16string text = first != nullptr ? first->textString() : std::u16string();
        rc = selected == 1 ? engine->SelectStreetCity(0, text.data(), static_cast<int>(text.size()))
                           : engine->SelectStreetPart(0);
        Line("housenumber part=\"" + Escaped(Utf16ToUtf8String(text)) + "\" rc=" + std::to_string(rc));
    }
    if (rc != 0) {
        Line("housenumber error=\"no street " + Escaped(Utf16ToUtf8String(choice->street)) + "\"");
        OnHouseNumberPageClosed(choice->window, WndMsg{}, 0);
        return;
    }
    // Static because the page keeps a pointer to the search and lives on after this function. The
    // object has no state of its own and finds the engine through the session on each call.
    static ShowcaseHouseNumbers numbers;
    std::u16string caption;
    // The caption is the street's text from the engine, so it shows the spelling of the card and
    // not that of the spec.
    engine->GetStreetText(&caption);
    auto* page = new SearchKeyboardPage(nullptr, &numbers, caption.data(), static_cast<int32_t>(caption.size()));
    page->AddMessageHook(MSG_DESTROY, choice->window, &OnHouseNumberPageClosed, 0);
    WatchClose(page, "housenumber");
    page->Show();
}

// The house-number page on the street of that name (in that city).
void OpenHouseNumberPage(const std::string& street, const std::string& city) {
    auto session = std::make_unique<SearchSession>();
    const std::string missing = session->Open();
    if (!missing.empty()) {
        Line("housenumber error=\"" + Escaped(missing) + "\"");
        return;
    }
    // The street lists go to a hidden holder until the page opens.
    auto* holder = new Widget(nullptr, 0, 0, 1, 1, false);
    auto* view = new search::ResultView();
    // Two lists are added although neither is shown, because the street choice works on child 1 as
    // it does on the pages with a visible list.
    for (int i = 0; i < 2; ++i) {
        view->AddChild(search::kResultList, new ListCtrl(holder, 0, 0, gScreenWidth, gScreenHeight, gMenuImageSet,
                                                         ListRowsPerPage(), 0, false, false));
    }
    session->view = view;
    session->engine->AttachView(view);
    Session() = std::move(session);
    StreetChoice& choice = TheStreetChoice();
    // The holder is the window that receives the worker's pages, because there is no page yet. It
    // is destroyed together with the session, either when the house-number page closes or when no
    // street is found.
    choice = StreetChoice{"housenumber", Utf8ToUtf16String(street), Utf8ToUtf16String(city), holder,
                          &OnHouseNumberStreetChosen};
    StartStreetChoice(&choice);
}

// ---- Points of interest on the running card ------------------------------------------

// The screens' message types of the point lists: a list worker's page of
// two best rows, and a page of address texts for the rows of a full list.
constexpr uint32_t kPointPageMessageType = 280;
constexpr uint32_t kAddressPageMessageType = 281;
// Posted once every typed prefix has gone to the name list worker: comes
// after the pages of all of them.
constexpr uint32_t kNamesTyped = MSG_USER + 91;

// The list of a point page whose rows get their address texts page by page.
struct PointList {
    // The handlers of the point pages get no user pointer, so they read from here which window,
    // list and engine source they serve. OpenPointPage fills it before a worker can post anything.
    std::string showcase;
    Widget* window = nullptr;  // receives the worker pages
    int32_t child = 0;         // the list of the result view the addresses go to
    int source = 0;            // the engine's source (0 the map's points)
    std::u16string typed;
};

PointList& ThePointList() {
    static PointList list;
    return list;
}

// An address worker posts its page and then holds until the page's
// receiver resumes it, or ends after its final message. Waiting for that
// on the user-interface thread puts each page in the queue before a
// script's next step, so a shot shows every address that will come.
void WaitForAddressPage(search::SearchEngine* engine, int source) {
    // A null worker means that no addresses are being looked up, and there is nothing to wait for.
    // Both the hold state and the quit state end the wait, since in either of them the worker's
    // page or final message is already in the queue.
    search::SearchWorker* worker = engine->nameAddressWorker(source);
    if (worker == nullptr) return;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        const int32_t state = worker->State();
        if (state == search::kWorkerHold || state == search::kWorkerQuit) return;
        if (std::chrono::steady_clock::now() >= guard) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void WaitForNameWorker(search::SearchEngine* engine, int source) {
    // Polls as the street wait does, with the same limit of one minute, so that the rows of one
    // typed prefix are in the queue before the next prefix goes out.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (engine->IsNameWorkerBusy(source) && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// One line per row of a point list: its text, distance label, address
// (the row's second text), the frame of its category icon (-1 none) and
// the highlighted letters.
void PrintPointRows(const std::string& showcase, const search::ResultView& view, int32_t child, const char* key) {
    const int32_t rows = view.GetRowCount(child);
    for (int32_t i = 0; i < rows; ++i) {
        const ListItem* row = view.Row(child, i);
        if (row == nullptr) continue;
        // The first of these words is the image set and the second the frame. A set below 0 means
        // that the row has no icon, and its frame is then not looked at.
        const int32_t icon = row->further[0] >= 0 ? row->further[1] : -1;
        Line(showcase + " " + key + "=" + std::to_string(i) + " text=\"" +
             Escaped(Utf16ToUtf8String(row->textString())) + "\" label=\"" + Escaped(row->data) +
             "\" address=\"" + Escaped(Utf16ToUtf8String(row->subText)) + "\" icon=" + std::to_string(icon) +
             " highlight=\"" + Escaped(Highlighted(*row)) + "\"");
    }
}

// An address page: each row's text under the row, then the worker goes
// on with its next page; after the final message the rows as they stand.
int32_t OnAddressPage(void*, const WndMsg& msg, intptr_t) {
    WndMsg delivered = msg;
    const search::AddressPage page = search::TakeAddressPage(&delivered);
    SearchSession* s = Session().get();
    const PointList& list = ThePointList();
    if (s == nullptr || s->view == nullptr) return 0;
    // The page says at which list row it begins: with firstRow 8, its third text goes under row
    // 10. The final message may come without rows, so the pointer is tested as part of the loop's
    // condition.
    for (int32_t i = 0; page.rows != nullptr && i < page.rowCount; ++i) {
        const std::u16string_view text = page.rows->Row(i);
        s->view->SetRowSubText(list.child, static_cast<int32_t>(page.firstRow) + i, text.data(),
                               static_cast<int32_t>(text.size()));
    }
    if (Widget* shown = s->view->Child(list.child)) shown->Invalidate();
    Line(list.showcase + " addresses first=" + std::to_string(page.firstRow) + " rows=" +
         std::to_string(page.rowCount) + " more=" + std::to_string(page.more));
    // The worker holds after each page and goes on only when resumed from here. Waiting straight
    // after that puts the next page in the queue, whose handler repeats the step, until a page
    // with more == 0 ends the chain and the finished rows are printed.
    if (page.more != 0) {
        s->engine->ResumeNameAddresses(list.source);
        WaitForAddressPage(s->engine.get(), list.source);
    } else {
        PrintPointRows(list.showcase, *s->view, list.child, "row");
    }
    return 0;
}

// Rows of two lines: the name with its icon, then the distance label and
// the address.
int32_t PointRowHeight() { return gScreenHeight == 480 ? 64 : 40; }

// A page of the point searches on an engine over the card's points: its
// shown list (two-line rows) is child `shownChild` of the result view; a
// child 0 before it is the form's short list, not shown. Null, with a
// line naming what the card lacks.
search::ResultView* OpenPointPage(const std::string& name, const std::string& title, int32_t shownChild) {
    auto session = std::make_unique<SearchSession>();
    std::string missing = session->Open();
    if (missing.empty() && !session->pointsOpen) missing = "no point data";
    if (!missing.empty()) {
        Line(name + " error=\"" + Escaped(missing) + "\"");
        return nullptr;
    }
    Page* page = ListPage(title.c_str(), name);
    const int32_t top = ListTop();
    const int32_t height = gScreenHeight - top;
    auto* view = new search::ResultView();
    // With shownChild 1 a hidden short list is added first, so that the shown list gets number 1.
    // With 0 the shown list is the only child and gets number 0. The value has to agree with the
    // child the engine call of the page fills.
    if (shownChild == 1) {
        auto* shortList = new ListCtrl(page, 0, top, gScreenWidth, 2 * PointRowHeight(), gMenuImageSet, 2, 0,
                                       false, false);
        view->AddChild(search::kResultList, shortList);
    }
    auto* list = new ListCtrl(page, 0, top, gScreenWidth, height, gMenuImageSet, (height - 10) / PointRowHeight(),
                              0, true, true);
    list->rowHeight = PointRowHeight();
    list->SetFontSize(TextSize(), TextSize());
    list->SetHighlightColour(kRed565);
    // The address line smaller and grey (12 pixels at the least).
    const int32_t subSize = std::max(12, TextSize() * 3 / 4);
    // The address line is three quarters of the base size but at least 12 pixels: 18 on the wide
    // screen and 12 on the others.
    list->SetHighlightMode(1, "VERA_SANS_N", subSize, subSize, kGrey565);
    list->selectionBox = 1;
    list->closeButton->AddEventHandler("clicked", page, &OnDestroyClicked, 0);
    Watch(list, name, false);
    WatchListEvents(list, name);
    view->AddChild(search::kResultList, list);
    session->view = view;
    session->engine->AttachView(view);
    session->engine->SelectStartRegion(true, false, 0);
    page->AddMessageHook(MSG_DESTROY, nullptr, &OnSearchPageClosed, 0);
    page->AddMessageHook(kAddressPageMessageType, nullptr, &OnAddressPage, 0);
    // Set before the page is shown and before any search starts, because OnAddressPage reads its
    // target list from here.
    ThePointList() = PointList{name, page, shownChild, 0, {}};
    Session() = std::move(session);
    page->Show();
    list->Show();
    list->SetFocus();
    return view;
}

// The default centre of the nearby list: the middle of the demo town.
constexpr double kNearbyLat = 48.0130, kNearbyLon = 8.0000;

// The points nearest the centre (up to 210 within 10 km) in one pass, the
// distance labels at once and the addresses as their pages come.
void OpenNearbyPage(const std::string& where) {
    // An empty argument stands for the default centre. A text that doesn't parse opens nothing,
    // though the check in the table has already refused it by then.
    MapPoint centre;
    if (where.empty()) {
        DegreesToMap(kNearbyLon, kNearbyLat, &centre);
    } else if (!ParseMapPoint(where, &centre)) {
        return;
    }
    search::ResultView* view = OpenPointPage("nearby", "Nearby", 0);
    if (view == nullptr) return;
    SearchSession* s = Session().get();
    search::SearchEngine* engine = s->engine.get();
    // Rounds down and not towards zero, so that points west or south of the origin fall in the
    // right tile: half a tile below 0 belongs to tile -1, while a plain cast would give 0.
    const auto tileOf = [](int32_t v) {
        return static_cast<int16_t>(std::floor(static_cast<double>(v) / kLevel0TileSize));
    };
    const search::CentreTile tile{tileOf(centre.x), tileOf(centre.y), 0};
    const int rows = engine->SearchNearby(0, s->iconSet, 210, 10, false, centre, tile, nullptr, 0,
                                          ThePointList().window->windowId(), kAddressPageMessageType);
    // The rows are printed twice: here as "listed", when the names and distances are there but the
    // addresses may still be missing, and as "row" by OnAddressPage when the last address page has
    // come.
    Line("nearby rows=" + std::to_string(rows) + " shown=" + std::to_string(view->GetRowCount(0)));
    PrintPointRows("nearby", *view, 0, "listed");
    WaitForAddressPage(engine, 0);
}

// The name list worker's two best rows for a typed prefix, in the short
// list.
int32_t OnPointNamePage(void*, const WndMsg& msg, intptr_t) {
    WndMsg delivered = msg;
    const search::ListPage page = search::TakeListPage(&delivered);
    SearchSession* s = Session().get();
    if (s == nullptr || s->view == nullptr) return 0;
    // The text is taken from the page itself, so the rows of each prefix are shown and printed in
    // turn. That differs from the street keyboard, which drops pages whose text is no longer the
    // typed one.
    const std::u16string typed(page.Text());
    s->engine->ShowNamePage(0, page, typed.data(), static_cast<int>(typed.size()));
    Line("poinames typed=\"" + Escaped(Utf16ToUtf8String(typed)) + "\" rows=" +
         std::to_string(s->view->GetRowCount(0)));
    PrintPointRows("poinames", *s->view, 0, "match");
    return 0;
}

// The search key: the full list of the text, its addresses to come.
int32_t OnPointNamesTyped(void*, const WndMsg&, intptr_t) {
    // Runs after the pages of the typed prefixes, as its message was posted last. The engine fills
    // the full list at once, and the addresses follow page by page to the same window.
    SearchSession* s = Session().get();
    PointList& list = ThePointList();
    if (s == nullptr || s->view == nullptr) return 0;
    s->engine->ListNames(0, static_cast<int>(list.typed.size()), list.typed.data(), list.window->windowId(),
                         kAddressPageMessageType);
    Line("poinames list text=\"" + Escaped(Utf16ToUtf8String(list.typed)) + "\" rows=" +
         std::to_string(s->view->GetRowCount(1)));
    PrintPointRows("poinames", *s->view, 1, "listed");
    WaitForAddressPage(s->engine.get(), 0);
    return 0;
}

// The name search of the region's points as a form runs it: the first
// two rows, the text typed letter by letter through the name list worker
// (its two best for each prefix), then the full list with its addresses.
void OpenPointNamesPage(const std::string& text) {
    search::ResultView* view = OpenPointPage("poinames", "Points: " + text, 1);
    if (view == nullptr) return;
    SearchSession* s = Session().get();
    search::SearchEngine* engine = s->engine.get();
    PointList& list = ThePointList();
    list.typed = Utf8ToUtf16String(text);
    // Starting the search gives the first rows before anything is typed, and they are printed as
    // matches. The hooks are added next, and the worker starts only then.
    const int first = engine->StartNameSearch(0, s->iconSet);
    Line("poinames region=" + RegionLine(*engine) + " first=" + std::to_string(first));
    PrintPointRows("poinames", *view, 0, "match");
    list.window->AddMessageHook(kPointPageMessageType, nullptr, &OnPointNamePage, 0);
    list.window->AddMessageHook(kNamesTyped, nullptr, &OnPointNamesTyped, 0);
    engine->StartNameWorker(0);
    // Plays the typing: for "Bad" the requests are "B", "Ba" and "Bad". Waiting after each one
    // keeps a newer request from overtaking an older one, so the output has rows for each prefix
    // and in this order.
    for (size_t n = 1; n <= list.typed.size(); ++n) {
        engine->MatchNameInput(0, 0, list.typed.data(), static_cast<int>(n), list.window->windowId(),
                               kPointPageMessageType);
        WaitForNameWorker(engine, 0);
    }
    WndMsg typed;
    typed.type = kNamesTyped;
    typed.windowId = list.window->windowId();
    WmPostMessage(&typed);
}

// The category list of the card's points with the any-category row and
// the recent choices, the text typed letter by letter (the two rows from
// the first category it begins), then every category from there.
void OpenCategoriesPage(const std::string& text) {
    const std::u16string typed = Utf8ToUtf16String(text);
    search::ResultView* view =
        OpenSearchPage("categories", text.empty() ? std::string("Categories") : "Categories: " + text);
    if (view == nullptr) return;
    SearchSession* s = Session().get();
    if (!s->pointsOpen) {
        Line("categories error=\"no point data\"");
        return;
    }
    search::SearchEngine* engine = s->engine.get();
    // Unlike the name search this one has no worker: the list is filled when the call returns, so
    // the rows can be printed at once and no hooks or waits are needed. The loop shows the short
    // list for each longer prefix, and the full list for the whole text comes last.
    engine->ListPlaces(true, true);
    Line("categories typed=\"\" rows=" + std::to_string(view->GetRowCount(0)));
    PrintRows("categories", *view, 0, "match");
    for (size_t n = 1; n <= typed.size(); ++n) {
        engine->MatchPlaceInput(false, typed.data(), static_cast<int>(n));
        Line("categories typed=\"" + Escaped(Utf16ToUtf8String(typed.substr(0, n))) +
             "\" rows=" + std::to_string(view->GetRowCount(0)));
        PrintRows("categories", *view, 0, "match");
    }
    engine->ListPlacesMatching(typed.data(), static_cast<int>(typed.size()));
    Line("categories rows=" + std::to_string(view->GetRowCount(1)));
    PrintRows("categories", *view, 1, "row");
}

// The names above: their arguments and how they open.
// ---- Button bar --------------------------------------------------------------------

struct ButtonBarShow {
    // The handlers' link to the bar. It is kept in a static of OpenButtonBarPage, and a later
    // opening points it at the new bar.
    ButtonBar* bar = nullptr;
};

void OnButtonBarSelected(void* user, const char*, void*, intptr_t) {
    auto* show = static_cast<ButtonBarShow*>(user);
    // The bar may report an index without an item, so the item is tested before its tick is
    // changed. The buttons are then updated, as changing the item alone would not show. The line
    // is printed in either case.
    const int32_t i = show->bar->selectedIndex();
    // A choice ticks its item, as the owners of a bar show a choice.
    if (ColourListItem* item = show->bar->GetItem(i)) item->ticked = item->ticked ? 0 : 1;
    show->bar->UpdateButtons();
    Line("buttonbar selected=" + std::to_string(i) + " page=" + std::to_string(show->bar->currentPage()));
}

void OnButtonBarPaged(void* user, const char* name, void*, intptr_t) {
    auto* show = static_cast<ButtonBarShow*>(user);
    Line(std::string("buttonbar ") + name + " page=" + std::to_string(show->bar->currentPage()));
}

// N items, 8 a page, under a title.
void OpenButtonBarPage(int32_t items) {
    Page* page = ListPage("Amenities", "buttonbar");
    // The scroll column's two arrow boxes need their full height: on a
    // 240-line screen the bar rises a little into the title's row.
    const int32_t arrows = 2 * (gScreenWidth == 800 ? 187 : 105) + 3;
    // The arrows need 2 * 187 + 3 = 377 lines on the wide screen and 2 * 105 + 3 = 213 on the
    // others. With 240 lines the top becomes min(30, 27) = 27, while 272 lines keep 30 and 480
    // lines keep 52.
    const int32_t top = std::min(ListTop(), gScreenHeight - arrows);
    auto* bar = new ButtonBar(page, 0, top, gScreenWidth, gScreenHeight - top, gMenuImageSet, 8, true);
    static const char* const kNames[] = {"Toilets", "Showers", "Electricity", "Drinking water", "Laundry",
                                         "Shop", "Restaurant", "Swimming pool", "Playground", "Dogs allowed",
                                         "Wi-Fi", "Disabled access", "Chemical disposal", "Gas refill",
                                         "Bicycle hire", "Beach"};
    for (int32_t i = 0; i < items; ++i) {
        // The sixteen names repeat with a number from the second round on: item 15 is "Beach",
        // item 16 is "Toilets 2" and item 32 is "Toilets 3". Each third item starts ticked,
        // beginning with the first.
        const std::string name = std::string(kNames[i % 16]) + (i >= 16 ? " " + std::to_string(i / 16 + 1) : "");
        bar->AddItem(new ColourListItem(i % 3 == 0 ? 1 : 0, -1, -1, name.c_str(), kBlack565, kBlue565, kBlack565));
    }
    static ButtonBarShow show;
    show.bar = bar;
    bar->AddEventHandler("bb_item_selected", &show, &OnButtonBarSelected, 0);
    bar->AddEventHandler("bb_scrollbar_up_clicked", &show, &OnButtonBarPaged, 0);
    bar->AddEventHandler("bb_scrollbar_dn_clicked", &show, &OnButtonBarPaged, 0);
    Watch(bar, "buttonbar", false);
    for (int32_t i = 0; i < bar->itemsPerPage(); ++i) Watch(bar->button(i), "buttonbar.button" + std::to_string(i));
    page->Show();
    bar->Show();
    bar->SetRepaint(true);
}

// One spec name with its usage text, its test and its opener. The openers do not test their
// arguments again and ignore what ParseInt returns, so check must have accepted the same parts
// before open is called.
struct KeyboardShowcase {
    const char* name;
    const char* usage;
    bool (*check)(const std::vector<std::string>& parts);
    void (*open)(const std::vector<std::string>& parts);
};

// The size test keeps the showcase's own name, which is always part 0, from being taken for the
// argument.
bool AbcLast(const std::vector<std::string>& parts) { return parts.size() > 1 && parts.back() == "abc"; }

// A street name and perhaps a city name, neither empty.
bool StreetArgs(const std::vector<std::string>& parts) {
    return (parts.size() == 2 || parts.size() == 3) && !parts[1].empty() && !parts.back().empty();
}

const KeyboardShowcase kKeyboardShowcases[] = {
    {"keyboard", "keyboard:COUNTRY[:abc]",
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         // Country numbers have up to three digits, hence the limit of 999. A third part is
         // accepted only if it is exactly "abc".
         return (p.size() == 2 || (p.size() == 3 && p[2] == "abc")) && ParseInt(p[1], &n) && n >= 0 && n <= 999;
     },
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         ParseInt(p[1], &n);
         OpenKeyboard(n, AbcLast(p));
     }},
    {"keyboard-ok", "keyboard-ok:letters|digits[:sep]",
     [](const std::vector<std::string>& p) {
         return (p.size() == 2 || (p.size() == 3 && p[2] == "sep")) && (p[1] == "letters" || p[1] == "digits");
     },
     [](const std::vector<std::string>& p) { OpenKeyboardOk(p[1] == "letters", p.size() == 3); }},
    {"name", "name[:TEXT][:abc]", [](const std::vector<std::string>& p) { return p.size() <= 3; },
     [](const std::vector<std::string>& p) {
         const bool abc = AbcLast(p);
         // Counts the parts that are text, without the name and a closing "abc". "name:Home:abc"
         // leaves one, so "Home" is used. "name:abc" leaves none, so the page opens empty with the
         // alphabetical keys and the word is not taken as the text.
         const size_t texts = p.size() - 1 - (abc ? 1 : 0);
         OpenNamePage(texts > 0 ? p[1] : std::string(), abc);
     }},
    {"unit", "unit:length|weight",
     [](const std::vector<std::string>& p) { return p.size() == 2 && (p[1] == "length" || p[1] == "weight"); },
     [](const std::vector<std::string>& p) { OpenUnitPage(p[1] == "length"); }},
    {"housenumber", "housenumber:STREET[:CITY]",
     [](const std::vector<std::string>& p) { return StreetArgs(p); },
     [](const std::vector<std::string>& p) { OpenHouseNumberPage(p[1], p.size() == 3 ? p[2] : std::string()); }},
    {"streetcities", "streetcities:STREET[:CITY]",
     [](const std::vector<std::string>& p) { return StreetArgs(p); },
     [](const std::vector<std::string>& p) { OpenStreetCitiesPage(p[1], p.size() == 3 ? p[2] : std::string()); }},
    {"keypad", "keypad", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenBuilderPage("keypad", 0); }},
    {"options", "options:N",
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         // The upper limit of 8 matches the table of text numbers in OpenBuilderPage.
         return p.size() == 2 && ParseInt(p[1], &n) && n >= 1 && n <= 8;
     },
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         ParseInt(p[1], &n);
         OpenBuilderPage("options", n);
     }},
    {"checkpage", "checkpage", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenBuilderPage("checkpage", 0); }},
    {"titled", "titled", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenBuilderPage("titled", 0); }},
    {"menu", "menu", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenMenuPage(); }},
    {"gps", "gps", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenGpsStatus(); }},
    {"gpsdetail", "gpsdetail", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenGpsDetail(); }},
    {"topmenu", "topmenu", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenTopMenu(); }},
    {"notice", "notice", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenNotice(false); }},
    {"choicenotice", "choicenotice", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { OpenNotice(true); }},
    {"cities", "cities[:TEXT]", [](const std::vector<std::string>& p) { return p.size() <= 2; },
     [](const std::vector<std::string>& p) { OpenCitiesPage(p.size() == 2 ? p[1] : std::string()); }},
    {"regions", "regions[:TEXT]", [](const std::vector<std::string>& p) { return p.size() <= 2; },
     [](const std::vector<std::string>& p) { OpenRegionsPage(p.size() == 2 ? p[1] : std::string()); }},
    {"nearby", "nearby[:LAT,LON]",
     [](const std::vector<std::string>& p) { return p.size() == 1 || (p.size() == 2 && ParseMapPoint(p[1], nullptr)); },
     [](const std::vector<std::string>& p) { OpenNearbyPage(p.size() == 2 ? p[1] : std::string()); }},
    {"poinames", "poinames:TEXT", [](const std::vector<std::string>& p) { return p.size() == 2 && !p[1].empty(); },
     [](const std::vector<std::string>& p) { OpenPointNamesPage(p[1]); }},
    {"buttonbar", "buttonbar:N",
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         return p.size() == 2 && ParseInt(p[1], &n) && n >= 0 && n <= 999;
     },
     [](const std::vector<std::string>& p) {
         int32_t n = 0;
         ParseInt(p[1], &n);
         OpenButtonBarPage(n);
     }},
    {"categories", "categories[:TEXT]", [](const std::vector<std::string>& p) { return p.size() <= 2; },
     [](const std::vector<std::string>& p) { OpenCategoriesPage(p.size() == 2 ? p[1] : std::string()); }},
    {"poi-option", "poi-option", [](const std::vector<std::string>& p) { return p.size() == 1; },
     [](const std::vector<std::string>&) { (new PoiDisplayOptionPage(nullptr))->Show(); }},
    {"onoff", "onoff:autozoom|keyboard",
     [](const std::vector<std::string>& p) { return p.size() == 2 && (p[1] == "autozoom" || p[1] == "keyboard"); },
     [](const std::vector<std::string>& p) {
         Page* page = p[1] == "autozoom" ? static_cast<Page*>(new AutoZoomPage(nullptr))
                                         : static_cast<Page*>(new KeyboardLayoutPage(nullptr));
         page->Show();
     }},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// name that isn't there. Names are compared exactly, including upper and lower case.
const KeyboardShowcase* FindKeyboardShowcase(const std::string& name) {
    for (const KeyboardShowcase& s : kKeyboardShowcases) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

}  // namespace

// The text for the command's help, one entry per spec. It is written by hand and not built from
// the table, so a new showcase needs an entry here as well as in its check and its opener.
const char* ShowcaseHelp() {
    return "  msgbox:TEXT[:STYLE[:TIMEOUT_MS[:WIDTH]]]  a message box (style 1, no time-out, width\n"
           "                     212); TEXT a message text number or a text without ':'\n"
           "  choice:0x4000|0x8000|0xC000               a choice box\n"
           "  page[:close]       the controls of the toolkit on one page\n"
           "  stack:N            N pages opened one from the other\n"
           "  skin:STYLE         a page painting skin frame STYLE\n"
           "  list               the card's road names in a framed list\n"
           "  list:N             rows \"Row 1\" to \"Row N\" in a framed list\n"
           "  checklist          a check list (a tap toggles the tick)\n"
           "  richlist           stops with distances and durations\n"
           "  labels             info and two-line labels, entry field, progress and level bars\n"
           "  keyboard:COUNTRY[:abc]  the street keyboard of an ISO 3166-1 numeric country:\n"
           "                     the card's streets matching the typed letters\n"
           "  keyboard-ok:letters|digits[:sep]  the entry field with an OK key\n"
           "  name[:TEXT][:abc]  the name page\n"
           "  unit:length|weight the unit pad\n"
           "  housenumber:STREET[:CITY]  the house-number page of the card's street (its\n"
           "                     first street city or part when it splits)\n"
           "  streetcities:STREET[:CITY]  the street cities or parts of a street that splits\n"
           "  keypad, options:N, checkpage, titled  the list-page builders\n"
           "  menu, topmenu      a pop-up menu; the main menu's tab bar and grids\n"
           "  notice, choicenotice  the start-up notice, and the one with the vehicle choice\n"
           "  gps, gpsdetail     the GPS status and detail pages on the program's receiver\n"
           "                     (with --gps-log: the replayed fixes), their lines printed\n"
           "  browse:MODE[:LAT,LON[:SCALE]]  the browse map in mode 0 to 4, 4 drawing an\n"
           "                     own route (default the\n"
           "                     map's default position at 1:10000)\n"
           "  pointview:LAT,LON[:SCALE]  the map point view\n"
           "  linkset:LAT,LON:LAT,LON    the car route between the points as a preview\n"
           "  cities[:TEXT]      the cities matching TEXT in the start region (all regions\n"
           "                     on a card of several), without TEXT the recent and first\n"
           "                     cities: qualifiers after the names, typed letters marked\n"
           "  regions[:TEXT]     the region input: the regions from the first matching TEXT\n"
           "  nearby[:LAT,LON]   the card's points nearest the position (default the demo\n"
           "                     town's middle): icons, distance labels, addresses by page\n"
           "  poinames:TEXT      the point name search: the two best rows per typed letter,\n"
           "                     then the full list with its addresses\n"
           "  categories[:TEXT]  the point categories, recent ones first, TEXT typed\n"
           "  buttonbar:N        a button bar of N items (0 to 999), 8 a page; a choice\n"
           "                     ticks its item\n"
           "  poi-option         the map symbols' on/off page of the POI display menu\n"
           "  onoff:autozoom|keyboard  the one-question pages of automatic zoom and of the\n"
           "                     keyboard layout\n";
}

// Tests a spec without opening anything, so it can run before there is a screen or a map. On
// false, error says what the spec should look like. Whether the card has the named city or street
// is not known here and is reported by the page when it opens.
bool CheckShowcase(const std::string& spec, std::string* error) {
    const std::vector<std::string> parts = SplitArgs(spec);
    const std::string& name = parts[0];
    int32_t n = 0;
    if (name == "msgbox") {
        // The parsed arguments are thrown away, as only the verdict counts here. OpenShowcase
        // parses the spec a second time.
        MsgBoxArgs args;
        return ParseMsgBox(parts, &args, error);
    }
    if (name == "choice") {
        // Read as hexadecimal, with or without the 0x. Only these three values are let through, so
        // the cast to 16 bits in OpenShowcase loses nothing.
        if (parts.size() == 2 && ParseInt(parts[1], &n, 16) && (n == 0x4000 || n == 0x8000 || n == 0xC000)) {
            return true;
        }
        *error = "choice:0x4000|0x8000|0xC000";
        return false;
    }
    if (name == "page") {
        if (parts.size() == 1 || (parts.size() == 2 && parts[1] == "close")) return true;
        *error = "page[:close]";
        return false;
    }
    if (name == "stack") {
        if (parts.size() == 2 && ParseInt(parts[1], &n) && n >= 1 && n <= 50) return true;
        *error = "stack:N with N from 1 to 50";
        return false;
    }
    if (name == "skin") {
        if (parts.size() == 2 && ParseInt(parts[1], &n)) return true;
        *error = "skin:STYLE";
        return false;
    }
    if (name == "list") {
        if (parts.size() == 1 || (parts.size() == 2 && ParseInt(parts[1], &n) && n >= 0 && n <= 1000000)) {
            return true;
        }
        *error = "list[:N] with N from 0 to 1000000";
        return false;
    }
    if (name == "checklist" || name == "richlist" || name == "labels") {
        if (parts.size() == 1) return true;
        *error = name + " takes no arguments";
        return false;
    }
    if (name == "browse" || name == "pointview" || name == "linkset") return CheckBrowse(parts, error);
    // Names that have no branch of their own above are looked up in the table, and its usage text
    // doubles as the error message.
    if (const KeyboardShowcase* k = FindKeyboardShowcase(name)) {
        if (k->check(parts)) return true;
        *error = k->usage;
        return false;
    }
    *error = "unknown showcase '" + name + "'";
    return false;
}

// Stores the spec as it is. It should have passed CheckShowcase first, because OpenShowcase prints
// no error for a spec it doesn't know and simply opens nothing.
void SetShowcase(const std::string& name) { gShowcase = name; }

bool ShowcaseSet() { return !gShowcase.empty(); }

// Picks the opener by the first part of the spec. The simple specs parse their numbers without
// looking at the result and so count on CheckShowcase, while the message box, map and table specs
// are tested here once more.
void OpenShowcase() {
    if (gShowcase.empty()) return;
    // The texts of the card: the first language unless one is chosen.
    if (pgTextTable == nullptr) SetUiLanguage(0);
    const std::vector<std::string> parts = SplitArgs(gShowcase);
    const std::string& name = parts[0];
    int32_t n = 0;
    if (name == "msgbox") {
        MsgBoxArgs args;
        std::string error;
        if (!ParseMsgBox(parts, &args, &error)) return;
        MessageBoxPage* box = nullptr;
        // With a text number the library function makes and shows the box itself, so the box has
        // to be fetched from the top of the page stack. With a plain text the box is made here,
        // and its hook is given the box as the extra value because OnBoxClosed reads the result
        // from it.
        if (args.textId >= 0) {
            ShowMessageBoxEx(args.textId, args.style, args.timeout, args.width, MSG_DESTROY, nullptr,
                             &OnBoxClosed);
            box = static_cast<MessageBoxPage*>(GetTopPage());
        } else {
            box = new MessageBoxPage(args.text.c_str(), args.style, args.timeout, args.width);
            box->Show();
            box->AddMessageHook(MSG_DESTROY, nullptr, &OnBoxClosed, reinterpret_cast<intptr_t>(box));
        }
        // A box has two button slots, and the style decides which are filled, so an empty slot is
        // skipped and not announced.
        for (int i = 0; i < 2; ++i) {
            if (box->buttons[i] != nullptr) Watch(box->buttons[i], "button" + std::to_string(i));
        }
    } else if (name == "choice") {
        ParseInt(parts[1], &n, 16);
        auto* page = new ChoiceBoxPage(static_cast<uint16_t>(n));
        // The children of a choice box are its answers and are announced by position, so answer0
        // is the first child whatever value it stands for.
        for (int32_t i = 0; i < page->childCount(); ++i) {
            Watch(page->child(i), "answer" + std::to_string(i));
        }
        page->Show();
        page->AddMessageHook(MSG_DESTROY, nullptr, &OnChoiceClosed, reinterpret_cast<intptr_t>(page));
    } else if (name == "page") {
        OpenWidgetPage(parts.size() == 2);
    } else if (name == "stack") {
        ParseInt(parts[1], &n);
        // The pages open from 1 to N, so page N ends up on top and is the first one a close button
        // can reach.
        for (int32_t i = 1; i <= n; ++i) OpenStackPage(i, n);
    } else if (name == "skin") {
        ParseInt(parts[1], &n);
        auto* page = new SkinPage(false, n);
        WatchClose(page, "skin");
        page->Show();
    } else if (name == "list") {
        if (parts.size() == 2) ParseInt(parts[1], &n);
        // Without a number -1 is passed, which OpenListPage takes as the request for the card's
        // road names. That keeps "list:0", an empty list, distinct from "list".
        OpenListPage(parts.size() == 2 ? n : -1);
    } else if (name == "checklist") {
        OpenCheckListPage();
    } else if (name == "richlist") {
        OpenRichListPage();
    } else if (name == "labels") {
        OpenLabelsPage();
    } else if (name == "browse" || name == "pointview" || name == "linkset") {
        std::string error;
        if (CheckBrowse(parts, &error)) OpenBrowse(parts);
    } else if (const KeyboardShowcase* k = FindKeyboardShowcase(name)) {
        if (k->check(parts)) k->open(parts);
    }
}

}  // namespace nav::app
