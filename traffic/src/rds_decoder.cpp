// The RDS group decoder of RDSMgr: station and service tables, alternative
// frequencies, other networks and the assembly of TMC user messages. The
// reception control (which frequency to listen to) lives in
// rds_reception.cpp.

#include <algorithm>
#include <utility>

#include "nav/core/sys_helpers.h"
#include "nav/traffic/rds_mgr.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav {

namespace {

// An AF entry older than this is dropped when the service is refreshed.
constexpr uint32_t kRdsDecAfMaxAge = 1800;
// A station heard within this time of its variant-0 information counts as
// another network of its service.
constexpr uint32_t kRdsDecOtherNetworkMaxAge = 1800;
// A single-group message repeated within this time is the same message.
constexpr uint32_t kRdsDecRepeatWindow = 5;
// A multi-group message whose first group is older is handed over as it is.
constexpr uint32_t kRdsDecMultiMaxAge = 20;
// The two-bit GSI of the second group announces how many groups follow it, at most 3; with the
// first and second group that makes 5.
constexpr int kRdsDecMaxGroups = 5;

// flags holds the low five bits of block 2, so two groups with equal content but a different
// continuity index do not count as a repeat.
bool RdsDecSameGroup(const TmcGroupRecord& x, const TmcGroupRecord& y) {
    return x.flags == y.flags && x.block3 == y.block3 && x.block4 == y.block4;
}

int RdsDecGsi(uint16_t block3) { return (block3 >> 12) & 3; }

}  // namespace

const char* RdsTuningStateName(int state) {
    switch (state) {
        case kRdsManual:
            return "Manual";
        case kRdsSearching:
            return "Searching";
        case kRdsLocked:
            return "Locked";
        case kRdsCheckingAf:
            return "CheckingAf";
        case kRdsTryingCandidates:
            return "TryingCandidates";
        default:
            return "Unknown";
    }
}

bool IsRdsSystemInfoFresh(const TmcGroupRecord& info, uint32_t time, uint32_t now) {
    // A zero block 4 marks a slot that was never filled, since only groups with a TMC application
    // id are stored.
    if (info.block4 == 0) return false;
    // A time at or ahead of now counts as fresh. Without that test, a clock set back would make
    // the unsigned difference wrap to a huge age.
    return time >= now || now - time <= kRdsSystemInfoMaxAge;
}

RDSMgr::RDSMgr() = default;

RDSMgr::~RDSMgr() = default;

// ---- Driver operations supplied by the base ----

int RDSMgr::StepFrequencyUp() {
    int f = frequency();
    // Frequency 0 means nothing is tuned yet, so there is no channel to step from and the caller
    // gets 0. Otherwise the step wraps at the band limits.
    if (f == 0) return 0;
    ++f;
    if (f > bandHigh_) f = bandLow_;
    SetFrequency(f);
    return 1;
}

int RDSMgr::StepFrequencyDown() {
    int f = frequency();
    if (f == 0) return 0;
    --f;
    if (f < bandLow_) f = bandHigh_;
    SetFrequency(f);
    return 1;
}

// ---- What the drivers call ----

bool RDSMgr::BindTmcManager(TmcMgr* manager, int count, const uint8_t* pairs) {
    std::lock_guard lock(mutex_);
    manager_ = manager;
    accepted_.clear();
    // accepted_ stays a flat list of country, LTN bytes, two for each of the count pairs. With no
    // pairs given it is empty, and IsServiceAccepted then answers false for every service.
    if (count > 0 && pairs != nullptr) accepted_.assign(pairs, pairs + 2 * static_cast<size_t>(count));
    candidates_.clear();
    candidateQuality_.clear();
    candidatePos_ = 0;
    candidateTime_ = 0;
    return true;
}

void RDSMgr::OnTuned(uint32_t now, uint16_t frequency) {
    {
        std::lock_guard lock(mutex_);
        if (frequency != cur_.frequency) {
            // Has to come before the reset: the hand-over needs cur_.service, which the fresh
            // record no longer holds, so a partly received message would be lost.
            FlushMultiLocked();
            cur_ = RdsCurrentStation{};
            cur_.frequency = frequency;
            cur_.tuneTime = now;
        } else if (cur_.tuneTime > now) {
            // After the clock was set back, this keeps the tuning time from lying in the future.
            cur_.tuneTime = now;
        }
    }
    NotifyObserver(now);
}

void RDSMgr::OnRdsGroup(uint32_t now, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t errorA,
                        uint8_t errorB, uint8_t errorC, uint8_t errorD) {
    std::lock_guard lock(mutex_);
    ++groupsSeen_;
    // Age is checked on every incoming group, whatever its type, so an unfinished message goes out
    // even if the station sends no further TMC groups. One begun at 100 is still kept at 120 and
    // flushed at 121.
    if (cur_.multiCount > 0 && cur_.multiTime < now && now - cur_.multiTime > kRdsDecMultiMaxAge) FlushMultiLocked();

    const bool versionB = (b & 0x0800) != 0;
    // A version B group repeats the PI code in its third block; a mismatch shows that the group
    // was damaged.
    if (versionB && c != a) return;

    if (errorA != 0 || errorB != 0 || errorC != 0 || errorD != 0) {
        // A group with reported errors is used only if its PI matches the current station. A
        // damaged PI must not switch the station and discard its reception state.
        if (a != cur_.pi) return;
    } else if (a != cur_.pi) {
        ChangePiLocked(a, now);
    }
    cur_.lastGroupTime = now;

    // Version B groups serve only as a sign of life through lastGroupTime; the handlers below read
    // the version A layouts.
    if (versionB) return;
    const int type = b >> 12;
    const uint8_t low5 = static_cast<uint8_t>(b & 0x1F);
    switch (type) {
        case 0:
            HandleAfGroupLocked(now, c);
            break;
        case 3:
            HandleSystemInfoLocked(now, c, d, low5);
            break;
        case 8:
            HandleTmcGroupLocked(now, low5, c, d);
            break;
        default:
            break;
    }
}

void RDSMgr::AddQualitySample(uint8_t quality, uint32_t now) {
    std::lock_guard lock(mutex_);
    if (cur_.qualityCount == 0) cur_.firstSampleTime = now;
    cur_.lastQuality = quality;
    cur_.qualityTotal += quality;
    ++cur_.qualityCount;
}

void RDSMgr::RepeatQualitySample() {
    std::lock_guard lock(mutex_);
    // A repeat before any measured sample starts the clock as well: left
    // at 0, the measurement would end at once on a made-up average.
    if (cur_.qualityCount == 0) cur_.firstSampleTime = GetUnixTime(nullptr);
    // Counts the last measured quality once more, so that groups arriving between two measurements
    // also weigh in the average. With a last quality of 10, three repeats add 30 to the total and
    // 3 to the count.
    cur_.qualityTotal += cur_.lastQuality;
    ++cur_.qualityCount;
}

void RDSMgr::SetBusy(bool busy) {
    std::lock_guard lock(mutex_);
    busy_ = busy;
}

void RDSMgr::SetTuningState(int state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    NotifyObserver(GetUnixTime(nullptr));
}

void RDSMgr::SetSeekCount(int count) {
    std::lock_guard lock(mutex_);
    seekCount_ = count;
}

void RDSMgr::AddSeekCount(int delta) {
    std::lock_guard lock(mutex_);
    seekCount_ += delta;
}

// ---- Queries ----

bool RDSMgr::IsReceptionCurrent(uint32_t now, const RdsStationRec& station) const {
    // Both variants must be fresh because the service key is spread over them: variant 0 carries
    // the LTN, variant 1 the SID.
    return IsRdsSystemInfoFresh(station.sys0, station.sys0Time, now) &&
           IsRdsSystemInfoFresh(station.sys1, station.sys1Time, now);
}

bool RDSMgr::IsServiceAccepted(int country, int ltn) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i + 1 < accepted_.size(); i += 2) {
        if (accepted_[i] == country && accepted_[i + 1] == ltn) return true;
    }
    return false;
}

int RDSMgr::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool RDSMgr::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

int RDSMgr::seekCount() const {
    std::lock_guard lock(mutex_);
    return seekCount_;
}

uint16_t RDSMgr::frequency() const {
    std::lock_guard lock(mutex_);
    return cur_.frequency;
}

uint32_t RDSMgr::userGroupCount() const {
    std::lock_guard lock(mutex_);
    return userGroups_;
}

RdsCurrentStation RDSMgr::current() const {
    std::lock_guard lock(mutex_);
    return cur_;
}

void RDSMgr::CopyStatus(RdsStatus* out) const {
    if (out == nullptr) return;
    // One lock spans all the copies, so station and service indexes in the current record fit the
    // lists copied with it.
    std::lock_guard lock(mutex_);
    out->current = cur_;
    out->stations = stations_;
    out->services = services_;
    out->state = state_;
    out->busy = busy_;
    out->seekCount = seekCount_;
    out->userGroups = userGroups_;
}

uint32_t RDSMgr::groupsSeen() const {
    std::lock_guard lock(mutex_);
    return groupsSeen_;
}

uint32_t RDSMgr::tmcGroupsSeen() const {
    std::lock_guard lock(mutex_);
    return tmcGroupsSeen_;
}

uint32_t RDSMgr::messagesHanded() const {
    std::lock_guard lock(mutex_);
    return messagesHanded_;
}

void RDSMgr::NotifyObserver(uint32_t now) {
    int state = 0;
    uint16_t frequency = 0;
    {
        std::lock_guard lock(mutex_);
        if (!observer_) return;
        if (state_ == toldState_ && cur_.frequency == toldFrequency_) return;
        // Remembered before the call, so that an unchanged state and frequency are not reported
        // again. The lock is released before the observer runs, which lets it query this object
        // without holding up other threads.
        toldState_ = state = state_;
        toldFrequency_ = frequency = cur_.frequency;
    }
    observer_(state, frequency, now);
}

// ---- Decoder internals ----

void RDSMgr::FlushMultiLocked() {
    if (cur_.multiCount <= 0) return;
    // Hand over a copy: the buffer is emptied before the manager could
    // possibly reach back into this object.
    TmcGroupRecord groups[kRdsDecMaxGroups];
    const int count = std::min(cur_.multiCount, kRdsDecMaxGroups);
    std::copy(cur_.multi, cur_.multi + count, groups);
    const uint32_t time = cur_.multiTime;
    cur_.multiCount = 0;
    cur_.multiTime = 0;
    std::fill(std::begin(cur_.multi), std::end(cur_.multi), TmcGroupRecord{});
    HandOverLocked(time, count, groups);
}

void RDSMgr::ChangePiLocked(uint16_t pi, uint32_t now) {
    cur_.singleValid = false;
    // Flushed while cur_.service still names the old station's service; the refresh at the end may
    // point it elsewhere.
    FlushMultiLocked();
    cur_.pi = pi;
    cur_.lastGroupTime = 0;
    cur_.last8aTime = 0;
    const auto key = std::make_pair(pi, cur_.frequency);
    auto it = std::lower_bound(stations_.begin(), stations_.end(), key, [](const RdsStationRec& s, const auto& k) {
        return std::make_pair(s.pi, s.frequency) < k;
    });
    // The list is sorted by PI, then frequency. An unknown station stays at -1 here; its record is
    // created only once it sends TMC system information.
    cur_.station = (it != stations_.end() && it->pi == pi && it->frequency == cur_.frequency)
                       ? static_cast<int>(it - stations_.begin())
                       : -1;
    RefreshServiceLocked(now);
}

void RDSMgr::RefreshServiceLocked(uint32_t now) {
    // The service is valid only as long as the station's system information is. Once that expires,
    // messages are no longer handed over until both variants have been received again.
    if (cur_.station < 0 || !IsReceptionCurrent(now, stations_[cur_.station])) {
        cur_.service = -1;
        return;
    }
    const RdsStationRec& st = stations_[cur_.station];
    const int country = st.country(), ltn = st.ltn(), sid = st.sid();
    bool matches = false;
    if (cur_.service >= 0) {
        const TmcServiceRec& s = services_[cur_.service];
        // An unchanged service keeps its index and spares the search. The index can be trusted
        // here because inserting a record shifts it along.
        matches = s.country == country && s.ltn == ltn && s.sid == sid;
    }
    if (!matches) cur_.service = FindOrAddServiceLocked(country, ltn, sid);

    // Most recently heard first: everything from the first stale entry on
    // is stale.
    auto& afs = services_[cur_.service].afs;
    auto stale = std::find_if(afs.begin(), afs.end(),
                              [now](const AfEntry& e) { return e.time < now && now - e.time > kRdsDecAfMaxAge; });
    afs.erase(stale, afs.end());
}

void RDSMgr::HandleAfGroupLocked(uint32_t now, uint16_t c) {
    if (cur_.service < 0 || cur_.station < 0 || !stations_[cur_.station].afi()) return;
    const int first = c >> 8;
    // These two first bytes rule out the whole pair: the second byte must not be read as a
    // frequency either.
    if (first == 224 || first == 250) return;
    for (int code : {first, c & 0xFF}) {
        // Codes 1 to 204 are channels above the band's base in 0.1 MHz steps: code 100 gives 975,
        // or 97.5 MHz. Each byte is judged by itself, so a first byte of 226 is skipped while the
        // second one still counts.
        if (code < 1 || code > 204) continue;
        const int f = kBandLow + code;
        if (f < bandLow_ || f > bandHigh_) continue;
        AddAfLocked(cur_.service, static_cast<uint16_t>(f), cur_.pi, now);
    }
}

void RDSMgr::HandleSystemInfoLocked(uint32_t now, uint16_t c, uint16_t d, uint8_t groupCode) {
    // Group 3A announces other data applications as well; only those with a TMC application id are
    // of interest.
    if (d != kRdsTmcAid && d != kRdsTmcAidAlt) return;
    const int variant = c >> 14;
    if (variant > 1) return;
    if (cur_.station < 0) cur_.station = FindOrAddStationLocked(cur_.pi, cur_.frequency);
    const TmcGroupRecord info{groupCode, c, d};
    {
        RdsStationRec& st = stations_[cur_.station];
        TmcGroupRecord& slot = variant == 0 ? st.sys0 : st.sys1;
        // Both variants keep their field in the same six bits. For example, block 3 of 0x0060 is
        // variant 0 with LTN 1 and bit 5 set.
        const int newField = (c >> 6) & 0x3F;  // LTN in variant 0, SID in variant 1
        const int oldField = (slot.block3 >> 6) & 0x3F;
        if (slot.block4 == 0 || oldField != newField) {
            cur_.singleValid = false;
            // A first or changed LTN or SID means another service. The pending message belongs to
            // the old one, so it goes out before the slot is overwritten and the service is looked
            // up again.
            FlushMultiLocked();
        }
        slot = info;
        (variant == 0 ? st.sys0Time : st.sys1Time) = now;
    }
    // Needed after the slot is stored, since the service key is read from it. If only one variant
    // has arrived so far, the service stays -1 and the step ends below.
    RefreshServiceLocked(now);
    if (cur_.service < 0) return;
    const RdsStationRec& st = stations_[cur_.station];
    if (variant == 0) {
        if ((c >> 5) & 1) AddOtherNetworkLocked(cur_.service, cur_.pi, now);
    } else if (st.afi() && now - st.sys0Time < kRdsDecOtherNetworkMaxAge) {
        AddOtherNetworkLocked(cur_.service, cur_.pi, st.sys0Time);
    }
}

void RDSMgr::HandleTmcGroupLocked(uint32_t now, uint8_t flags, uint16_t c, uint16_t d) {
    ++tmcGroupsSeen_;
    cur_.last8aTime = now;
    const TmcGroupRecord group{flags, c, d};

    if (flags & 0x10) {
        // Tuning information between two user messages ends both the repeat check and any message
        // being assembled.
        cur_.singleValid = false;
        FlushMultiLocked();
        switch (flags & 0x0F) {
            case 4:
            case 5: {
                if (cur_.station < 0) break;
                // The provider name has eight characters sent in two halves: variant 4 fills bytes
                // 0 to 3, variant 5 bytes 4 to 7.
                uint8_t* name = stations_[cur_.station].provider + ((flags & 0x0F) == 4 ? 0 : 4);
                name[0] = static_cast<uint8_t>(c >> 8);
                name[1] = static_cast<uint8_t>(c & 0xFF);
                name[2] = static_cast<uint8_t>(d >> 8);
                name[3] = static_cast<uint8_t>(d & 0xFF);
                break;
            }
            case 6: {
                RefreshServiceLocked(now);
                if (cur_.service < 0) break;
                const int first = c >> 8;
                if (first == 224 || first == 250) break;
                for (int code : {first, c & 0xFF}) {
                    if (code < 1 || code > 204) continue;
                    const int f = kBandLow + code;
                    if (f < bandLow_ || f > bandHigh_) continue;
                    // Unlike the frequencies of group 0A, which are entered under the current PI,
                    // these belong to the station whose PI is in block 4.
                    AddAfLocked(cur_.service, static_cast<uint16_t>(f), d, now);
                }
                break;
            }
            case 8:
                if (cur_.service < 0) break;
                if (c != 0) AddOtherNetworkLocked(cur_.service, c, now);
                if (d != 0) AddOtherNetworkLocked(cur_.service, d, now);
                break;
            case 9: {
                // The country is the top four bits of the PI code. With block 3 at 0x0442 and
                // block 4 at 0xD318 this gives country 13, LTN 1 and SID 2.
                const int country = d >> 12, ltn = (c >> 10) & 0x3F, sid = c & 0x3F;
                int index = FindServiceLocked(country, ltn, sid);
                if (index < 0) {
                    FindOrAddServiceLocked(country, ltn, sid);
                    // Forces the refresh to look the current service up again in the changed list
                    // instead of reusing its index.
                    cur_.service = -1;
                    RefreshServiceLocked(now);
                    // The refresh may itself have added a record.
                    index = FindServiceLocked(country, ltn, sid);
                }
                AddOtherNetworkLocked(index, d, now);
                break;
            }
            default:
                break;
        }
        return;
    }

    ++userGroups_;
    RefreshServiceLocked(now);
    if (cur_.service < 0) return;

    if (flags & 0x08) {
        FlushMultiLocked();
        // The time of the first copy is kept, so repeats do not extend the window: after a message
        // at 100, a copy at 103 is dropped, but one at 106 is handed over again.
        if (cur_.singleValid && cur_.singleTime <= now && now - cur_.singleTime <= kRdsDecRepeatWindow &&
            RdsDecSameGroup(cur_.single, group)) {
            return;
        }
        cur_.singleValid = true;
        cur_.single = group;
        cur_.singleTime = now;
        HandOverLocked(now, 1, &group);
        return;
    }

    const int continuity = flags & 0x07;
    cur_.singleValid = false;
    // Continuity indexes 1 to 6 mark multi-group messages; 0 and 7 belong to none, so whatever was
    // being assembled is closed.
    if (continuity == 0 || continuity == 7) {
        FlushMultiLocked();
        return;
    }
    AssembleMultiLocked(now, group);
}

void RDSMgr::AssembleMultiLocked(uint32_t now, const TmcGroupRecord& group) {
    if (group.block3 & 0x8000) {
        if (cur_.multiCount > 0) {
            // While only the first group is stored, an identical one is its repeat. Any other
            // first group starts a new message, and the previous one is handed over as far as it
            // got.
            if (cur_.multiCount == 1 && RdsDecSameGroup(cur_.multi[0], group)) return;
            FlushMultiLocked();
        }
        cur_.multi[0] = group;
        cur_.multiCount = 1;
        cur_.multiTime = now;
        return;
    }

    int slot;
    if (group.block3 & 0x4000) {
        slot = 1;
    } else {
        // Later groups are placed by counting down from the GSI of the second group, so they need
        // that group, and their own GSI cannot exceed it.
        if (cur_.multiCount < 2 || RdsDecGsi(group.block3) > RdsDecGsi(cur_.multi[1].block3)) {
            FlushMultiLocked();
            return;
        }
        // With GSI 2 in the second group, the group with GSI 1 goes to slot 2 and the one with GSI
        // 0 to slot 3.
        slot = RdsDecGsi(cur_.multi[1].block3) - RdsDecGsi(group.block3) + 1;
    }

    if (slot == cur_.multiCount) {
        // All groups of a message share one continuity index; a different one means that this
        // group belongs to another message.
        if ((group.flags & 0x07) != (cur_.multi[0].flags & 0x07)) {
            FlushMultiLocked();
            return;
        }
        cur_.multi[slot] = group;
        ++cur_.multiCount;
        // Complete at the announced size: GSI 2 in the second group means 2 + 2 = 4 groups.
        // Flushing here avoids waiting for the next message or the age limit.
        if (cur_.multiCount == kRdsDecMaxGroups || cur_.multiCount == RdsDecGsi(cur_.multi[1].block3) + 2) {
            FlushMultiLocked();
        }
        return;
    }
    // A repeat of the group stored last is ignored. Anything else out of order means a group was
    // missed, so the part received so far is handed over.
    if (slot == cur_.multiCount - 1 && RdsDecSameGroup(cur_.multi[slot], group)) return;
    FlushMultiLocked();
}

void RDSMgr::HandOverLocked(uint32_t time, int count, const TmcGroupRecord* groups) {
    // Without a manager or a known service the message is dropped and not counted. The manager is
    // called with mutex_ still held.
    if (manager_ == nullptr || cur_.service < 0) return;
    const TmcServiceRec& s = services_[cur_.service];
    manager_->SelectService(s.country, s.ltn, s.sid, time, count, groups);
    ++messagesHanded_;
}

int RDSMgr::FindOrAddStationLocked(uint16_t pi, uint16_t frequency) {
    const auto key = std::make_pair(pi, frequency);
    auto it = std::lower_bound(stations_.begin(), stations_.end(), key, [](const RdsStationRec& s, const auto& k) {
        return std::make_pair(s.pi, s.frequency) < k;
    });
    const int index = static_cast<int>(it - stations_.begin());
    if (it != stations_.end() && it->pi == pi && it->frequency == frequency) return index;
    RdsStationRec rec;
    rec.pi = pi;
    rec.frequency = frequency;
    stations_.insert(it, rec);
    // The insertion moves later records up by one, so the current index moves with them to keep
    // naming the same station.
    if (cur_.station >= index) ++cur_.station;
    return index;
}

namespace {

bool RdsDecServiceBefore(const TmcServiceRec& s, int country, int ltn, int sid) {
    if (s.country != country) return s.country < country;
    if (s.ltn != ltn) return s.ltn < ltn;
    return s.sid < sid;
}

}  // namespace

int RDSMgr::FindServiceLocked(int country, int ltn, int sid) const {
    // Relies on the list being sorted by country, LTN and SID, the order in which
    // FindOrAddServiceLocked inserts.
    auto it = std::partition_point(services_.begin(), services_.end(), [&](const TmcServiceRec& s) {
        return RdsDecServiceBefore(s, country, ltn, sid);
    });
    if (it != services_.end() && it->country == country && it->ltn == ltn && it->sid == sid) {
        return static_cast<int>(it - services_.begin());
    }
    return -1;
}

int RDSMgr::FindOrAddServiceLocked(int country, int ltn, int sid) {
    auto it = std::partition_point(services_.begin(), services_.end(), [&](const TmcServiceRec& s) {
        return RdsDecServiceBefore(s, country, ltn, sid);
    });
    const int index = static_cast<int>(it - services_.begin());
    if (it != services_.end() && it->country == country && it->ltn == ltn && it->sid == sid) return index;
    TmcServiceRec rec;
    // Evaluated once, against the list of accepted pairs as it stands when the record is created.
    rec.accepted = IsServiceAccepted(country, ltn) ? 1 : 0;
    rec.country = static_cast<uint8_t>(country);
    rec.ltn = static_cast<uint8_t>(ltn);
    rec.sid = static_cast<uint8_t>(sid);
    services_.insert(it, std::move(rec));
    // Same shift as for stations. Callers holding another index or a reference into the list must
    // fetch it again after this.
    if (cur_.service >= index) ++cur_.service;
    return index;
}

void RDSMgr::AddAfLocked(int service, uint16_t frequency, uint16_t pi, uint32_t now) {
    if (service < 0 || service >= static_cast<int>(services_.size())) return;
    auto& afs = services_[service].afs;
    auto it = std::find_if(afs.begin(), afs.end(),
                           [&](const AfEntry& e) { return e.frequency == frequency && e.pi == pi; });
    // Removing the old entry and inserting at the front keeps the list ordered by most recent
    // time, on which the removal of stale entries relies. The same frequency may appear under
    // several PI codes.
    if (it != afs.end()) afs.erase(it);
    afs.insert(afs.begin(), AfEntry{frequency, pi, now});
}

void RDSMgr::AddOtherNetworkLocked(int service, uint16_t pi, uint32_t time) {
    if (service < 0 || service >= static_cast<int>(services_.size())) return;
    auto& others = services_[service].others;
    auto it = std::find_if(others.begin(), others.end(), [pi](const OtherNetworkEntry& e) { return e.pi == pi; });
    if (it != others.end()) {
        it->time = time;
        // Forward only: before the first entry ahead of it that is older.
        auto ahead = std::find_if(others.begin(), it, [time](const OtherNetworkEntry& e) { return e.time < time; });
        // Moves the entry up to that place and shifts those between back by one. If nothing ahead
        // is older, the range is empty and the order stays.
        std::rotate(ahead, it, it + 1);
        return;
    }
    // Entries run from newest to oldest, and one with an equal time stays ahead of the new one.
    // With times 50, 40, 30, a new 40 goes just before 30.
    auto older = std::find_if(others.begin(), others.end(), [time](const OtherNetworkEntry& e) { return e.time < time; });
    others.insert(older, OtherNetworkEntry{pi, time});
}

}  // namespace nav
