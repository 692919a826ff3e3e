/*
 * Runs the golf menu as a chain of list pages, one class serving the club, tee and hole stages. A
 * chosen row hides its page and opens a message box, a further list or the play page as a child,
 * and the hook on that child's MSG_DESTROY decides what comes next or shows the page again. The
 * stages share one GolfCourse: the club page owns it and the later pages borrow the pointer, so it
 * must outlive them. A club row must load its course before the tee stage reads it, and a tee row
 * must set the tee before the hole stage prints distances for it.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/map_queries.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/menu/golf_course.h"
#include "nav/screens/menu/golf_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr const char* kGpBold = "VERA_SANS_B";
constexpr char16_t kGpLineBreak = 13;
constexpr int32_t kGpRowsShown = 5;
constexpr int32_t kGpRowHeight = 45;
constexpr int32_t kGpTwoButtons = 2;

// Handlers and hooks are registered with `this` of a GolfPage, which is what makes this cast
// valid.
GolfPage* GpSelf(void* page) { return static_cast<GolfPage*>(page); }

// The hook's extra value is the box's own pointer, put there by Ask, so the result is read from
// the box while its MSG_DESTROY is being handled.
int32_t GpAnswer(intptr_t box) { return reinterpret_cast<MessageBoxPage*>(box)->result; }

// The tee colour's name by its first letter; null for letters that no tee
// carries.
const char* GpTeeName(const std::string& colour) {
    // Case matters and later letters do not: "R" and "Red" both give Red, "r" gives null. An empty
    // colour, stored for an empty TC, also gives null.
    if (colour.empty()) return nullptr;
    switch (colour[0]) {
        case 'B': return "Blue";
        case 'G': return "Green";
        case 'K': return "Black";
        case 'R': return "Red";
        case 'W': return "White";
        case 'Y': return "Yellow";
        default: return nullptr;
    }
}

// Without settings this answers false, so distances are shown in metres.
bool GpDisplayInYards() {
    return pgSettings != nullptr && pgSettings->Main(Settings::kDistanceUnit) != 0;
}

// The map the preview page reads: the route pages' one, else the program's.
MapDb* GpMapDb() {
    MapDb* db = GetRoutePageServices().db;
    return db != nullptr ? db : pgMapDb;
}

}  // namespace

// Each comma becomes a line break and takes one following space with it. "1 High St, Ayr" with
// postcode "KA7" gives the lines "1 High St" and "Ayr, KA7". The result is empty when both parts
// are missing, which ShowCourse tests for.
std::u16string GolfAddressText(const std::optional<std::string>& address, const std::optional<std::string>& postcode) {
    std::u16string text;
    if (address) {
        const std::u16string wide = Utf8ToUtf16String(*address);
        for (size_t i = 0; i < wide.size(); ++i) {
            if (wide[i] != u',') {
                text += wide[i];
                continue;
            }
            text += kGpLineBreak;
            if (i + 1 < wide.size() && wide[i + 1] == u' ') ++i;
        }
    }
    if (postcode && !postcode->empty()) {
        // Without an address the postcode stands alone rather than behind
        // a separator that follows nothing.
        if (!text.empty()) text += u", ";
        text += Utf8ToUtf16String(*postcode);
    }
    return text;
}

// Breaks after the first slash only: "a/b/c" becomes "a/" and "b/c". Text without a slash comes
// back unchanged.
std::u16string GolfWebText(const std::string& web) {
    std::u16string text = Utf8ToUtf16String(web);
    const size_t slash = text.find(u'/');
    if (slash != std::u16string::npos) text.insert(slash + 1, 1, kGpLineBreak);
    return text;
}

// `course` is used by the tee and hole stages; the club stage replaces it with one of its own.
// Fill comes last because it writes to both title_ and list_.
GolfPage::GolfPage(Widget* parent, int32_t stage, GolfCourse* course)
    : Page(parent, false, true), course_(course), stage_(stage) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (stage_ == kClubs) {
        ownCourse_ = std::make_unique<GolfCourse>();
        course_ = ownCourse_.get();
    }
    const int32_t W = width(), H = height();
    const int32_t font = W == 800 ? 24 : 14;

    title_ = new TextLabel(this, 1, 1, W, 29, "");
    title_->SetFont(kGpBold, font, font);
    title_->textColour = kBlack565;
    title_->furtherColour = kGrey565;
    title_->backgroundColour = kWhite565;
    title_->align = 1;
    title_->Show();

    list_ = new ListCtrl(this, 0, 30, W, H - 30, gMenuImageSet, kGpRowsShown, 0, true, true);
    list_->rowHeight = kGpRowHeight;
    list_->SetFontSize(font, font);
    list_->Show();
    list_->AddEventHandler("item_selected", this, &GolfPage::OnListSelected, 0);
    if (list_->closeButton != nullptr) list_->closeButton->AddEventHandler("clicked", this, &GolfPage::OnListClose, 0);
    AddChild(list_);

    Fill();
    ShowBusyIcon(false, -1, -1);
}

GolfPage::~GolfPage() {
    // A child outliving this page must not call back into it.
    // At shut-down the registry deletes every page, the child maybe first.
    if (child_ != nullptr && WidgetStillOpen(child_, childWindow_)) {
        // The four arguments repeat those Watch gave to AddMessageHook, which is why Watch stores
        // the hook and its extra value. The child may already be gone, so it is not touched before
        // WidgetStillOpen has answered.
        child_->RemoveMessageHook(MSG_DESTROY, this, childHook_, childExtra_);
    }
}

void GolfPage::Fill() {
    list_->SetAutoRepaint(false);
    list_->Clear();
    teeOfRow_.clear();
    GolfCourseRecord* record = nullptr;
    switch (stage_) {
        case kClubs: {
            title_->SetText("Golf Clubs", nullptr);
            const int count = course_->OpenIndex(gAppRecord.paths.golfDb);
            for (int i = 0; i < count; ++i) {
                const char* name = course_->CourseName(i);
                // A course without a name still gets a blank row, so that the row number stays the
                // course index SelectItem passes to LoadCourse.
                list_->AddItem(new ListItem(name != nullptr ? name : ""));
            }
            break;
        }
        case kTees: {
            const char* name = course_->CourseName(course_->loadedIndex());
            title_->SetText(name != nullptr ? name : "", nullptr);
            if (course_->GetCourseRecord(&record) != 0) break;
            // Only known colours get a row, so the row number is not the
            // tee index: each row remembers its own.
            for (size_t t = 0; t < record->teeColours.size(); ++t) {
                const char* tee = GpTeeName(record->teeColours[t]);
                if (tee == nullptr) continue;
                list_->AddItem(new ListItem(tee));
                teeOfRow_.push_back(static_cast<int32_t>(t));
            }
            break;
        }
        case kHoles: {
            title_->SetText("Select Hole", nullptr);
            if (course_->GetCourseRecord(&record) != 0) break;
            const bool yards = GpDisplayInYards();
            const bool courseMetres = record->InMetres();
            const size_t tee = static_cast<size_t>(course_->tee());
            for (const GolfHole& hole : record->holes) {
                // A hole with fewer tee boxes than the chosen index falls back to a default box
                // instead of being skipped. Every hole thus keeps its row, and the row number can
                // serve as the hole index.
                const GolfTeeBox box = tee < hole.tees.size() ? hole.tees[tee] : GolfTeeBox{};
                // Stored distances are converted only when the course's unit differs from the
                // display's: 400 in a course kept in yards prints as 400 when yards are shown, and
                // goes through YardsToMetres otherwise.
                const int distance = GolfShownTeeDistance(box.distance, courseMetres, !yards);
                char text[96];
                std::snprintf(text, sizeof text, "Hole %d  Par %d  %d %s  stroke %d", hole.number, box.par, distance,
                              yards ? "yds" : "m", box.strokeIndex);
                list_->AddItem(new ListItem(text));
            }
            break;
        }
        default:
            break;
    }
    // The early breaks above leave only the switch, so repainting is turned on again even when no
    // record is loaded and the list stays empty.
    list_->SetAutoRepaint(true);
}

// Remembers one child at a time, with all the destructor needs to unhook it. A second call
// overwrites the first, so the close handlers clear child_ before they open another page.
void GolfPage::Watch(Page* page, MessageHookFn hook, intptr_t extra) {
    child_ = page;
    childWindow_ = page->windowId();
    childHook_ = hook;
    childExtra_ = extra;
    page->AddMessageHook(MSG_DESTROY, this, hook, extra);
}

void GolfPage::OpenChild(Page* page) {
    page->Show();
    Watch(page, &GolfPage::OnChildClosed, 0);
}

// The choice is not returned: `onClose` reads it from the box, whose pointer travels as the extra
// value. Only the second button is given a label here.
MessageBoxPage* GolfPage::Ask(const char* text, const char* secondButton, MessageHookFn onClose) {
    auto* box = new MessageBoxPage(text, kGpTwoButtons, 0, gMessageBoxWidth);
    box->SetButtonText(1, secondButton);
    box->Show();
    Watch(box, onClose, reinterpret_cast<intptr_t>(box));
    return box;
}

// A row outside the list, such as a negative selection, does nothing.
void GolfPage::SelectItem(int32_t row) {
    if (row < 0 || row >= list_->GetCount()) return;
    switch (stage_) {
        case kClubs:
            Hide();
            Ask("Do you want to play?", "Route", &GolfPage::OnPlayBoxClosed);
            // The result is not needed here. A failed load also drops the former course, so
            // GetCourseRecord then fails: ShowCourse returns to this list and the tee stage stays
            // empty.
            course_->LoadCourse(row);
            break;
        case kTees:
            Hide();
            Ask("Start at Hole1?", "Select", &GolfPage::OnStartBoxClosed);
            // With colours "B", "X" and "R" the list shows Blue and Red, and row 1 maps to tee 2.
            // The same index later picks the box in each hole's tees.
            course_->SetTee(teeOfRow_[static_cast<size_t>(row)]);
            break;
        case kHoles:
            // The row is the hole's place in the record, not its printed number. It must be set
            // before the play page opens, since that page is handed only the course.
            course_->SetHole(row);
            Hide();
            OpenPlayPage();
            break;
        default:
            break;
    }
}

void GolfPage::OpenPlayPage() { OpenChild(new GolfPlayPage(nullptr, course_)); }

// Shows the club's details on a map page. Without a record this page, hidden by SelectItem, shows
// itself again, or nothing would be left on screen.
void GolfPage::ShowCourse() {
    GolfCourseRecord* record = nullptr;
    if (course_->GetCourseRecord(&record) != 0) {
        Show();
        return;
    }
    MapPoint point;
    DegreesToMap(record->club.longitude, record->club.latitude, &point);
    auto* page = new PositionPage(nullptr, true, point, nullptr, 0, 0, 0, 0, 0, 0);
    const std::u16string name = Utf8ToUtf16String(record->name.value_or(""));
    page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
    if (record->phone) {
        const std::u16string phone = Utf8ToUtf16String(*record->phone);
        page->SetInfoText(phone.data(), static_cast<int32_t>(phone.size()));
    }
    // The road lookup is optional: with no map, or no road to snap to, the page still gets its
    // title, phone and address. It runs before the club's address is written, so that the latter
    // wins.
    if (MapDb* db = GpMapDb(); db != nullptr) {
        search::MapReaders readers;
        readers.Open(db);
        LinkRef link;
        if (readers.roads.isOpen() && SnapToRoad(readers.roads, point, &link) == 0) {
            int32_t nameId = -1;
            LinkRef named;
            const int count = FindNamedLink(readers.linkNames, readers.roads, link, &named);
            if (count > 0) nameId = static_cast<int32_t>(GetLinkNameId(readers.linkNames, named, count, true));
            page->LookUpAddress(link, nameId, nullptr, 0);
        }
    }
    const std::u16string address = GolfAddressText(record->address, record->postcode);
    if (!address.empty() && page->addressBox != nullptr) {
        // The club's own address stands in place of the road's.
        page->addressComposed = 1;
        const std::u16string_view cut = CutUtf16(address, LocationDetailPage::kMaxAddressUnits);
        page->addressBox->SetTextW(cut.data(), static_cast<int32_t>(cut.size()), nullptr);
        page->addressBox->Invalidate();
    }
    if (record->web && page->addressBox != nullptr) {
        // The note is one line of the label: the break becomes its second
        // note line.
        const std::u16string web = GolfWebText(*record->web);
        const size_t brk = web.find(kGpLineBreak);
        // With no break found, `brk` is npos and this takes the whole text, leaving the second
        // note line unset.
        const std::u16string first = web.substr(0, brk);
        page->SetNoteText(first.data(), static_cast<int32_t>(first.size()));
        if (brk != std::u16string::npos) {
            const std::u16string second = web.substr(brk + 1);
            page->addressBox->SetNoteTextW(1, second.data(), static_cast<int32_t>(second.size()));
        }
    }
    OpenChild(page);
}

void GolfPage::OnListSelected(void* page, const char*, void*, intptr_t) {
    GolfPage* self = GpSelf(page);
    self->SelectItem(self->list_->selected);
}

// Destroying the page also fires the hook of the page that opened it, which then shows itself
// again.
void GolfPage::OnListClose(void* page, const char*, void*, intptr_t) { GpSelf(page)->Destroy(); }

// child_ is cleared first because the box is on its way out and must not be unhooked later. Answer
// 1 goes on to the tees; any other result shows the club's details.
int32_t GolfPage::OnPlayBoxClosed(void* page, const WndMsg&, intptr_t box) {
    GolfPage* self = GpSelf(page);
    self->child_ = nullptr;
    if (GpAnswer(box) == 1) {
        self->Hide();
        self->OpenChild(new GolfPage(nullptr, kTees, self->course_));
    } else {
        self->ShowCourse();
    }
    return 0;
}

// Answer 1 goes straight to the play page, any other result to the hole list. This page stays
// hidden until that child closes.
int32_t GolfPage::OnStartBoxClosed(void* page, const WndMsg&, intptr_t box) {
    GolfPage* self = GpSelf(page);
    self->child_ = nullptr;
    if (GpAnswer(box) == 1) {
        self->OpenPlayPage();
    } else {
        self->OpenChild(new GolfPage(nullptr, kHoles, self->course_));
    }
    return 0;
}

// The list is not filled again, so it comes back with the rows it had.
int32_t GolfPage::OnChildClosed(void* page, const WndMsg&, intptr_t) {
    GolfPage* self = GpSelf(page);
    self->child_ = nullptr;
    self->Show();
    return 0;
}

}  // namespace nav
