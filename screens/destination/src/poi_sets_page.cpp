/*
 * Opens sets of points of interest from files and hands them to the results page. One page lists
 * the sets found in the set folder, sorted by name; the other offers a fixed column of guide
 * buttons. Each keeps its sets in a program-wide list that it scans while open and clears when
 * destroyed. A choice goes through MountSet, which puts the set's file into the map database and
 * its layer into the renderer, and then through OpenResults. The choosing page stays hidden
 * meanwhile and is shown again by a destroy hook.
 */
#include "nav/screens/destination/poi_sets_page.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <string>
#include <utility>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

#include "page_texts.h"

namespace nav {

namespace {
namespace poi_sets_page {

// The first two are both the keys the pages are registered under and the opener passed to the
// results page, so the two uses must stay the same string.
constexpr const char* kSetsClass = "PoiSetsPage";
constexpr const char* kGuidesClass = "GuideSetsPage";
constexpr const char* kResultsClass = "PoiResultsPage";
constexpr const char* kBold = "VERA_SANS_B";

constexpr int32_t kSetListTitleText = 93;
constexpr int32_t kGuideTitleTextB = 16;
constexpr int32_t kGuideTextSection = 7;
constexpr int32_t kGuideHeaderFrame = 284;
constexpr int32_t kTitleTextBytes = 256;

constexpr int32_t kUserSetMode = 1;
constexpr int32_t kMapGuideMode = 6;
constexpr int32_t kGuideSetMode = 7;
constexpr int32_t kTableIcon = -2;

// No list holds this index: dropping the layer under it drops whatever is
// loaded.
constexpr int32_t kNoListedSet = static_cast<int32_t>(kMaxPoiSets);

constexpr std::string_view kSetFileUk = "Halvek_UK.upi";
constexpr std::string_view kSetFileEurope = "Brisel_EU.upi";
// The same array goes to both scans, with kUnlistedSets for the user list and kListedSets for the
// guide list, so a change here affects what both lists are asked to hold.
constexpr std::array<std::string_view, 2> kGuideFiles = {kSetFileUk, kSetFileEurope};

bool Wide() { return gScreenWidth == 800; }

// Created on first call, so it can be set at any point of start-up. An empty string means no
// override.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// What each list last opened for the map: the file and its name. A list
// that still holds this file under this name at the chosen index keeps it
// open; anything else closes it.
struct OpenedSet {
    // Compared with the list's open file but not followed here, so it does no harm if it outlives
    // the file.
    ContainerFile* file = nullptr;
    std::string name;
};
// Indexed directly by layer kind, so both kinds passed to MountSet must be 0 or 1. It outlives the
// pages, which lets a later MountSet recognise a set that is still open.
std::array<OpenedSet, 2> gOpened;

// Case-insensitive order of two UTF-8 names: <0, 0, >0. Bytes that are not
// UTF-8 compare as bytes with ASCII letters folded.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
    // Separate positions, because the same letter in two cases can take a different number of
    // UTF-8 bytes.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = 0, cb = 0;
        const int na = DecodeUtf8CodePoint(a.data() + i, a.size() - i, ca);
        const int nb = DecodeUtf8CodePoint(b.data() + j, b.size() - j, cb);
        // If either side fails to decode, both step forward by exactly one byte, so the loop still
        // ends on broken text.
        if (na == 0 || nb == 0) {
            auto fold = [](unsigned char c) -> char32_t { return c >= 'A' && c <= 'Z' ? c + 32u : c; };
            ca = fold(static_cast<unsigned char>(a[i]));
            cb = fold(static_cast<unsigned char>(b[j]));
            ++i;
            ++j;
        } else {
            ca = ToLowerCodePoint(ca);
            cb = ToLowerCodePoint(cb);
            i += static_cast<size_t>(na);
            j += static_cast<size_t>(nb);
        }
        // The order is by code point, not by a language's alphabet: é (U+00E9) sorts after z
        // (U+007A).
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // One name is the start of the other, and the shorter sorts first: for "Bar" and "Barn" i
    // stops at 3 while j is below 4, giving -1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// A false attached is not a failure on its own: {true, false} is returned both when the set was on
// the map already and when the database refused the file. Callers decide on opened and merely
// report attached.
struct Mounted {
    bool opened = false;
    bool attached = false;
};

// Opens set `index` of the list and puts it on the map as the extra file
// and the extra layer of `kind`, unless it is on the map already.
Mounted MountSet(PoiSetList& list, int8_t kind, int32_t index) {
    const RoutePageServices& services = GetRoutePageServices();
    // The database has a fallback but the renderer has none, so each use of the renderer is
    // guarded.
    MapDb* db = services.db != nullptr ? services.db : pgMapDb;
    MapRenderer* renderer = services.renderer;
    OpenedSet& last = gOpened[static_cast<size_t>(kind)];
    ContainerFile* old = list.openSet();
    // Pointer and index alone would not do: after a rescan the same index may name another set,
    // and a new file may sit at an old address. The name settles both cases. When the database
    // holds a different file, as after the other list mounted one, the test below leaves that file
    // alone.
    const bool keepsOpen =
        old != nullptr && old == last.file && list.currentIndex() == index && list.name(index) == last.name;
    // OpenSet closes the list's set before it opens the next: the renderer
    // and the database let go of it first, while it is still open.
    if (!keepsOpen && old != nullptr && (db == nullptr || db->extraFile(0) == old)) {
        if (renderer != nullptr) renderer->DropExtraLayer(kNoListedSet, kind);
        if (db != nullptr) db->SetExtraFile(nullptr, 0);
    }
    const std::string folder = PoiSetFolder();
    if (list.OpenSet(folder, index) != 0) {
        // Forgetting the record here keeps a later call from taking a failed open for a set that
        // is still in place.
        last = OpenedSet{};
        return {};
    }
    ContainerFile* file = list.openSet();
    last = OpenedSet{file, std::string(list.name(index))};

    // Zero means the loaded layer already has this index and kind. Without a renderer the value 1
    // lets the database half below run all the same.
    int dropped = renderer != nullptr ? renderer->DropExtraLayer(index, kind) : 1;
    // The layer's key matches but the database reads another file: the
    // layer goes and both are attached afresh.
    if (dropped == 0 && db != nullptr && db->extraFile(0) != file) {
        // The renderer cannot be null here, since a missing one gives 1 above.
        renderer->DropExtraLayer(kNoListedSet, kind);
        dropped = 1;
    }
    if (dropped != 1) return {true, false};
    bool attached = false;
    if (db != nullptr && db->extraFile(0) != file) {
        // On failure the slot is emptied, so the database does not keep a file it could not take,
        // and the layer is not loaded either.
        if (db->SetExtraFile(file, kPoiSetCacheBytes) != 0) {
            db->SetExtraFile(nullptr, 0);
            return {true, false};
        }
        attached = true;
    }
    if (renderer != nullptr && renderer->LoadExtraLayer(index, kind) == 1) attached = true;
    return {true, attached};
}

// Writes a line such as: poiset open="Fuel" kind=1 attached=1. The name is appended to a growing
// string; the fixed buffer holds just the two numbers, at most 22 characters.
void ReportOpened(std::string_view name, int8_t kind, bool attached) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "\" kind=%d attached=%d", kind, attached ? 1 : 0);
    std::string line = "poiset open=\"";
    line += DestQuoted(std::string(name));
    line += tail;
    PageReport(line);
}

// Serves as destroy hook for both the results page and the message box. The page it gets must
// still exist when those close.
int32_t ShowAgain(void* page, const WndMsg&, intptr_t) {
    static_cast<Page*>(page)->Show();
    return 0;
}

// Opens the results page over the chosen source; this page shows again
// when it closes (at once when there is no such page).
void OpenResults(Page* self, const char* opener, int32_t mode, uint8_t pickMode, const ResultBinding& binding,
                 std::u16string setName) {
    PageRequest request;
    request.target = kResultsClass;
    request.args[0] = mode;
    request.args[1] = pickMode;
    request.argCount = 2;
    request.owner = self;
    request.opener = opener;
    request.data = PoiResultsRequest{std::move(setName), binding};
    Page* results = MakePage(request);
    // The caller has hidden itself by now, so without this Show a missing results page would leave
    // nothing on screen.
    if (results == nullptr) {
        self->Show();
        return;
    }
    results->Show();
    results->AddMessageHook(MSG_DESTROY, self, &ShowAgain, 0);
}

// Ends the busy state itself because both callers return straight after it and skip their own
// DestBusy(false). The hidden page comes back when the box closes.
void ShowMissing(Page* self) {
    DestBusy(false);
    ShowMessageBox(kPoiSetMissingMessage, MSG_DESTROY, self, &ShowAgain);
}

const char* DemandText7(int32_t id) {
    const char* t = GetDemandText7(id);
    return t != nullptr ? t : "";
}

}  // namespace poi_sets_page
}  // namespace

namespace poisets = poi_sets_page;

PoiSetList& UserPoiSets() {
    static PoiSetList list;
    return list;
}

PoiSetList& GuidePoiSets() {
    static PoiSetList list;
    return list;
}

// Scanning and opening each ask for the folder anew, so changing it while a page is open would
// look up the scanned sets in another folder. An empty string brings back the configured folder.
void SetPoiSetFolder(std::string folder) { poisets::FolderOverride() = std::move(folder); }

std::string PoiSetFolder() {
    return poisets::FolderOverride().empty() ? gAppRecord.paths.upiFolder : poisets::FolderOverride();
}

// ---- PoiSetsPage ----

PoiSetsPage::PoiSetsPage(Widget* parent) : ListPage(parent, false, true) {
    DestBusy(true);
    // The scan has to come before Fill, which reads names and count from the list.
    UserPoiSets().Scan(PoiSetFolder(), PoiSetList::kUnlistedSets, poisets::kGuideFiles);
    BuildTitledList(this, gScreenWidth - 2);
    char title[poisets::kTitleTextBytes];
    CopyText(poisets::kSetListTitleText, title, sizeof title, false);
    titleLabel->SetText(title, nullptr);
    list->AddEventHandler("item_selected", this, &OnItemSelected, 0);
    if (list->closeButton != nullptr) list->closeButton->AddEventHandler("clicked", this, &OnListClose, 0);
    Fill();
    DestBusy(false);
}

PoiSetsPage::~PoiSetsPage() {
    // The list control went with the page's window before this runs.
    order_.clear();
    UserPoiSets().Clear();
}

// Returns positions rather than names: {"b", "A", "a"} gives {1, 2, 0}, with "A" before "a"
// because they compare equal and keep their order.
std::vector<int32_t> PoiSetsPage::SortNames(const std::vector<std::string_view>& names) {
    std::vector<int32_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    // Bubble sort: stable, so equal names keep their folder order.
    for (size_t end = order.size(); end > 1; --end) {
        // A pass without a swap proves the rest is in order, so a folder that is already sorted
        // costs one pass.
        bool swapped = false;
        for (size_t i = 0; i + 1 < end; ++i) {
            if (poisets::CompareIgnoringCase(names[static_cast<size_t>(order[i])],
                                        names[static_cast<size_t>(order[i + 1])]) > 0) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    return order;
}

void PoiSetsPage::Fill() {
    PoiSetList& sets = UserPoiSets();
    list->SetAutoRepaint(false);
    list->Clear();
    list->iconSource = &sets;
    // The views borrow the list's own strings, so the list must not be scanned or cleared until
    // the sort is done.
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(sets.count()));
    for (int32_t i = 0; i < sets.count(); ++i) names.push_back(sets.name(i));
    order_ = SortNames(names);
    std::string report = "poiset list=\"";
    bool first = true;
    for (const int32_t index : order_) {
        const std::string_view name = sets.name(index);
        const std::u16string text = Utf8ToUtf16String(std::string(name));
        auto* row = new ListItem(text.data(), static_cast<int32_t>(text.size()));
        row->further[0] = poisets::kTableIcon;
        // Rows are in name order but sets are opened by list index, so each row carries its index.
        // With order {1, 2, 0} the first row holds 1. RowValue reads it back.
        row->further[1] = index;
        list->AddItem(row);
        if (!first) report += '|';
        report += DestQuoted(std::string(name));
        first = false;
    }
    list->SetAutoRepaint(true);
    report += '"';
    PageReport(report);
}

int32_t PoiSetsPage::RowCount() const { return list != nullptr ? list->GetCount() : 0; }

// Returns -1 for a missing list, a missing row or a row of another item type, which OnSelect takes
// as nothing chosen.
int32_t PoiSetsPage::RowValue(int32_t row) const {
    const auto* item = list != nullptr ? dynamic_cast<const ListItem*>(list->GetItem(row)) : nullptr;
    return item != nullptr ? item->further[1] : -1;
}

std::string PoiSetsPage::RowName(int32_t row) const {
    const TextItem* item = list != nullptr ? list->GetItem(row) : nullptr;
    return item != nullptr ? Utf16ToUtf8String(item->textString()) : std::string();
}

void PoiSetsPage::OnSelect() {
    const int32_t index = RowValue(list->selected);
    if (list->selected < 0 || index < 0) return;
    Hide();
    // Stays on while the file is opened and the results page built. The failure path turns it off
    // in ShowMissing.
    DestBusy(true);
    PoiSetList& sets = UserPoiSets();
    const poisets::Mounted m = poisets::MountSet(sets, kUserSetLayer, index);
    if (!m.opened) {
        poisets::ShowMissing(this);
        return;
    }
    poisets::ReportOpened(sets.name(index), kUserSetLayer, m.attached);
    poisets::OpenResults(this, poisets::kSetsClass, poisets::kUserSetMode, 0, ResultBinding{},
                    Utf8ToUtf16String(std::string(sets.GetDisplayName())));
    DestBusy(false);
}

void PoiSetsPage::OnItemSelected(void* page, const char*, void*, intptr_t) {
    static_cast<PoiSetsPage*>(page)->OnSelect();
}

void PoiSetsPage::OnListClose(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<PoiSetsPage*>(page);
    // Set before Destroy so that destroy hooks can tell a dismissal from a choice.
    self->closedByUser = true;
    self->Destroy();
}

// ---- GuideSetsPage ----

GuideSetsPage::GuideSetsPage(Widget* parent, uint8_t pickMode, void* user, EventHandlerFn callback, intptr_t extra)
    : Page(parent, true, true), pickMode_(pickMode), binding_{user, callback, extra} {
    DestBusy(true);
    AcquireTextSection(poisets::kGuideTextSection);
    // The folder is not read yet: the first press of a guide button that needs a set file does
    // that.
    scanned_ = 0;
    BuildLayout();
    DestBusy(false);
}

GuideSetsPage::~GuideSetsPage() {
    // Balances the acquire in the constructor.
    ReleaseTextSection(poisets::kGuideTextSection);
    GuidePoiSets().Clear();
}

void GuideSetsPage::BuildLayout() {
    const bool wide = poisets::Wide();
    const std::u16string title = DestTextB(poisets::kGuideTitleTextB);
    // The side margins are equal, which centres the label: 120 + 560 + 120 on a width of 800, 90 +
    // 300 + 90 on 480.
    title_ = new TextLabel(this, wide ? 120 : 90, gScreenHeight == 272 ? 16 : 10, gScreenWidth - (wide ? 240 : 180),
                           wide ? 65 : 33, title.data(), static_cast<int32_t>(title.size()));
    title_->SetFont(poisets::kBold, wide ? 26 : 16, wide ? 26 : 16);
    title_->textColour = kBlack565;
    title_->noBackground = true;
    title_->Show();

    // The results page's column of buttons, with the guide's captions.
    const std::array<const char*, kButtonCount> captions = {poisets::DemandText7(1), poisets::DemandText7(2),
                                                            poisets::DemandText7(3)};
    const std::array<ImageButton*, kButtonCount> column = MakeGuideButtonColumn(this, captions);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        ImageButton* b = column[static_cast<size_t>(i)];
        // The button's position travels as the handler's extra value and comes back as the index
        // in OnButton.
        b->AddEventHandler("clicked", this, &OnButtonClicked, i);
        buttons_[static_cast<size_t>(i)] = b;
        b->Show();
    }
}

int32_t GuideSetsPage::OnPaint(const WndMsg& msg) {
    const int32_t r = Page::OnPaint(msg);
    // Drawn after the base class has painted, or its background would cover the frame and the
    // header image.
    DrawSkinFrame(this, 1);
    DrawImage(30, gScreenHeight <= 240 ? 8 : 15, gMenuImageSet, poisets::kGuideHeaderFrame);
    return r;
}

void GuideSetsPage::OnButton(int32_t index) {
    if (index < 0 || index >= kButtonCount) return;
    Hide();
    // The map's own guide needs no set file, so it goes to the results page with an empty set name
    // and without scanning or mounting.
    if (index == kMapGuide) {
        poisets::OpenResults(this, poisets::kGuidesClass, poisets::kMapGuideMode, pickMode_, binding_, {});
        return;
    }
    DestBusy(true);
    PoiSetList& sets = GuidePoiSets();
    // One scan serves the page's whole life; files added to the folder meanwhile show up when the
    // page is next opened. The flag and the list agree because the destructor clears the list and
    // the constructor resets the flag.
    if (scanned_ == 0) {
        sets.Scan(PoiSetFolder(), PoiSetList::kListedSets, poisets::kGuideFiles);
        scanned_ = 1;
    }
    const std::string_view wanted = index == kGuideUk ? kGuideSetUk : kGuideSetEurope;
    int32_t found = -1;
    for (int32_t i = 0; i < sets.count() && found < 0; ++i) {
        if (EqualIgnoringCase(sets.name(i), wanted)) found = i;
    }
    // A guide that is not in the folder gives an empty Mounted and so ends in the same message as
    // a file that fails to open.
    const poisets::Mounted m = found >= 0 ? poisets::MountSet(sets, kGuideSetLayer, found) : poisets::Mounted{};
    if (!m.opened) {
        poisets::ShowMissing(this);
        return;
    }
    poisets::ReportOpened(sets.name(found), kGuideSetLayer, m.attached);
    poisets::OpenResults(this, poisets::kGuidesClass, poisets::kGuideSetMode, pickMode_, binding_,
                    Utf8ToUtf16String(std::string(sets.GetDisplayName())));
    DestBusy(false);
}

void GuideSetsPage::OnButtonClicked(void* page, const char*, void*, intptr_t index) {
    static_cast<GuideSetsPage*>(page)->OnButton(static_cast<int32_t>(index));
}

void RegisterPoiSetPages() {
    SetPageMakerFor(poisets::kSetsClass, [](const PageRequest&) -> Page* { return new PoiSetsPage(nullptr); });
    SetPageMakerFor(poisets::kGuidesClass, [](const PageRequest& request) -> Page* {
        // A request without arguments means pick mode 0.
        const auto pick = static_cast<uint8_t>(request.argCount > 0 ? request.args[0] : 0);
        ResultBinding binding;
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // request without a binding leaves the default one.
        if (const auto* b = std::any_cast<ResultBinding>(&request.data)) binding = *b;
        return new GuideSetsPage(nullptr, pick, binding.user, binding.callback, binding.extra);
    });
}

}  // namespace nav
