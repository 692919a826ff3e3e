/*
 * Carries out script steps on the user interface: a step is posted as a message to one attached
 * window, and the hook for its type describes the top page, taps a control, types a text or writes
 * a route to a file. Targets and texts wait in queues under one mutex, matched to their messages
 * by order, so a queue and its messages must stay equal in number. A press reads the window tree
 * and the widget registry, works out a screen point, checks that a tap there arrives, and posts
 * pen events. Typing sends one key per message. AttachScriptSteps has to run first, since posting
 * fails while no window is attached.
 */
#include "script_steps.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

#include "app_objects.h"
#include "drive_session.h"
#include "open_step.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_geojson.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/destination/amenity_pages.h"
#include "nav/screens/destination/button_bar.h"
#include "nav/screens/destination/guide_detail_pages.h"
#include "nav/screens/destination/info_text_view.h"
#include "nav/screens/destination/poi_categories_page.h"
#include "nav/screens/route/itinerary_page.h"
#include "nav/screens/route/route_demo_page.h"
#include "nav/screens/route/route_guide_page.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/list_box.h"
#include "nav/ui/list_page.h"
#include "nav/ui/page.h"
#include "nav/ui/popup_menu.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/top_menu.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::app {

// Keeps a printed value on one line and free of bare quotes: a line break becomes a backslash and
// n, a carriage return is dropped, and a quote or backslash gets a backslash before it. A caption
// of two lines, Start and Route, prints as "Start\nRoute".
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') continue;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {
// Named apart: the unity build shares one anonymous namespace per batch.
namespace steps {

// The window that receives the steps; 0 means none is attached. Atomic because the posting threads
// read it while the user-interface thread may set it.
std::atomic<uint16_t> gStepWindow{0};

// The targets and texts of the posted steps, taken in the order their
// messages arrive.
std::mutex gPendingMutex;
std::deque<std::string> gPendingPress;
std::deque<std::string> gPendingType;
// The output file, with true for the alternative route and false for the current one.
std::deque<std::pair<std::string, bool>> gPendingRoute;

// The `type` step in progress (user-interface thread).
struct TypeProgress {
    std::string text;
    size_t next = 0;  // byte offset of the next character
    // Keys tapped so far, one per character and not per byte; printed as keys= when the step ends.
    int keys = 0;
    // Typed into a PIN keypad: the output shows a star for each character,
    // as the keypad's field does, never the digits.
    bool masked = false;
};
// Empty while no text is being typed, and TypeNext then does nothing.
std::optional<TypeProgress> gTyping;

// Checks the manager and the window and posts under one hold of the objects' lock, so that the
// check still stands when the message goes out. False means nothing was posted, and a caller that
// queued a target or text has to take it back.
bool PostStep(uint32_t type, uint32_t param1) {
    std::lock_guard lk(UiObjectsMutex());
    const uint16_t window = gStepWindow.load();
    if (pgWndMgr == nullptr || window == 0) return false;
    WndMsg msg;
    msg.type = type;
    msg.windowId = window;
    msg.param1 = param1;
    return WmPostMessage(&msg) != 0;
}

// The demangled type name without its namespaces: nav::ListBox gives ListBox. When demangling
// fails, the raw type name goes through the same cut. The demangler allocates its result with
// malloc, hence the free, which also accepts null.
std::string ClassNameOf(const Widget& w) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name != nullptr ? name : typeid(w).name();
    std::free(name);
    const size_t colon = out.rfind("::");
    return colon == std::string::npos ? out : out.substr(colon + 2);
}

// Blanks and line breaks as single spaces, none at either end: a caption
// wrapped onto two lines matches its text.
std::string Normalized(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            // A blank is noted once there is output before it and written when another character
            // follows. Leading and trailing blanks thus vanish and a run becomes one space: "  Go
            // \n home " gives "Go home".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Drops blanks altogether, for comparing captions that were broken inside a word: "Motor\nway" and
// "Motorway" both give "Motorway". Normalized would leave a space in the first, so FindPressPoint
// uses this as its second try.
std::string Squeezed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
    }
    return out;
}

// The manager of the user-interface thread's windows (the flat API's).
WndMgr* UiManager() { return pgWndMgrApi.load(); }

// The window tree as the pen sees it.
bool Hits(const WindowNode& n, int32_t x, int32_t y) {
    // The right and bottom edges are outside: a window at x 10 with width 20 is hit from 10 to 29,
    // not at 30. A window without width or height is not hit at all.
    return x >= n.absX && y >= n.absY && x < n.absX + n.visible.width && y < n.absY + n.visible.height;
}

// Walks down from the root and takes at each level the last shown child that contains the point,
// as later siblings lie on top. It answers the deepest window found, or null when the point is
// outside the root. Once a child is chosen, its lower siblings are not looked at again.
const WindowNode* HitNode(int32_t x, int32_t y) {
    WndMgr* mgr = UiManager();
    const WindowNode* current = mgr != nullptr ? mgr->FindForDrawing(kRootWindowId) : nullptr;
    if (current == nullptr || !Hits(*current, x, y)) return nullptr;
    for (;;) {
        const WindowNode* next = nullptr;
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) {
            if ((*it)->shown && Hits(**it, x, y)) {
                next = it->get();
                break;
            }
        }
        if (next == nullptr) return current;
        current = next;
    }
}

// A tap at the point reaches the window (or one of its children).
bool Reaches(const WindowNode* node, int32_t x, int32_t y) {
    // Climbs from the deepest window hit towards the root, so a tap on a child counts for its
    // parent too. A window that covers the node from another branch makes the answer false.
    for (const WindowNode* n = HitNode(x, y); n != nullptr; n = n->parent) {
        if (n == node) return true;
    }
    return false;
}

// A widget with its window node, both borrowed from the registry and the window tree. The steps
// collect them afresh for each message and do not keep them, as pages and their windows may go in
// between.
struct Shown {
    Widget* widget = nullptr;
    const WindowNode* node = nullptr;
};

// A hidden window takes its whole subtree out of the list. A shown window without a registered
// widget is left out itself, but its children are still visited.
void CollectShown(const WindowNode* node, std::vector<Shown>* out) {
    for (const auto& child : node->children) {
        if (!child->shown) continue;
        Widget* w = pgWidgetRegistry != nullptr ? pgWidgetRegistry->FindByWindow(child->id) : nullptr;
        if (w != nullptr) out->push_back({w, child.get()});
        CollectShown(child.get(), out);
    }
}

// The top page, or the screen when no page is open.
Widget* TopWidget() {
    // An open page wins. Otherwise the root's children are tried from the top down, passing over
    // hidden windows and those without a widget.
    if (Page* page = GetTopPage()) return page;
    WndMgr* mgr = UiManager();
    const WindowNode* root = mgr != nullptr ? mgr->FindForDrawing(kRootWindowId) : nullptr;
    if (root == nullptr || pgWidgetRegistry == nullptr) return nullptr;
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
        if (!(*it)->shown) continue;
        if (Widget* w = pgWidgetRegistry->FindByWindow((*it)->id)) return w;
    }
    return nullptr;
}

// The top page (first) and its shown controls, then what lies over it
// (windows of the root above the page's), in tree order, children after
// parents.
std::vector<Shown> ShownControls() {
    std::vector<Shown> out;
    Widget* top = TopWidget();
    WndMgr* mgr = UiManager();
    if (top == nullptr || mgr == nullptr) return out;
    const WindowNode* node = mgr->FindForDrawing(top->windowId());
    const WindowNode* root = mgr->FindForDrawing(kRootWindowId);
    if (node == nullptr || root == nullptr) return out;
    // The page or screen itself comes first. DescribeTopPage skips this entry and the ctl: target
    // adds one to its number for the same reason, so the position must not change.
    out.push_back({top, node});
    const WindowNode* branch = node;
    while (branch->parent != nullptr && branch->parent != root) branch = branch->parent;
    // Set on reaching the root's child that holds the page, which leaves out whatever lies below
    // it. Within that branch the page's own subtree is collected; the root children after it are
    // taken whole, so a pop-up over the page is found as well.
    bool from = false;
    for (const auto& child : root->children) {
        if (child.get() == branch) from = true;
        if (!from || !child->shown) continue;
        if (child.get() == branch) {
            CollectShown(node, &out);
            continue;
        }
        if (Widget* w = pgWidgetRegistry != nullptr ? pgWidgetRegistry->FindByWindow(child->id) : nullptr) {
            out.push_back({w, child.get()});
        }
        CollectShown(child.get(), &out);
    }
    return out;
}

// Reads the caption of the three kinds of control that have one here. Another class gives an empty
// text, which keeps it out of caption matching in Candidates.
std::string CaptionOf(const Widget* w) {
    if (const auto* b = dynamic_cast<const PushButton*>(w)) return Utf16ToUtf8String(b->text());
    if (const auto* t = dynamic_cast<const StaticText*>(w)) return Utf16ToUtf8String(t->text());
    if (const auto* e = dynamic_cast<const TextEntry*>(w)) {
        return Utf16ToUtf8String(std::u16string_view(e->GetText(), static_cast<size_t>(e->GetLength())));
    }
    return {};
}

bool SelectedOf(const Widget* w) {
    if (const auto* b = dynamic_cast<const ImageButton*>(w)) return b->selected;
    if (const auto* b = dynamic_cast<const TextButton*>(w)) return b->selected;
    return false;
}

// Joins at most two caption lines with a line break. Normalized later turns that break into a
// space, so an item with the lines My and places matches "My places".
std::string GridItemText(const IconGridItem& item) {
    std::string out;
    for (int32_t i = 0; i < item.lineCount && i < 2; ++i) {
        if (!out.empty()) out += '\n';
        out += item.lines[i];
    }
    return out;
}

std::string TabText(const TopMenuTabBar& bar, int32_t tab) {
    std::string out = bar.line(tab, 0);
    if (!bar.line(tab, 1).empty()) out += "\n" + bar.line(tab, 1);
    return out;
}

// The middle of a list row's band, left of the scroll column; the row
// need not be on show.
void RowPoint(const ListBox& list, const WindowNode& n, int32_t row, int32_t* x, int32_t* y) {
    // Rows are counted from the first visible one. With no header or margin, rows 40 high and
    // firstVisible 3, row 5 has its middle at 40 * 2 + 20 = 100 below the window's top. The lower
    // limit on the width keeps x inside the window when margin and scroll column use it up.
    const int32_t width = n.visible.width - list.rightMargin - list.scrollColumnWidth;
    *x = n.absX + std::max(width, 1) / 2;
    *y = n.absY + list.headerHeight + list.topMargin + list.rowHeight * (row - list.firstVisible) + list.rowHeight / 2;
}

// A row counts as shown when it fits whole. In a window 100 high with rows of 40, three rows per
// page and no header or margin, row 1 ends at 80 and is shown, while row 2 would end at 120 and is
// not. A page size of 0 counts as 1.
bool RowShown(const ListBox& list, const WindowNode& n, int32_t row) {
    if (row < 0 || row >= list.GetCount() || list.rowHeight <= 0 || row < list.firstVisible) return false;
    if (row - list.firstVisible >= std::max(list.rowsPerPage, 1)) return false;
    const int32_t bottom = list.headerHeight + list.topMargin + list.rowHeight * (row - list.firstVisible + 1);
    return bottom <= n.visible.height;
}

// Scrolls the row onto the list's page without selecting it: the tap
// selects it as the user's would.
void ScrollRowIn(ListBox& list, const WindowNode& n, int32_t row) {
    if (RowShown(list, n, row)) return;
    const int32_t page = std::max(list.rowsPerPage, 1);
    // Moves the list as little as needed: a row above the page becomes its first, a row below
    // becomes its last. With 5 rows per page, row 12 below the page gives firstVisible 12 - 5 + 1
    // = 8.
    list.firstVisible = row < list.firstVisible ? row : std::max(row - page + 1, 0);
    list.Invalidate();
}

// One thing a `press` can tap.
struct Candidate {
    // The kind records which class the widget was found to be. PointOf casts by it without a
    // further check, so a new kind needs its test in Candidates and its case in PointOf together.
    enum Kind { kControl, kTab, kGridItem, kPopupItem, kRow } kind = kControl;
    Shown shown;
    int32_t page = 0;   // grid page
    int32_t index = 0;  // tab, item or row
    std::string text;
};

// Lists what a press can match by caption or number, in the order of ShownControls, so the page's
// controls come before those of a window over it. The first class test that fits decides how a
// widget is split up. Disabled tab bars, grids and buttons are left out.
std::vector<Candidate> Candidates(const std::vector<Shown>& controls) {
    std::vector<Candidate> out;
    for (const Shown& s : controls) {
        Widget* w = s.widget;
        if (auto* bar = dynamic_cast<TopMenuTabBar*>(w)) {
            if (!w->enabled()) continue;
            for (int32_t t = 0; t < TopMenuTabBar::kTabs; ++t) {
                out.push_back({Candidate::kTab, s, 0, t, TabText(*bar, t)});
            }
        } else if (auto* grid = dynamic_cast<IconGrid*>(w)) {
            if (!w->enabled()) continue;
            // The items of all pages are offered, not just those of the current page; PointOf
            // turns to the right page when one is chosen. An item with a state other than 0 is
            // passed over, as DescribeTopPage reports it with enabled=0.
            for (int32_t p = 0; p < grid->pageCount(); ++p) {
                for (int32_t i = 0; i < grid->itemCount(p); ++i) {
                    if (grid->item(p, i).state != 0) continue;
                    out.push_back({Candidate::kGridItem, s, p, i, GridItemText(grid->item(p, i))});
                }
            }
        } else if (auto* popup = dynamic_cast<PopupMenu*>(w)) {
            for (int32_t i = 0; i < popup->count(); ++i) {
                const PopupMenuItem* item = popup->item(i);
                // Disabled or textless entries are left out, but the index stays the menu's own:
                // with entry 1 disabled, item:2 still means the third entry and item:1 finds
                // nothing.
                if (item == nullptr || item->enabled == 0 || !item->text) continue;
                out.push_back({Candidate::kPopupItem, s, 0, i, Utf16ToUtf8String(*item->text)});
            }
        } else if (auto* list = dynamic_cast<ListBox*>(w)) {
            for (int32_t i = 0; i < list->GetCount(); ++i) {
                const TextItem* row = list->GetItem(i);
                if (row != nullptr) out.push_back({Candidate::kRow, s, 0, i, Utf16ToUtf8String(row->textString())});
            }
        } else if (w->enabled()) {
            const std::string caption = CaptionOf(w);
            // Static texts and entry fields have captions too, but a press looks for something to
            // push, so only push buttons count.
            if (!caption.empty() && dynamic_cast<PushButton*>(w) != nullptr) {
                out.push_back({Candidate::kControl, s, 0, 0, caption});
            }
        }
    }
    return out;
}

// Brings the candidate into view and answers its point on the screen.
void PointOf(const Candidate& c, int32_t* x, int32_t* y) {
    const WindowNode& n = *c.shown.node;
    // The answer is in screen coordinates: the window's absolute corner plus a place inside it.
    // Two cases also change the display, since a grid may turn its page and a list may scroll, and
    // that stays so even when the point then proves covered.
    switch (c.kind) {
        case Candidate::kControl:
            *x = n.absX + n.visible.width / 2;
            *y = n.absY + n.visible.height / 2;
            return;
        case Candidate::kTab: {
            const WndRect& r = static_cast<TopMenuTabBar*>(c.shown.widget)->hitRect(c.index);
            *x = n.absX + r.x + r.width / 2;
            *y = n.absY + r.y + r.height / 2;
            return;
        }
        case Candidate::kGridItem: {
            auto* grid = static_cast<IconGrid*>(c.shown.widget);
            // The page turns as its arrow would turn it.
            for (int32_t guard = 0; grid->currentPage != c.page && guard < grid->pageCount(); ++guard) {
                // The guard allows at most one turn per page, so a grid that does not get to the
                // wanted page cannot hold the thread here.
                grid->NextPage();
            }
            const IconGridItem& item = grid->item(c.page, c.index);
            *x = n.absX + item.x + item.w / 2;
            *y = n.absY + item.y + item.h / 2;
            return;
        }
        case Candidate::kPopupItem: {
            auto* popup = static_cast<PopupMenu*>(c.shown.widget);
            *x = n.absX + popup->originX() + popup->boxWidth() / 2;
            *y = n.absY + popup->originY() + popup->itemHeight * c.index + popup->itemHeight / 2;
            return;
        }
        case Candidate::kRow: {
            auto* list = static_cast<ListBox*>(c.shown.widget);
            // Scrolling has to come before RowPoint, which counts the row's height on the screen
            // from the firstVisible that scrolling sets.
            ScrollRowIn(*list, n, c.index);
            RowPoint(*list, n, c.index, x, y);
            return;
        }
    }
}

// The first candidate the test accepts that a tap can reach.
template <typename Accept>
bool PressFirst(const std::vector<Candidate>& candidates, Accept accept, int32_t* x, int32_t* y) {
    // When two controls share a caption, one that is covered is passed over for the next that a
    // tap can reach. The point must be worked out before the reach test, so x and y hold the last
    // one tried even when the answer is false.
    for (const Candidate& c : candidates) {
        if (!accept(c)) continue;
        PointOf(c, x, y);
        if (Reaches(c.shown.node, *x, *y)) return true;
    }
    return false;
}

// Takes digits alone, so a sign or a blank is refused. Six digits at most keep the value to
// 999999, well inside 32 bits. On failure the output is left as it was.
bool ParseIndex(std::string_view text, int32_t* out) {
    if (text.empty() || text.size() > 6) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// The point of a map on show; the top-most map that shows it.
// Why the last map point was not found, for the run's output.
std::string gMapPointWhy;

// Goes through the maps from the top down and answers the first that shows the place. A map
// without a usable frame, or with the place outside it, is passed over with its reason noted; the
// last reason noted is the one OnPressStep prints.
bool MapPointOnShow(const std::vector<Shown>& controls, double lat, double lon, int32_t* x, int32_t* y) {
    MapPoint point;
    // The conversion takes longitude first, the reverse of this method's own parameters.
    DegreesToMap(lon, lat, &point);
    // Stays as the reason when no map view with a renderer is among the controls.
    gMapPointWhy = "no-map";
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        auto* view = dynamic_cast<MapView*>(it->widget);
        if (view == nullptr || view->renderer() == nullptr) continue;
        const RenderedFrame* frame = view->renderer()->GetFrontFrame();
        if (frame == nullptr || frame->valid == 0) {
            gMapPointWhy = "no-frame view=" + ClassNameOf(*view);
            continue;
        }
        // Another view's frame on a shared renderer: not where this view's
        // points are.
        if (frame->window != 0 && frame->window != view->windowId()) {
            gMapPointWhy = "other-frame view=" + ClassNameOf(*view) + " window=" + std::to_string(view->windowId()) +
                           " frame=" + std::to_string(frame->window);
            continue;
        }
        PixelPoint p;
        const WindowNode& n = *it->node;
        if (frame->transform.MapToScreen(point, p) == 0) {
            gMapPointWhy = "off-frame view=" + ClassNameOf(*view);
            continue;
        }
        // Lying on the frame is not enough: the place is moved from frame to view coordinates and
        // must then fall inside the visible part of the window, since the two need not cover the
        // same area.
        const PixelPoint w = view->FrameToScreen(p);
        if (w.x < 0 || w.y < 0 || w.x >= n.visible.width || w.y >= n.visible.height) {
            gMapPointWhy = "off-view view=" + ClassNameOf(*view) + " x=" + std::to_string(w.x) +
                           " y=" + std::to_string(w.y) + " scale=" + std::to_string(frame->scale);
            continue;
        }
        *x = n.absX + w.x;
        *y = n.absY + w.y;
        // A control over the map takes the tap instead: not the map's point.
        if (HitNode(*x, *y) == &n) return true;
        // Unlike the misses above, this ends the search: the place is on this map, and a map
        // further down would be covered here as well.
        gMapPointWhy = "covered view=" + ClassNameOf(*view);
        return false;
    }
    return false;
}

Shown FindShown(const std::vector<Shown>& controls, const Widget* w) {
    // A widget that is hidden, gone or null is not in the list and gives an empty entry, which
    // CentreOf and the callers recognise by its null node.
    for (const Shown& s : controls) {
        if (s.widget == w) return s;
    }
    return {};
}

bool CentreOf(const Shown& s, int32_t* x, int32_t* y) {
    // The node is tested first because an empty entry has no widget to ask either. False also
    // covers a control that is disabled or has another window over its centre.
    if (s.node == nullptr || !s.widget->enabled()) return false;
    *x = s.node->absX + s.node->visible.width / 2;
    *y = s.node->absY + s.node->visible.height / 2;
    return Reaches(s.node, *x, *y);
}

// The keyboard's OK key: the entry pages' own, else a key captioned "OK".
bool OkPoint(const std::vector<Shown>& controls, int32_t* x, int32_t* y) {
    Widget* top = TopWidget();
    const Widget* own = nullptr;
    if (auto* p = dynamic_cast<TextKeyboardPage*>(top)) own = p->okButton;
    if (auto* p = dynamic_cast<ListPage*>(top)) own = p->mainButton;
    // The page's own key goes first since its caption need not be "OK". If it is missing, disabled
    // or covered, the search by caption below still runs.
    if (own != nullptr && CentreOf(FindShown(controls, own), x, y)) return true;
    for (const Shown& s : controls) {
        if (dynamic_cast<PushButton*>(s.widget) != nullptr && CaptionOf(s.widget) == "OK" && CentreOf(s, x, y)) {
            return true;
        }
    }
    return false;
}

// The keyboard page's switch between its keys and its full list.
bool ListSwitchPoint(const std::vector<Shown>& controls, int32_t* x, int32_t* y) {
    auto* page = dynamic_cast<KeyboardPage*>(TopWidget());
    if (page == nullptr) return false;
    // Whichever of the two buttons can be tapped is the one that switches now, so the same target
    // goes to the list and back again.
    for (const Widget* w : {static_cast<Widget*>(page->listButton), static_cast<Widget*>(page->keyboardButton)}) {
        if (w != nullptr && CentreOf(FindShown(controls, w), x, y)) return true;
    }
    return false;
}

// Simple case folding of the alphabets the keyboards show.
char32_t Upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    // The accented Latin letters, each 32 above its capital: 0xE9 becomes 0xC9. 0xF7 is the
    // division sign in the middle of the range and has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    // The Greek letters. The final sigma, 0x3C2, is left alone because 32 below it there is no
    // letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // The second Cyrillic block lies 80 above its capitals, not 32: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed line by line so that whoever reads the output through a pipe sees each answer as
    // soon as the step gives it.
    std::fflush(stdout);
}

void Tap(int32_t x, int32_t y) {
    WndMgr* mgr = UiManager();
    if (mgr == nullptr) return;
    // Pen down and pen up at the same point. Both are posted, so the control has not yet reacted
    // when this returns.
    mgr->PostPen(1, 0, 0, x, y);
    mgr->PostPen(0, 0, 0, x, y);
}

std::string TypedText(const TypeProgress& t, std::string_view text) {
    if (!t.masked) return Quoted(text);
    size_t chars = 0;
    // Counts characters and not bytes by leaving out UTF-8 continuation bytes, whose top two bits
    // are 10. A letter stored in two bytes gives one star.
    for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return Quoted(std::string(chars, '*'));
}

void EndTyping(const std::string& line) {
    PrintLine(line);
    // References into gTyping, such as the one TypeNext holds, end here; its callers return
    // straight after this call.
    gTyping.reset();
}

// Presses the next character's key, or ends the step with its line.
void TypeNext() {
    // Handles one character per message: decode it, find its key, tap it, then post the message
    // for the next. A text that is used up, a character without a key or a refused post ends the
    // step with its one result line.
    if (!gTyping) return;
    TypeProgress& t = *gTyping;
    if (t.next >= t.text.size()) {
        EndTyping("type " + TypedText(t, t.text) + " keys=" + std::to_string(t.keys));
        return;
    }
    char32_t c = 0;
    int n = DecodeUtf8CodePoint(t.text.data() + t.next, t.text.size() - t.next, c);
    int32_t x = 0, y = 0;
    if (n <= 0 || !FindKeyPoint(c, &x, &y)) {
        // Reports the whole character when it was decoded but has no key, and a single byte when
        // the text could not be decoded at that place.
        const size_t length = n > 0 ? static_cast<size_t>(n) : 1;
        EndTyping("type " + TypedText(t, t.text.substr(t.next, length)) + " no key");
        return;
    }
    t.next += static_cast<size_t>(n);
    ++t.keys;
    // The pen events must be queued before the next type message, so that the lookup of the
    // following key comes after them.
    Tap(x, y);
    // The next key is looked up once this one has been handled: a key may
    // change which keys show.
    if (!PostStep(kMsgTypeStep, 1)) EndTyping("type " + TypedText(t, t.text) + " keys=" + std::to_string(t.keys));
}

// How long a map point waits for its map's first frame.
constexpr auto kMapFrameWait = std::chrono::seconds(20);
// When the current press first missed its target; read while gMapWaiting is set.
std::chrono::steady_clock::time_point gMapWaitStart{};
// Stays set across the retries of one press, so that they share one time limit. It is cleared when
// the press succeeds or gives up, and the next press then starts with the full wait.
bool gMapWaiting = false;

}  // namespace steps
}  // namespace

// An id of 0 detaches the steps: posting then fails and ScriptStepWidget gives null.
void SetScriptStepWindow(uint16_t windowId) { steps::gStepWindow.store(windowId); }

void AttachScriptSteps(Widget* window) {
    if (window == nullptr) return;
    // Requests a run before this one posted but never answered stay behind.
    {
        // A target left over here would be taken by the first press message of the new run, and
        // each later press would then get the target of the one before it.
        std::lock_guard lk(steps::gPendingMutex);
        steps::gPendingPress.clear();
        steps::gPendingType.clear();
        steps::gPendingRoute.clear();
    }
    ForgetOpenRequests();
    steps::gTyping.reset();
    window->AddMessageHook(kMsgPageStep, nullptr, &OnPageStep, 0);
    window->AddMessageHook(kMsgPressStep, nullptr, &OnPressStep, 0);
    window->AddMessageHook(kMsgTypeStep, nullptr, &OnTypeStep, 0);
    window->AddMessageHook(kMsgOpenStep, nullptr, &OnOpenStep, 0);
    window->AddMessageHook(kMsgRouteStep, nullptr, &OnRouteStep, 0);
    // Comes last: until the id is set PostStep refuses, so no step of this run can arrive before
    // its hook is in place.
    SetScriptStepWindow(window->windowId());
}

Widget* ScriptStepWidget() {
    const uint16_t window = steps::gStepWindow.load();
    return window != 0 && pgWidgetRegistry != nullptr ? pgWidgetRegistry->FindByWindow(window) : nullptr;
}

bool PostToStepWindow(uint32_t type, uint32_t param1) { return steps::PostStep(type, param1); }

std::string WidgetClassName(const Widget& w) { return steps::ClassNameOf(w); }

bool PostPageRequest(int64_t timeMs) {
    // The time travels in the message itself and needs no queue. The field has 32 bits, so the
    // printed t= starts again from 0 after 4294967296 milliseconds, a little under 50 days.
    return steps::PostStep(kMsgPageStep, static_cast<uint32_t>(timeMs));
}

bool PostRouteRequest(const std::string& file, bool alternative) {
    {
        std::lock_guard lk(steps::gPendingMutex);
        // Queued before the message is posted, so that the hook finds it however soon it runs. The
        // queue's lock is let go before PostStep takes the objects' lock, and the two are not held
        // together.
        steps::gPendingRoute.emplace_back(file, alternative);
    }
    if (steps::PostStep(kMsgRouteStep, 0)) return true;
    std::lock_guard lk(steps::gPendingMutex);
    steps::gPendingRoute.pop_back();
    return false;
}

bool PostPressRequest(const std::string& target) {
    {
        std::lock_guard lk(steps::gPendingMutex);
        steps::gPendingPress.push_back(target);
    }
    if (steps::PostStep(kMsgPressStep, 0)) return true;
    std::lock_guard lk(steps::gPendingMutex);
    // Without a message the target must not stay queued: the next press would take it in place of
    // its own.
    steps::gPendingPress.pop_back();
    return false;
}

bool PostTypeRequest(const std::string& text) {
    {
        std::lock_guard lk(steps::gPendingMutex);
        steps::gPendingType.push_back(text);
    }
    // The parameter 0 starts a new text from the queue; TypeNext posts 1 to go on with the text in
    // progress.
    if (steps::PostStep(kMsgTypeStep, 0)) return true;
    std::lock_guard lk(steps::gPendingMutex);
    steps::gPendingType.pop_back();
    return false;
}

// Builds the answer to the page step: one header line, then a ctl line for each shown control,
// followed at once by row lines when it holds a list. The kinds that write rows push their own ctl
// line and go on to the next control, so a line is not added twice.
std::vector<std::string> DescribeTopPage(int64_t timeMs) {
    using namespace steps;
    std::vector<std::string> lines;
    Widget* top = TopWidget();
    std::string head = "page t=" + std::to_string(timeMs) + " class=" + (top != nullptr ? ClassNameOf(*top) : "-") +
                       " pages=" + std::to_string(GetPageCount());
    // The stopover page draws its amenity icons itself.
    if (const auto* stopover = dynamic_cast<const StopoverDetailPage*>(top)) {
        std::string icons;
        for (int32_t f : stopover->drawnIcons()) icons += (icons.empty() ? "" : ",") + std::to_string(f);
        head += " icons=" + (icons.empty() ? std::string("-") : icons);
    }
    lines.push_back(head);
    auto rect = [](const WindowNode& n, int32_t dx, int32_t dy, int32_t w, int32_t h) {
        return " x=" + std::to_string(n.absX + dx) + " y=" + std::to_string(n.absY + dy) + " w=" + std::to_string(w) +
               " h=" + std::to_string(h);
    };
    // Numbers the controls that write rows, in the order they appear, so that row list=1 belongs
    // to the second of them. Lists, pop-up menus, text views and the amenity bar share this count.
    int list = 0;
    const std::vector<Shown> controls = ShownControls();
    // The page itself is the header's.
    for (size_t c = 1; c < controls.size(); ++c) {
        const Shown& s = controls[c];
        Widget* w = s.widget;
        const WindowNode& n = *s.node;
        std::string line = "ctl class=" + ClassNameOf(*w) + rect(n, 0, 0, n.visible.width, n.visible.height) +
                           " enabled=" + (w->enabled() ? "1" : "0") + " selected=" + (SelectedOf(w) ? "1" : "0") +
                           " text=" + Quoted(CaptionOf(w));
        if (auto* box = dynamic_cast<ListBox*>(w)) {
            int32_t rowX = 0, rowY = 0;
            // RowPoint gives the middle of the first visible row, and half a row is taken off to
            // print its top edge: with the window at y 0, a header of 30, no margin and rows of
            // 40, the middle is 50 and rowy is 30.
            RowPoint(*box, n, box->firstVisible, &rowX, &rowY);
            line += " rows=" + std::to_string(box->GetCount()) + " top=" + std::to_string(box->firstVisible) +
                    " rowy=" + std::to_string(rowY - box->rowHeight / 2) + " rowh=" + std::to_string(box->rowHeight);
            lines.push_back(line);
            // Rows that are scrolled out are listed too; shown= tells them apart, and a press on
            // one scrolls it in first.
            for (int32_t i = 0; i < box->GetCount(); ++i) {
                const TextItem* row = box->GetItem(i);
                if (row == nullptr) continue;
                const auto* item = dynamic_cast<const ListItem*>(row);
                std::u16string sub = item != nullptr ? item->subText : std::u16string();
                // The two row classes keep their second text in different fields; the extra text
                // is used when the first gave nothing.
                if (const auto* t = dynamic_cast<const TextListItem*>(row); t != nullptr && sub.empty()) {
                    sub = t->extraText;
                }
                std::string rowLine = "row list=" + std::to_string(list) + " i=" + std::to_string(i) +
                                      " shown=" + (RowShown(*box, n, i) ? "1" : "0") +
                                      " sel=" + (i == box->selected ? "1" : "0") +
                                      " text=" + Quoted(Utf16ToUtf8String(row->textString())) +
                                      " sub=" + Quoted(Utf16ToUtf8String(sub)) +
                                      " data=" + Quoted(item != nullptr ? item->data : std::string()) +
                                      " value=" + std::to_string(item != nullptr ? item->tag : 0);
                // A turn of the route guide: its unit, icon and road.
                if (const auto* turn = dynamic_cast<const RouteGuideItem*>(row); turn != nullptr) {
                    rowLine += " unit=" + Quoted(Utf16ToUtf8String(turn->unit())) +
                               " icon=" + std::to_string(turn->iconFrame()) +
                               " name=" + Quoted(Utf16ToUtf8String(turn->roadName()));
                }
                // A category of the map's point icons: its mark and its icon.
                if (const auto* categories = dynamic_cast<const PoiCategoriesPage*>(TopWidget());
                    categories != nullptr && static_cast<const ListBox*>(categories->list()) == box) {
                    rowLine += " mark=" + std::to_string(categories->RowMark(i)) +
                               " icon=" + std::to_string(categories->RowIcon(i));
                }
                // A stop of the itinerary: its driving time as the row shows it.
                if (const auto* itinerary = dynamic_cast<const ItineraryPage*>(TopWidget());
                    itinerary != nullptr && box == itinerary->list()) {
                    rowLine += " time=" + Quoted(itinerary->RowTimeText(i));
                }
                // A tick row (the pages above give their own marks).
                if (const auto* rich = dynamic_cast<const RichList*>(box);
                    rich != nullptr && rich->checkMode && rowLine.find(" mark=") == std::string::npos) {
                    if (const auto* tick = dynamic_cast<const ColourListItem*>(row)) {
                        rowLine += " mark=" + std::to_string(tick->ticked != 0 ? 1 : 0);
                    }
                }
                lines.push_back(rowLine);
            }
            ++list;
            continue;
        }
        if (auto* popup = dynamic_cast<PopupMenu*>(w)) {
            line += " rows=" + std::to_string(popup->count()) + " top=0 rowy=" +
                    std::to_string(n.absY + popup->originY()) + " rowh=" + std::to_string(popup->itemHeight);
            lines.push_back(line);
            for (int32_t i = 0; i < popup->count(); ++i) {
                const PopupMenuItem* item = popup->item(i);
                // A menu has no scrolling, so its rows are printed as shown. The value is the
                // entry's enabled flag, which tells whether a press can take it.
                lines.push_back("row list=" + std::to_string(list) + " i=" + std::to_string(i) + " shown=1 sel=" +
                                (i == popup->current() ? "1" : "0") +
                                " text=" + Quoted(item != nullptr && item->text ? Utf16ToUtf8String(*item->text) : "") +
                                " sub=\"\" data=\"\" value=" + std::to_string(item != nullptr ? item->enabled : 0));
            }
            ++list;
            continue;
        }
        // A text view: one row per line laid out, with the icons drawn.
        if (const auto* view = dynamic_cast<const InfoTextView*>(w)) {
            std::string icons;
            for (int32_t f : view->drawnIcons()) icons += (icons.empty() ? "" : ",") + std::to_string(f);
            line += " lines=" + std::to_string(view->laidOut().size()) + " icons=" + (icons.empty() ? "-" : icons);
            lines.push_back(line);
            int32_t i = 0;
            for (const InfoTextView::LaidOutLine& l : view->laidOut()) {
                // A heading is told by its kind even when its text is empty; other lines without
                // text are printed as blank.
                const char* kind = l.kind == InfoTextView::LineKind::kHeading ? "heading"
                                   : l.text.empty()                            ? "blank"
                                                                               : "text";
                lines.push_back("row list=" + std::to_string(list) + " i=" + std::to_string(i++) + " kind=" + kind +
                                " text=" + Quoted(Utf16ToUtf8String(l.text)));
            }
            ++list;
            continue;
        }
        // The amenity browser's rows with their ticks.
        if (const auto* browser = dynamic_cast<const AmenityBrowserPage*>(top);
            browser != nullptr && w == static_cast<const Widget*>(browser->bar())) {
            lines.push_back(line);
            for (int32_t i = 0; i < browser->rowCount(); ++i) {
                const ColourListItem* item = browser->bar()->GetItem(i);
                lines.push_back("row list=" + std::to_string(list) + " i=" + std::to_string(i) + " text=" +
                                Quoted(item != nullptr ? Utf16ToUtf8String(item->textString()) : std::string()) +
                                " mark=" + std::to_string(browser->RowMark(i)));
            }
            ++list;
            continue;
        }
        // The demonstration's map: where the drive is and how it shows.
        if (const auto* demo = dynamic_cast<const RouteDemoMap*>(w)) {
            double lat = 0, lon = 0;
            // Longitude is the first output here, although the line prints latitude first.
            MapToDegrees(demo->vehicle(), &lon, &lat);
            char where[64];
            std::snprintf(where, sizeof where, " lat=%.6f lon=%.6f", lat, lon);
            char link[48];
            std::snprintf(link, sizeof link, "%d,%d,0x%04X", demo->currentLink().column, demo->currentLink().row,
                          demo->currentLink().word);
            line += " remaining_m=" + std::to_string(demo->remainingMetres()) +
                    " remaining_s=" + std::to_string(demo->remainingSeconds()) + " link=" + link + where +
                    " heading=" + std::to_string(demo->vehicleHeading()) + " scale=" + std::to_string(demo->scale()) +
                    " target=" + std::to_string(demo->targetScale()) + " paused=" + (demo->paused() ? "1" : "0") +
                    " steps=" + std::to_string(demo->steps()) + " alert=" + (demo->alertShown() ? "1" : "0");
        }
        // A route's bar or panel: its texts as the page set them.
        if (const auto* info = dynamic_cast<const RouteInfoPanel*>(w)) {
            line += " name=" + Quoted(info->name()) + " distance=" + Quoted(info->distanceText()) +
                    " unit=" + Quoted(info->distanceUnit()) + " value=" + Quoted(info->valueText()) +
                    " suffix=" + Quoted(info->valueSuffix());
        }
        // Reached by the controls that wrote no rows above, including those whose line was merely
        // extended.
        lines.push_back(line);
        // The menu's tabs and the grid's items on show, each as a control
        // of its own, where a tap reaches it.
        if (auto* bar = dynamic_cast<TopMenuTabBar*>(w)) {
            for (int32_t t = 0; t < TopMenuTabBar::kTabs; ++t) {
                // These lines describe parts of one control. They are not entries of
                // ShownControls, so the ctl: target does not count them, and neither does it count
                // the grid items below.
                const WndRect& r = bar->hitRect(t);
                lines.push_back("ctl class=TopMenuTab" + rect(n, r.x, r.y, r.width, r.height) +
                                " enabled=" + (w->enabled() ? "1" : "0") + " selected=" + (bar->current == t ? "1" : "0") +
                                " text=" + Quoted(TabText(*bar, t)));
            }
        } else if (auto* grid = dynamic_cast<IconGrid*>(w)) {
            const int32_t p = grid->currentPage;
            // The page is checked in the loop's condition before the grid is asked for its items,
            // so a current page outside the range prints none.
            for (int32_t i = 0; p >= 0 && p < grid->pageCount() && i < grid->itemCount(p); ++i) {
                const IconGridItem& item = grid->item(p, i);
                lines.push_back("ctl class=IconGridItem" + rect(n, item.x, item.y, item.w, item.h) +
                                " enabled=" + (w->enabled() && item.state == 0 ? "1" : "0") +
                                " selected=0 text=" + Quoted(GridItemText(item)));
            }
        }
    }
    return lines;
}

// Turns a press target into a screen point. The target's prefix or exact word picks one way of
// searching, and a failure there is final, with no fall-through to another form. On false, x and y
// may have been written and a grid or list may have moved, so a caller must go by the return
// value.
bool FindPressPoint(std::string_view target, int32_t* x, int32_t* y) {
    using namespace steps;
    const std::vector<Shown> controls = ShownControls();
    if (target.rfind("text:", 0) == 0) {
        int32_t id = 0;
        if (!ParseIndex(target.substr(5), &id)) return false;
        const char* text = GetText(id);
        const std::string want = Normalized(text != nullptr ? text : "");
        // An empty text is refused, as it would match a candidate whose caption is blank.
        if (want.empty()) return false;
        const std::string squeezed = Squeezed(want);
        const std::vector<Candidate> all = Candidates(controls);
        if (PressFirst(all, [&](const Candidate& c) { return Normalized(c.text) == want; }, x, y)) return true;
        // A caption the control wrapped where the text has no break.
        return PressFirst(all, [&](const Candidate& c) { return Squeezed(c.text) == squeezed; }, x, y);
    }
    // The length test keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"') {
        const std::string want = Normalized(target.substr(1, target.size() - 2));
        if (want.empty()) return false;
        const std::vector<Candidate> all = Candidates(controls);
        if (PressFirst(all, [&](const Candidate& c) { return Normalized(c.text) == want; }, x, y)) return true;
        // A caption that merely starts with the text is the second choice. "Route" therefore
        // presses a button named Route before one named Route options, even if the longer one is
        // listed first.
        return PressFirst(all, [&](const Candidate& c) { return Normalized(c.text).rfind(want, 0) == 0; }, x, y);
    }
    if (target.rfind("row:", 0) == 0 || target.rfind("item:", 0) == 0) {
        const bool row = target[0] == 'r';
        int32_t index = 0;
        if (!ParseIndex(target.substr(row ? 4 : 5), &index)) return false;
        std::vector<Candidate> all = Candidates(controls);
        // Reversing brings the menu listed last to the front. The entries are reversed along with
        // it, which does no harm because the index below is compared and not counted.
        if (!row) std::reverse(all.begin(), all.end());  // the pop-up on top
        std::optional<const Shown*> chosen;
        for (const Candidate& c : all) {
            if (c.kind != (row ? Candidate::kRow : Candidate::kPopupItem)) continue;
            // The first candidate of the kind fixes the widget, and the number is then looked up
            // in that widget alone: row:7 does not run on into a second list when the first has
            // five rows. The pointer goes into the candidate list, which must stay unchanged until
            // the loop ends.
            if (!chosen) chosen = &c.shown;
            if (c.shown.widget != (*chosen)->widget || c.index != index) continue;
            PointOf(c, x, y);
            return Reaches(c.shown.node, *x, *y);
        }
        return false;
    }
    if (target.rfind("ctl:", 0) == 0) {
        // A control with no caption (an icon button): the Nth of the top
        // page's controls in the order `page` lists them.
        int32_t index = 0;
        if (!ParseIndex(target.substr(4), &index)) return false;
        const size_t c = static_cast<size_t>(index) + 1;  // the page itself comes first
        return c < controls.size() && CentreOf(controls[c], x, y);
    }
    if (target == "ok") return OkPoint(controls, x, y);
    if (target == "list") return ListSwitchPoint(controls, x, y);
    if (target.rfind("bar:", 0) == 0) {
        // The map screen's button bar goes when its timer runs out: shown
        // here when it is not, so that the tap behind it finds its button
        // however long a loaded machine took since the last input.
        int32_t zone = 0;
        auto* screen = dynamic_cast<MapScreen*>(ScriptStepWidget());
        // Only the upper limit needs a test, since ParseIndex takes no minus sign. With a page
        // open over the map the bar is not to be tapped, so the target is refused and the bar is
        // not brought up.
        if (!ParseIndex(target.substr(4), &zone) || zone >= 5 || screen == nullptr ||
            screen->pagesOpen() > 0 || screen->buttonBarItem() == nullptr)
            return false;
        const Shown shown = FindShown(controls, screen);
        if (shown.node == nullptr) return false;
        if (!screen->barShown()) screen->ShowMapButtons();
        const ButtonBarItem& bar = *screen->buttonBarItem();
        const ItemRect& r = bar.button(zone);
        *x = shown.node->absX + bar.x() + r.x + r.width / 2;
        *y = shown.node->absY + bar.y() + r.y + r.height / 2;
        // The bar is drawn in the map screen's own window and is no window itself, so the deepest
        // window at the point must be the screen. Anything else there lies over the bar and would
        // take the tap.
        return r.width > 0 && r.height > 0 && HitNode(*x, *y) == shown.node;
    }
    if (target == "traffic") {
        // The map screen's traffic sign, while it shows.
        auto* screen = dynamic_cast<MapScreen*>(ScriptStepWidget());
        if (screen == nullptr || screen->pagesOpen() > 0 || screen->trafficItem() == nullptr ||
            !screen->trafficItem()->visible())
            return false;
        const Shown shown = FindShown(controls, screen);
        if (shown.node == nullptr) return false;
        const IconItem& sign = *screen->trafficItem();
        *x = shown.node->absX + sign.x() + sign.width() / 2;
        *y = shown.node->absY + sign.y() + sign.height() / 2;
        // As with the bar, the sign is part of the screen's own window; a sign without size or
        // with a window over it is not tapped.
        return sign.width() > 0 && sign.height() > 0 && HitNode(*x, *y) == shown.node;
    }
    if (target.rfind("map:", 0) == 0) {
        double lat = 0, lon = 0;
        if (!ParseLatLon(std::string(target.substr(4)), &lat, &lon)) return false;
        return MapPointOnShow(controls, lat, lon, x, y);
    }
    return false;
}

bool FindKeyPoint(char32_t c, int32_t* x, int32_t* y) {
    using namespace steps;
    // Finds the key for one typed character. Space goes to the marked space key when there is one;
    // other characters are compared with the captions of the buttons on show.
    const std::vector<Shown> controls = ShownControls();
    // A keyboard with the separator flag captions its space key "-" (the
    // last such key: the digit pad has a dash key of its own before it).
    const Widget* spaceKey = nullptr;
    if (const auto* page = dynamic_cast<const KeyboardPage*>(TopWidget()); page != nullptr && page->separatorFlag != 0) {
        for (int i = 0; i < page->keyCount && i < KeyboardPage::kMaxKeys; ++i) {
            // No break here, since the last match is the wanted one.
            if (page->keys[i] != nullptr && page->keys[i]->text() == u"-") spaceKey = page->keys[i];
        }
    }
    if (c == U' ' && spaceKey != nullptr) return CentreOf(FindShown(controls, spaceKey), x, y);
    // The first pass wants the exact character and the second ignores case. Where both a and A are
    // on show the right one is pressed, and on a keyboard of capitals typing a still finds A.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Shown& s : controls) {
            const auto* key = dynamic_cast<const PushButton*>(s.widget);
            // Skips captions longer than one unit, such as OK. The space key is skipped as well,
            // so that typing a dash presses the real dash key and not the space key that bears the
            // same sign.
            if (key == nullptr || key == spaceKey || key->text().size() != 1) continue;
            const char32_t caption = key->text()[0];
            if (pass == 0 ? caption != c : Upper(caption) != Upper(c)) continue;
            if (CentreOf(s, x, y)) return true;
        }
    }
    return false;
}

int32_t OnPageStep(void*, const WndMsg& msg, intptr_t) {
    for (const std::string& line : DescribeTopPage(static_cast<int64_t>(msg.param1))) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 1;
}

int32_t OnPressStep(void*, const WndMsg&, intptr_t) {
    std::string target;
    {
        std::lock_guard lk(steps::gPendingMutex);
        if (steps::gPendingPress.empty()) return 1;
        // Taken out under the lock, which is let go before the search: finding the point may take
        // a while and must not hold up the posting threads.
        target = std::move(steps::gPendingPress.front());
        steps::gPendingPress.pop_front();
    }
    int32_t x = 0, y = 0;
    if (!FindPressPoint(target, &x, &y)) {
        // A map that has just opened draws its first frame on the render
        // thread, and until then may show a frame another view asked for:
        // the step comes back behind the frames that follow instead of
        // failing on a loaded machine, for as long as a map could take.
        // The traffic sign likewise shows only once the manager's messages
        // have been counted.
        const auto now = std::chrono::steady_clock::now();
        // Just these two targets can appear without any further input, so other targets that are
        // not found fail at once.
        if (target.rfind("map:", 0) == 0 || target == "traffic") {
            if (!steps::gMapWaiting) {
                steps::gMapWaiting = true;
                steps::gMapWaitStart = now;
            }
            if (now - steps::gMapWaitStart < steps::kMapFrameWait) {
                {
                    std::lock_guard lk(steps::gPendingMutex);
                    // Put back at the front, so targets keep their order although the new message
                    // joins the end of the queue. With A and B waiting and A missed, the message
                    // sent for B tries A again, and the one posted below serves the target after
                    // it.
                    steps::gPendingPress.push_front(target);
                }
                // A short pause keeps the retries from using the processor without rest while the
                // frame is being drawn.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (steps::PostStep(kMsgPressStep, 0)) return 1;
                std::lock_guard lk(steps::gPendingMutex);
                // The retry could not be posted, so the target is taken back and the step ends
                // with its failure lines below.
                steps::gPendingPress.pop_front();
            }
        }
        steps::gMapWaiting = false;
        // What the map step saw, so that a missed point can be told from a
        // missed frame.
        if (target.rfind("map:", 0) == 0) steps::PrintLine("note press=" + target + " why=" + steps::gMapPointWhy);
        steps::PrintLine("press " + target + " none");
        return 1;
    }
    steps::gMapWaiting = false;
    // Printed before the tap is posted, so this line stands ahead of what the tap itself makes the
    // program print.
    steps::PrintLine("press " + target + " x=" + std::to_string(x) + " y=" + std::to_string(y));
    steps::Tap(x, y);
    return 1;
}

int32_t OnTypeStep(void*, const WndMsg& msg, intptr_t) {
    if (msg.param1 == 0) {
        std::lock_guard lk(steps::gPendingMutex);
        if (steps::gPendingType.empty()) return 1;
        // Whether to mask is settled once, by the page on top as the step starts. The text stays
        // masked to its end even if the last digit closes the keypad.
        steps::gTyping = steps::TypeProgress{std::move(steps::gPendingType.front()), 0, 0,
                                             dynamic_cast<PinKeypadPage*>(steps::TopWidget()) != nullptr};
        steps::gPendingType.pop_front();
    }
    steps::TypeNext();
    return 1;
}

int32_t OnRouteStep(void*, const WndMsg&, intptr_t) {
    std::pair<std::string, bool> step;
    {
        std::lock_guard lk(steps::gPendingMutex);
        if (steps::gPendingRoute.empty()) return 1;
        step = std::move(steps::gPendingRoute.front());
        steps::gPendingRoute.pop_front();
    }
    const std::string head = "route file=" + step.first;
    // Writes the current or the alternative route as GeoJSON. A missing engine, map or route, a
    // route without links and a file that cannot be written end in the same line, with none after
    // the file name.
    NaviEngine* engine = pgNaviEngine;
    if (engine == nullptr || pgMapDb == nullptr) {
        steps::PrintLine(head + " none");
        return 1;
    }
    std::string json;
    int32_t links = 0;
    uint32_t length = 0;
    {
        // The route stays the engine's: the current one is held while it is
        // read; the alternative changes only on this thread.
        RouteTileBox box;
        const Route* route = step.second ? engine->GetAlternativeRoute(&box) : engine->GetCurrentRoute(&box);
        if (route != nullptr && route->linkCount() > 0) {
            RoadView view;
            if (view.Open(pgMapDb) == 0) {
                json = RouteGeoJson(view, *route);
                view.Close();
            }
            links = route->linkCount();
            // The printed length is the sum over the route's instructions.
            for (const RouteInstruction& in : route->instructions) length += in.length;
        }
        // Pairs with GetCurrentRoute and must run for a route without links too, hence it stands
        // outside the test above. The alternative was not held and is not released.
        if (route != nullptr && !step.second) engine->ReleaseRoute();
    }
    if (json.empty()) {
        steps::PrintLine(head + " none");
        return 1;
    }
    // The file is written from the finished text after the route has been released, so a slow disk
    // does not keep the route held.
    FILE* out = std::fopen(step.first.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(json.data(), 1, json.size(), out) == json.size();
    // Buffered data may reach the disk only on closing, so a full disk can show up here although
    // every write succeeded. The file is closed even when the write fell short, and the last line
    // then reports none.
    if (out != nullptr && std::fclose(out) != 0) {
        steps::PrintLine(head + " none");
        return 1;
    }
    steps::PrintLine(written ? head + " links=" + std::to_string(links) + " length_m=" + std::to_string(length)
                             : head + " none");
    return 1;
}

}  // namespace nav::app
