// The RDS decoder and TMC reception control every FM tuner driver is built
// on. A driver does the hardware work (seek, step, tune) and feeds in what
// the tuner reports: tuned frequencies, quality samples and RDS groups.
// The base turns the groups into a table of the stations that carry TMC, a
// table of TMC services with their alternative frequencies and the other
// networks that carry them, and the TMC user messages it hands to the TMC
// manager; and it decides which frequency to listen to.
//
// Frequencies are in 0.1 MHz (876 = 87.6 MHz); times are Unix seconds and
// every comparison of two times is unsigned.
//
// Threads: the driver's reader thread calls every operation that changes
// the tables (OnTuned, OnRdsGroup, Tick, OnPoorReception, the sample and
// seek-count setters); the user interface calls the virtual operations,
// SetActive and CopyStatus. One lock guards the tables and the current
// station; it is never held while a virtual operation of the driver runs,
// so a driver may take its own locks and wait for its reader thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "nav/traffic/tmc_message.h"

namespace nav {

class TmcMgr;

// Tuning states of the reception control.
enum RdsTuningState : int {
    kRdsManual = 0,            // control off; the tuner stays where the user put it
    kRdsSearching = 1,         // seeking a TMC station
    kRdsLocked = 2,            // listening to a good TMC station
    kRdsCheckingAf = 3,        // measuring a candidate against the home frequency
    kRdsTryingCandidates = 4,  // measuring each candidate, then taking the best
};
const char* RdsTuningStateName(int state);  // "Manual", "Searching", ...

struct AfEntry {
    uint16_t frequency = 0;
    uint16_t pi = 0;
    uint32_t time = 0;
};

struct OtherNetworkEntry {
    uint16_t pi = 0;
    uint32_t time = 0;
};

// Application ids of RDS-TMC in 3A groups.
inline constexpr uint16_t kRdsTmcAid = 0xCD46;
inline constexpr uint16_t kRdsTmcAidAlt = 0x0D45;
inline constexpr uint32_t kRdsSystemInfoMaxAge = 3600;

// One programme identifier on one frequency on which TMC system
// information was heard.
struct RdsStationRec {
    uint16_t pi = 0;
    uint16_t frequency = 0;
    // 3A variant 0 and 1: flags = the application group code, block 3 =
    // the message, block 4 = the application id (0: not received).
    TmcGroupRecord sys0;
    uint32_t sys0Time = 0;
    TmcGroupRecord sys1;
    uint32_t sys1Time = 0;
    // The provider name: bytes 0..3 from tuning variant 4, 4..7 from 5.
    uint8_t provider[8] = {};

    int ltn() const { return (sys0.block3 >> 6) & 0x3F; }
    bool afi() const { return ((sys0.block3 >> 5) & 1) != 0; }
    int sid() const { return (sys1.block3 >> 6) & 0x3F; }
    int country() const { return pi >> 12; }
};

// A system-information record is fresh when it was received (non-zero
// application id) no more than 3600 s before now; a time at or after now
// counts as fresh.
bool IsRdsSystemInfoFresh(const TmcGroupRecord& info, uint32_t time, uint32_t now);

struct TmcServiceRec {
    uint8_t accepted = 0;  // (country, LTN) was accepted when the record was made
    uint8_t country = 0;
    uint8_t ltn = 0;
    uint8_t sid = 0;
    std::vector<AfEntry> afs;                // most recently heard first
    std::vector<OtherNetworkEntry> others;   // newest first
};

// The station the tuner is on; zero-filled whenever the tuned frequency
// changes. References into the tables are indexes (-1: none), re-resolved
// whenever a table insertion moves records.
struct RdsCurrentStation {
    uint16_t frequency = 0;
    uint32_t tuneTime = 0;
    uint8_t lastQuality = 0;  // 0..15
    uint32_t qualityCount = 0;
    uint32_t qualityTotal = 0;
    uint32_t firstSampleTime = 0;
    uint16_t pi = 0;
    uint32_t lastGroupTime = 0;
    uint32_t last8aTime = 0;
    int station = -1;
    int service = -1;
    bool singleValid = false;
    TmcGroupRecord single;
    uint32_t singleTime = 0;
    int multiCount = 0;
    uint32_t multiTime = 0;
    TmcGroupRecord multi[5];
};

// A consistent copy for the status page.
struct RdsStatus {
    RdsCurrentStation current;
    std::vector<RdsStationRec> stations;
    std::vector<TmcServiceRec> services;
    int state = kRdsManual;
    bool busy = false;
    int seekCount = 0;
    uint32_t userGroups = 0;
};

class RDSMgr {
public:
    static constexpr uint16_t kBandLow = 875;
    static constexpr uint16_t kBandHigh = 1080;
    // The largest age of a candidate list built from a service's
    // alternative frequencies before it may be built again.
    static constexpr uint32_t kCandidateListMaxAge = 600;

    RDSMgr();
    // Frees the tables; the driver has ended its threads before.
    virtual ~RDSMgr();
    RDSMgr(const RDSMgr&) = delete;
    RDSMgr& operator=(const RDSMgr&) = delete;

    // ---- Driver operations (results: 1 done or started, 0 not) ----
    virtual int SeekUp() = 0;
    virtual int SeekDown() = 0;
    // Without a step command of the driver's own: nothing while no
    // frequency is tuned; else the next (previous) frequency, wrapping
    // at the band edges, goes to SetFrequency.
    virtual int StepFrequencyUp();
    virtual int StepFrequencyDown();
    virtual int SetFrequency(int frequency) = 0;
    // After the device resumed; the base does nothing.
    virtual void OnResume() {}

    // ---- What the drivers call ----
    // Keeps the manager (not owned) and a copy of the accepted (country,
    // LTN) pairs; empties the candidate list. True.
    bool BindTmcManager(TmcMgr* manager, int count, const uint8_t* pairs);
    // Reception control on (Searching, seek count 0, candidates emptied)
    // or off (Manual).
    void SetActive(bool on);
    // The periodic decision step.
    void Tick(uint32_t now);
    // The decision step for a station that is not good.
    void OnPoorReception(uint32_t now);
    // The driver learnt the tuned frequency.
    void OnTuned(uint32_t now, uint16_t frequency);
    // One RDS group: blocks A..D and their error levels (0: none).
    void OnRdsGroup(uint32_t now, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t errorA, uint8_t errorB,
                    uint8_t errorC, uint8_t errorD);
    // One quality measurement 0..15: to the total and the count, the last
    // sample, and the first-sample time when the count was 0.
    void AddQualitySample(uint8_t quality, uint32_t now);
    // The last sample counted once more (a driver that counts each group).
    void RepeatQualitySample();
    void SetBusy(bool busy);
    void SetTuningState(int state);
    void SetSeekCount(int count);
    void AddSeekCount(int delta);

    // ---- Queries ----
    bool IsReceptionCurrent(uint32_t now, const RdsStationRec& station) const;
    bool IsServiceAccepted(int country, int ltn) const;
    int state() const;
    bool busy() const;
    int seekCount() const;
    uint16_t frequency() const;
    uint32_t userGroupCount() const;
    RdsCurrentStation current() const;
    void CopyStatus(RdsStatus* out) const;

    // Told (on the thread that made the change, with no lock held) of every
    // change of the tuning state or the tuned frequency; tools print it.
    // Set before the driver opens.
    using StateObserver = std::function<void(int state, uint16_t frequency, uint32_t now)>;
    void SetStateObserver(StateObserver observer) { observer_ = std::move(observer); }

    // Group counters for tools: every group given, and the 8A groups.
    uint32_t groupsSeen() const;
    uint32_t tmcGroupsSeen() const;
    // SelectService calls made.
    uint32_t messagesHanded() const;

protected:
    // What a decision step asks of the driver, done after the lock is
    // released.
    struct Action {
        enum Kind { kNone, kSeekUp, kSetFrequency } kind = kNone;
        int frequency = 0;
    };

    // ---- Decoder internals (the lock held) ----
    void FlushMultiLocked();
    void ChangePiLocked(uint16_t pi, uint32_t now);
    void RefreshServiceLocked(uint32_t now);
    void HandleAfGroupLocked(uint32_t now, uint16_t c);
    void HandleSystemInfoLocked(uint32_t now, uint16_t c, uint16_t d, uint8_t groupCode);
    void HandleTmcGroupLocked(uint32_t now, uint8_t flags, uint16_t c, uint16_t d);
    void AssembleMultiLocked(uint32_t now, const TmcGroupRecord& group);
    void HandOverLocked(uint32_t time, int count, const TmcGroupRecord* groups);
    int FindOrAddStationLocked(uint16_t pi, uint16_t frequency);
    int FindServiceLocked(int country, int ltn, int sid) const;
    int FindOrAddServiceLocked(int country, int ltn, int sid);
    void AddAfLocked(int service, uint16_t frequency, uint16_t pi, uint32_t now);
    void AddOtherNetworkLocked(int service, uint16_t pi, uint32_t time);

    // ---- Reception control internals (the lock held) ----
    Action GoSeekingLocked();
    Action GoodStationLocked(uint32_t now);
    Action PoorStationLocked(uint32_t now);
    // The checked alternative is not taken: back to the home frequency
    // while candidates remain to be checked later, else seeking.
    Action PassOverAfCheckLocked();
    // On to the next candidate; after the last, to the best measured one
    // unless its quality is tooPoor or less (then seeking).
    Action PassOverCandidateLocked(uint8_t tooPoor);
    bool NoAlternativeLocked(uint32_t now);
    bool BuildCandidatesFromServiceLocked(uint32_t now);
    bool BuildCandidatesFromStationsLocked(uint32_t now);
    void ClearCandidatesLocked();
    void Perform(const Action& action);
    // Calls the observer when the state or frequency changed since last told.
    void NotifyObserver(uint32_t now);

    mutable std::recursive_mutex mutex_;
    const uint16_t bandLow_ = kBandLow;
    const uint16_t bandHigh_ = kBandHigh;
    bool busy_ = false;
    int state_ = kRdsManual;
    int seekCount_ = 0;
    RdsCurrentStation cur_;
    std::vector<RdsStationRec> stations_;   // by PI, then frequency
    std::vector<TmcServiceRec> services_;   // by country, LTN, SID
    uint32_t userGroups_ = 0;
    TmcMgr* manager_ = nullptr;
    // Candidates of the reception control.
    size_t candidatePos_ = 0;
    std::vector<AfEntry> candidates_;
    std::vector<uint8_t> candidateQuality_;
    uint32_t candidateTime_ = 0;
    uint16_t homeFrequency_ = 0;
    uint8_t homeQuality_ = 0;
    std::vector<uint8_t> accepted_;  // (country, LTN) pairs
    // Counters for tools.
    uint32_t groupsSeen_ = 0;
    uint32_t tmcGroupsSeen_ = 0;
    uint32_t messagesHanded_ = 0;

private:
    StateObserver observer_;
    int toldState_ = -1;
    uint16_t toldFrequency_ = 0xFFFF;
};

}  // namespace nav
