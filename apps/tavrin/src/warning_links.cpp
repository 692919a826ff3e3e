/*
 * Adapts the warners and the TMC manager to the interfaces the map screen calls. The two warner
 * classes keep no state beyond a pointer: a question fills the warner's own record, whose fields
 * are then copied into the screen's, and a switch is passed straight on. The TMC class filters
 * messages for display, and for a route it looks up each remaining link in the message database's
 * location index, using its own view of the roads.
 */
#include "warning_links.h"

#include <algorithm>
#include <mutex>

#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/restriction_warner.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav {

bool CameraWarnerLinks::GetAlert(MapScreen::CameraAlert* out) {
    CameraAlertInfo info;
    // With no alert, out keeps whatever the caller had in it.
    if (warner_->GetAlertInfo(&info) == 0) return false;
    out->kind = static_cast<uint8_t>(info.category);
    out->value = info.value;
    out->unit = info.unitFlag;
    out->distance = info.distance;
    out->tone = info.alertClass;
    out->quiet = info.samePoint;
    return true;
}

void CameraWarnerLinks::Resume(int a, int b) { warner_->Enable(a, b); }

void CameraWarnerLinks::ResetRepeats() { warner_->ClearSectionState(); }

void CameraWarnerLinks::Suppress(int value) { warner_->Disable(value); }

void CameraWarnerLinks::Acknowledge() { warner_->MuteCurrent(); }

void CameraWarnerLinks::GetDisplayRange(int32_t& first, int32_t& last, bool& subset) {
    warner_->GetVisibleRange(first, last, subset);
}

bool CameraWarnerLinks::GetDisplayPoint(int32_t index, bool subset, MapPoint& point, int32_t& type) {
    // The argument order differs: the screen passes subset second, the warner takes it last.
    return warner_->GetPoint(index, point, type, subset);
}

// Reduced to 0 or 1 before narrowing; a plain cast would turn 256 into 0.
void CameraWarnerLinks::SetBrowsing(int on) { warner_->SetShowAll(static_cast<uint8_t>(on != 0 ? 1 : 0)); }

void CameraWarnerLinks::OnRoadLimit(uint16_t country, uint8_t kmh) {
    warner_->SetCountry(country);
    warner_->SetRoadSpeedLimit(kmh);
}

bool RestrictionWarnerLinks::GetWarning(MapScreen::RestrictionAlert* out) {
    RestrictionInfo info;
    if (warner_->GetWarningInfo(&info) == 0) return false;
    out->code = info.code;
    out->distance = info.distance;
    out->link = LinkRef{info.column, info.row, info.word};
    out->type = info.stage;
    return true;
}

void RestrictionWarnerLinks::Suppress(int on) { warner_->Disable(on); }

void RestrictionWarnerLinks::Resume(int on) { warner_->Enable(on); }

// ---- TMC ---------------------------------------------------------------

TmcLinks::TmcLinks(TmcMgr* manager, MapDb* map) : manager_(manager), view_(std::make_unique<RoadView>()) {
    // Without a map the view stays closed: EventsOnRoute then adds nothing, while the active
    // messages still work.
    if (map != nullptr) view_->Open(map);
}

// Defined here because the header only forward-declares RoadView, and the unique_ptr needs the
// complete type to delete it.
TmcLinks::~TmcLinks() { view_->Close(); }

// Appends to out without clearing it. The count covers the filtered messages too: with five active
// and two shown, two are appended and five returned.
int32_t TmcLinks::Collect(std::vector<MapScreen::TmcEvent>* out, bool shownOnly) {
    const std::vector<std::unique_ptr<TmcMessage>> messages = manager_->GetActiveMessages();
    for (const auto& m : messages) {
        if (!shownOnly || IsTmcEventShown(*m)) out->push_back({MapPoint{m->x, m->y}, m->GetEventCategory()});
    }
    return static_cast<int32_t>(messages.size());
}

int32_t TmcLinks::ActiveMessages(std::vector<MapScreen::TmcEvent>* shown) { return Collect(shown, true); }

void TmcLinks::AllActiveMessages(std::vector<MapScreen::TmcEvent>* out) { Collect(out, false); }

void TmcLinks::EventsOnRoute(const Route& route, int32_t fromLink, std::vector<MapScreen::TmcEvent>* out) {
    TmcMessageDb* db = manager_->GetDatabase();
    if (db == nullptr || !view_->isOpen()) return;
    std::vector<const TmcMessage*> taken;
    std::vector<const TmcLocationIndex::LinkEntry*> entries;
    // Held for the whole loop, because the entries and the taken list point at messages of the
    // database rather than at copies.
    std::lock_guard lk(db->lock());
    // A negative fromLink starts at the first link; one at or past the link count adds nothing.
    for (int32_t k = std::max(fromLink, 0); k < route.linkCount(); ++k) {
        const LinkRef& link = route.links[static_cast<size_t>(k)];
        const int32_t tile = view_->FindTile(link.column, link.row);
        if (tile < 0) continue;
        // Travel from start to end looks for the entries without bit 14.
        const int direction = (link.word & kDirMask) == kDirStartToEnd ? 0 : 1;
        db->index().FindLocations(tile, link.index(), direction, &entries);
        for (const TmcLocationIndex::LinkEntry* e : entries) {
            // A message can lie on several links: one found on links 4, 5 and 6 is added once, at
            // link 4, so the output follows the order of the route.
            if (std::find(taken.begin(), taken.end(), e->message) != taken.end()) continue;
            // A message rejected here is not marked as taken, so an entry on a later link can
            // still bring it in.
            if (!IsTmcEventShown(*e->message) || !IsTmcLinkRelevant(*view_, tile, *e)) continue;
            taken.push_back(e->message);
            out->push_back({MapPoint{e->message->x, e->message->y}, e->message->GetEventCategory()});
        }
    }
}

void TmcLinks::Wake() { manager_->Wake(); }

}  // namespace nav
