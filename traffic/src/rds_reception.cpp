// Reception control of RDSMgr: which frequency the tuner listens to.
//
// Every step decides under the lock and records at most one Action (seek up
// or tune); the action runs after the lock is released, because a driver's
// SeekUp/SetFrequency may take its own port lock and wait for its reader
// thread, which in turn calls back into this class.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/traffic/rds_mgr.h"

namespace nav {

namespace {

// A measurement without samples counts 15: a driver that reports no
// quality must still be able to stay on a candidate.
uint8_t RecAverageQuality(const RdsCurrentStation& cur) {
    if (cur.qualityCount == 0) return 15;
    return static_cast<uint8_t>(cur.qualityTotal / cur.qualityCount);
}

void RecResetSamples(RdsCurrentStation& cur) {
    cur.qualityCount = 0;
    cur.qualityTotal = 0;
}

// The frequency and quality of the first candidate with the highest
// quality byte; the list is not empty.
uint16_t RecBestCandidate(const std::vector<AfEntry>& candidates, const std::vector<uint8_t>& quality,
                          uint8_t* bestQuality) {
    size_t best = 0;
    for (size_t i = 1; i < quality.size() && i < candidates.size(); ++i) {
        if (quality[i] > quality[best]) best = i;
    }
    *bestQuality = best < quality.size() ? quality[best] : 0;
    return candidates[best].frequency;
}

}  // namespace

void RDSMgr::SetActive(bool on) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (on) {
            state_ = kRdsSearching;
            seekCount_ = 0;
            ClearCandidatesLocked();
        } else {
            state_ = kRdsManual;
        }
    }
    NotifyObserver(GetUnixTime(nullptr));
}

void RDSMgr::Tick(uint32_t now) {
    Action action;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const uint32_t sinceTune = now - cur_.tuneTime;
        bool poor = sinceTune > 5 && (now - cur_.lastGroupTime > 5 || (sinceTune > 10 && now - cur_.last8aTime > 10));
        if (cur_.service >= 0 && static_cast<size_t>(cur_.service) < services_.size() &&
            !services_[static_cast<size_t>(cur_.service)].accepted) {
            poor = true;
        }
        action = poor ? PoorStationLocked(now) : GoodStationLocked(now);
    }
    Perform(action);
    NotifyObserver(now);
}

void RDSMgr::OnPoorReception(uint32_t now) {
    Action action;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        action = PoorStationLocked(now);
    }
    Perform(action);
    NotifyObserver(now);
}

RDSMgr::Action RDSMgr::GoSeekingLocked() {
    state_ = kRdsSearching;
    seekCount_ = 0;
    ClearCandidatesLocked();
    return Action{Action::kSeekUp, 0};
}

RDSMgr::Action RDSMgr::GoodStationLocked(uint32_t now) {
    switch (state_) {
        case kRdsSearching: {
            if (!busy_ && cur_.service >= 0 && static_cast<size_t>(cur_.service) < services_.size() &&
                services_[static_cast<size_t>(cur_.service)].accepted) {
                state_ = kRdsLocked;
            }
            return {};
        }
        case kRdsLocked: {
            if (cur_.qualityCount == 0 || now - cur_.firstSampleTime <= 5) return {};
            const uint8_t average = RecAverageQuality(cur_);
            RecResetSamples(cur_);
            if (average <= 4) {
                if (NoAlternativeLocked(now)) return GoSeekingLocked();
                candidatePos_ = 0;
                state_ = kRdsTryingCandidates;
                return Action{Action::kSetFrequency, candidates_[0].frequency};
            }
            if (average <= 8) {
                if (NoAlternativeLocked(now)) return GoSeekingLocked();
                homeFrequency_ = cur_.frequency;
                homeQuality_ = average;
                state_ = kRdsCheckingAf;
                return Action{Action::kSetFrequency, candidates_[candidatePos_].frequency};
            }
            ClearCandidatesLocked();
            return {};
        }
        case kRdsCheckingAf: {
            // Binding a manager empties the list whatever the state; treat that
            // like a check with nothing left to try.
            if (candidatePos_ >= candidates_.size()) return GoSeekingLocked();
            const AfEntry& candidate = candidates_[candidatePos_];
            if (candidate.frequency != cur_.frequency) return Action{Action::kSetFrequency, candidate.frequency};
            bool reject = cur_.pi != 0 && cur_.pi != candidate.pi;
            if (!reject) {
                if (now - cur_.firstSampleTime <= 1) return {};
                if (RecAverageQuality(cur_) < homeQuality_) {
                    reject = true;
                } else {
                    if (now - cur_.firstSampleTime > 5) {
                        RecResetSamples(cur_);
                        state_ = kRdsLocked;
                    }
                    return {};
                }
            }
            return PassOverAfCheckLocked();
        }
        case kRdsTryingCandidates: {
            if (candidatePos_ >= candidates_.size()) return GoSeekingLocked();
            const AfEntry& candidate = candidates_[candidatePos_];
            if (candidate.frequency != cur_.frequency) return Action{Action::kSetFrequency, candidate.frequency};
            if (cur_.pi == 0 || cur_.pi == candidate.pi) {
                if (now - cur_.firstSampleTime <= 5) return {};
                candidateQuality_[candidatePos_] = RecAverageQuality(cur_);
                RecResetSamples(cur_);
            }
            // A skipped candidate keeps quality 0.
            return PassOverCandidateLocked(4);
        }
        default:
            return {};
    }
}

RDSMgr::Action RDSMgr::PassOverAfCheckLocked() {
    ++candidatePos_;
    if (candidatePos_ < candidates_.size()) {
        state_ = kRdsLocked;
        return Action{Action::kSetFrequency, homeFrequency_};
    }
    return GoSeekingLocked();
}

RDSMgr::Action RDSMgr::PassOverCandidateLocked(uint8_t tooPoor) {
    ++candidatePos_;
    if (candidatePos_ < candidates_.size())
        return Action{Action::kSetFrequency, candidates_[candidatePos_].frequency};
    uint8_t quality = 0;
    const uint16_t frequency = RecBestCandidate(candidates_, candidateQuality_, &quality);
    ClearCandidatesLocked();
    if (quality <= tooPoor) return GoSeekingLocked();
    state_ = kRdsLocked;
    if (frequency == cur_.frequency) return {};
    return Action{Action::kSetFrequency, frequency};
}

RDSMgr::Action RDSMgr::PoorStationLocked(uint32_t now) {
    // Whatever was being assembled came from a station we no longer trust.
    cur_.singleValid = false;
    FlushMultiLocked();

    switch (state_) {
        case kRdsTryingCandidates: {
            if (candidatePos_ >= candidates_.size()) return GoSeekingLocked();
            if (candidates_[candidatePos_].frequency != cur_.frequency) {
                return Action{Action::kSetFrequency, candidates_[candidatePos_].frequency};
            }
            // Ending on a poor station asks for more than a measured end: 5 is
            // not enough.
            return PassOverCandidateLocked(5);
        }
        case kRdsCheckingAf:
            return PassOverAfCheckLocked();
        case kRdsLocked: {
            if (NoAlternativeLocked(now)) return GoSeekingLocked();
            candidatePos_ = 0;
            state_ = kRdsTryingCandidates;
            return Action{Action::kSetFrequency, candidates_[0].frequency};
        }
        case kRdsSearching: {
            if (busy_) return {};
            if (seekCount_ < 2) {
                return Action{Action::kSeekUp, 0};
            }
            seekCount_ = 0;
            // A list that was used up cannot be tried; start from the stations.
            if (candidatePos_ >= candidates_.size()) ClearCandidatesLocked();
            if (candidates_.empty()) BuildCandidatesFromStationsLocked(now);
            if (candidates_.empty()) {
                return Action{Action::kSeekUp, 0};
            }
            RecResetSamples(cur_);
            state_ = kRdsTryingCandidates;
            return Action{Action::kSetFrequency, candidates_[candidatePos_].frequency};
        }
        default:
            return {};
    }
}

bool RDSMgr::NoAlternativeLocked(uint32_t now) {
    if (candidates_.empty()) return !BuildCandidatesFromServiceLocked(now);
    if (candidatePos_ < candidates_.size()) return false;
    // Used up: a list this young is not built again from the same
    // frequencies, or a poor station would cycle through them for ever.
    if (now - candidateTime_ <= kCandidateListMaxAge) return true;
    return !BuildCandidatesFromServiceLocked(now);
}

bool RDSMgr::BuildCandidatesFromServiceLocked(uint32_t now) {
    ClearCandidatesLocked();
    if (cur_.service < 0 || static_cast<size_t>(cur_.service) >= services_.size()) return false;
    for (const AfEntry& af : services_[static_cast<size_t>(cur_.service)].afs) {
        if (af.frequency != cur_.frequency) candidates_.push_back(af);
    }
    if (candidates_.empty()) return false;
    candidatePos_ = 0;
    candidateQuality_.assign(candidates_.size(), 0);
    candidateTime_ = now;
    return true;
}

bool RDSMgr::BuildCandidatesFromStationsLocked(uint32_t now) {
    ClearCandidatesLocked();
    for (const RdsStationRec& station : stations_) {
        if (!IsReceptionCurrent(now, station)) continue;
        if (FindServiceLocked(station.country(), station.ltn(), station.sid()) < 0) continue;
        AfEntry entry;
        entry.frequency = station.frequency;
        entry.pi = station.pi;
        entry.time = now;
        candidates_.push_back(entry);
    }
    if (candidates_.empty()) return false;
    candidatePos_ = 0;
    candidateQuality_.assign(candidates_.size(), 0);
    candidateTime_ = now;
    return true;
}

void RDSMgr::ClearCandidatesLocked() {
    candidates_.clear();
    candidateQuality_.clear();
    candidatePos_ = 0;
}

void RDSMgr::Perform(const Action& action) {
    switch (action.kind) {
        case Action::kSeekUp:
            SeekUp();
            break;
        case Action::kSetFrequency:
            SetFrequency(action.frequency);
            break;
        case Action::kNone:
            break;
    }
}

}  // namespace nav
