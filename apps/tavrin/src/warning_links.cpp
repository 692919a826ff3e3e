#include "warning_links.h"

#include "nav/traffic/camera_warner.h"
#include "nav/traffic/restriction_warner.h"

namespace nav {

bool CameraWarnerLinks::GetAlert(MapScreen::CameraAlert* out) {
    CameraAlertInfo info;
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
    return warner_->GetPoint(index, point, type, subset);
}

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

}  // namespace nav
