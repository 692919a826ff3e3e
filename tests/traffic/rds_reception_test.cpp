// The reception control of RDSMgr, driven step by step with explicit times
// through a fake driver that records what it is asked to do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "nav/traffic/rds_mgr.h"

namespace nav {
namespace {

// Pins down the reception control one step at a time: when a station counts as poor, when to lock
// or seek, and how alternative frequencies are measured and compared. A test writes the state, the
// current-station block and the candidates straight into a RecFakeTuner, runs Tick or
// OnPoorReception with a chosen time, then compares the recorded driver calls and the new state.
// Recording a tune does not move the tuner, so a test calls Land itself to arrive there. Land
// replaces the whole current-station block, so Hear, Samples and CurrentService must come after
// it.
constexpr uint32_t kRecNow = 1700000000;
constexpr uint16_t kRecHome = 900;

// Lifts members of RDSMgr into public scope so that a test can set up a state directly. The driver
// operations below leave cur_, state_ and seekCount_ alone, so a change seen there after a step
// was made by the base class or by the test itself.
class RecFakeTuner : public RDSMgr {
public:
    using RDSMgr::BuildCandidatesFromStationsLocked;
    using RDSMgr::busy_;
    using RDSMgr::candidatePos_;
    using RDSMgr::candidateQuality_;
    using RDSMgr::candidates_;
    using RDSMgr::candidateTime_;
    using RDSMgr::cur_;
    using RDSMgr::homeFrequency_;
    using RDSMgr::homeQuality_;
    using RDSMgr::seekCount_;
    using RDSMgr::services_;
    using RDSMgr::state_;
    using RDSMgr::stations_;

    int SeekUp() override {
        Record("seek");
        return 1;
    }
    int SeekDown() override {
        Record("seek down");
        return 1;
    }
    // Frequencies are whole numbers of 100 kHz: 951 is 95.1 MHz and is recorded as "tune 951".
    int SetFrequency(int frequency) override {
        Record("tune " + std::to_string(frequency));
        return 1;
    }

    // The tuner arrived on a frequency: a fresh current-station block.
    void Land(uint16_t frequency, uint32_t now) {
        // The old PI, group times, quality sums and service index go with the old block. Anything
        // a test wants to hold on the new frequency has to be set again after this.
        cur_ = RdsCurrentStation{};
        cur_.frequency = frequency;
        cur_.tuneTime = now;
    }
    // Groups (and 8A groups) came in just now.
    void Hear(uint32_t now, uint16_t pi = 0) {
        // Both times move together, so a station just heard passes the limit for groups and the
        // one for 8A groups. Tests of a single limit write the fields themselves.
        cur_.lastGroupTime = now;
        cur_.last8aTime = now;
        // With pi 0 the PI in the block stays as it was. After Land that means a station whose PI
        // has not come in yet, which the control must not mistake for a wrong PI.
        if (pi != 0) cur_.pi = pi;
    }
    void Samples(uint32_t total, uint32_t count, uint32_t firstTime) {
        // The control averages total over count in whole numbers and measures the time from
        // firstTime, not from the moment of tuning. Samples(9, 2, now - 6) is therefore an average
        // of 4 over 6 s.
        cur_.qualityTotal = total;
        cur_.qualityCount = count;
        cur_.firstSampleTime = firstTime;
    }
    // One service as the current one; its AF list in the given order.
    void CurrentService(bool accepted, const std::vector<uint16_t>& afs = {}) {
        TmcServiceRec service;
        service.accepted = accepted ? 1 : 0;
        service.country = 0xD;
        service.ltn = 1;
        service.sid = 2;
        // The PI is derived from the frequency so that tests can work out the expected one: 951 is
        // 0x3B7, which gives 0xD3B7.
        for (uint16_t f : afs) service.afs.push_back(AfEntry{f, static_cast<uint16_t>(0xD000 + f), kRecNow - 30});
        // The table is replaced, not extended, so index 0 set below always names the service just
        // built.
        services_ = {service};
        cur_.service = 0;
    }
    void Candidates(const std::vector<uint16_t>& frequencies, size_t pos = 0, uint32_t built = kRecNow - 60) {
        candidates_.clear();
        for (uint16_t f : frequencies) candidates_.push_back(AfEntry{f, static_cast<uint16_t>(0xD000 + f), built});
        // candidateQuality_ runs parallel to candidates_ and must have the same length, because a
        // measurement is stored under the candidate's position. A pos equal to the list's size
        // stands for a list that is used up.
        candidateQuality_.assign(frequencies.size(), 0);
        candidatePos_ = pos;
        candidateTime_ = built;
    }
    std::vector<uint16_t> CandidateFrequencies() const {
        std::vector<uint16_t> out;
        for (const AfEntry& e : candidates_) out.push_back(e.frequency);
        return out;
    }

    std::vector<std::string> calls;
    // When set, each driver operation checks from another thread that the
    // base's lock is free.
    bool checkUnlocked = false;
    bool lockWasFree = true;

private:
    void Record(const std::string& call) {
        calls.push_back(call);
        if (checkUnlocked) {
            bool free = false;
            // The attempt is made from a second thread because a thread that already holds a
            // std::mutex may not call try_lock on it again. If the base still held its lock during
            // the driver call, the probe would fail to get it.
            std::thread probe([&] {
                free = mutex_.try_lock();
                if (free) mutex_.unlock();
            });
            // free is written by the probe, so it may be read only after the join.
            probe.join();
            // One failed probe keeps the flag false for the rest of the test, even if later
            // operations find the lock free.
            lockWasFree = lockWasFree && free;
        }
    }
};

using RecCalls = std::vector<std::string>;

// ---- Good or poor ----

struct RecPoorCase {
    const char* name;
    uint32_t sinceTune;
    // The ages are subtracted from kRecNow, so an age of kRecNow itself gives the time 0, which
    // stands for never received.
    uint32_t sinceGroup;
    uint32_t since8a;
    bool accepted;
    bool poor;
};

// The limits are checked on both sides: a group 5 s old is still good and one 6 s old is poor,
// while for 8A groups 10 s is good and 11 s poor. Where nothing was received yet, the time on the
// station counts instead, so a new station gets the same grace. A service that is not accepted is
// poor at once, even with fresh groups.
TEST(RdsReceptionTick, TellsPoorFromGoodStations) {
    const RecPoorCase cases[] = {
        {"new station without groups yet", 5, kRecNow, kRecNow, true, false},
        {"no group for 6 s", 6, 6, 6, true, true},
        {"group 5 s ago", 6, 5, 5, true, false},
        {"no 8A group yet, 10 s on the station", 10, 1, kRecNow, true, false},
        {"no 8A group for 11 s", 11, 1, 11, true, true},
        {"no 8A group for 10 s", 11, 1, 10, true, false},
        {"service not accepted, groups without errors", 0, 0, 0, false, true},
        {"service not accepted after minutes", 300, 0, 0, false, true},
    };
    for (const RecPoorCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        // Searching shows both outcomes in one step: a poor station makes the control seek on, and
        // a good one with an accepted service makes it lock without touching the tuner.
        t.state_ = kRdsSearching;
        t.Land(kRecHome, kRecNow - c.sinceTune);
        t.CurrentService(c.accepted);
        t.cur_.lastGroupTime = kRecNow - c.sinceGroup;
        t.cur_.last8aTime = kRecNow - c.since8a;
        t.Tick(kRecNow);
        if (c.poor) {
            EXPECT_EQ(t.calls, RecCalls{"seek"});
            EXPECT_EQ(t.state_, kRdsSearching);
        } else {
            EXPECT_TRUE(t.calls.empty());
            EXPECT_EQ(t.state_, kRdsLocked);
        }
    }
}

TEST(RdsReceptionTick, PoorStepDropsPartialMessages) {
    RecFakeTuner t;
    t.state_ = kRdsSearching;
    // Twenty seconds on the station without a group make this step poor. The half-received single
    // and multi-group messages must then go, or their parts could be joined with groups from the
    // next station.
    t.Land(kRecHome, kRecNow - 20);
    t.cur_.singleValid = true;
    t.cur_.multiCount = 2;
    t.cur_.multiTime = kRecNow - 3;
    t.cur_.multi[0] = TmcGroupRecord{0x01, 0x8000, 0x1234};
    t.cur_.multi[1] = TmcGroupRecord{0x01, 0x4000, 0x5678};
    t.Tick(kRecNow);
    EXPECT_FALSE(t.cur_.singleValid);
    EXPECT_EQ(t.cur_.multiCount, 0);
}

// ---- Searching ----

TEST(RdsReceptionSearching, LocksOnlyOnAnAcceptedServiceWhenIdle) {
    struct Case {
        const char* name;
        bool busy;
        bool hasService;
        int expect;
    } const cases[] = {
        {"accepted service", false, true, kRdsLocked},
        {"driver busy", true, true, kRdsSearching},
        {"no service identified", false, false, kRdsSearching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsSearching;
        t.busy_ = c.busy;
        t.Land(kRecHome, kRecNow - 2);
        t.Hear(kRecNow);
        // Without this call the fresh block names no service. That is neither good enough to lock
        // nor poor enough to seek, so the control stays in Searching and waits.
        if (c.hasService) t.CurrentService(true);
        t.Tick(kRecNow);
        EXPECT_EQ(t.state_, c.expect);
        EXPECT_TRUE(t.calls.empty());
    }
}

// A station table entry with TMC system information heard at t0 / t1.
RdsStationRec RecStation(uint16_t pi, uint16_t frequency, int ltn, int sid, uint32_t t0, uint32_t t1) {
    RdsStationRec s;
    s.pi = pi;
    s.frequency = frequency;
    // The two system information variants are told apart by the top bits of the middle word, 0 for
    // variant 0 and 0x4000 for variant 1, with the number shifted left by 6. LTN 1 gives 0x0040
    // and SID 2 gives 0x4080.
    s.sys0 = TmcGroupRecord{0x10, static_cast<uint16_t>(ltn << 6), kRdsTmcAid};
    s.sys0Time = t0;
    s.sys1 = TmcGroupRecord{0x10, static_cast<uint16_t>(0x4000 | (sid << 6)), kRdsTmcAid};
    s.sys1Time = t1;
    return s;
}

// A station matches a service when country, LTN and SID agree. The country is the top digit of the
// PI, so 0xD here fits stations such as 0xD123.
TmcServiceRec RecService(int country, int ltn, int sid) {
    TmcServiceRec s;
    s.accepted = 1;
    s.country = static_cast<uint8_t>(country);
    s.ltn = static_cast<uint8_t>(ltn);
    s.sid = static_cast<uint8_t>(sid);
    return s;
}

// A count of 2 means the band has been searched. Below that the control just seeks again; from 2
// on it starts over at 0 and turns to the known stations, or seeks if there are none. The count
// does not rise here because the fake tuner reports no finished seek. A busy driver leaves
// everything untouched, the count included.
TEST(RdsReceptionSearching, PoorStationSeeksUntilTheBandWasSearched) {
    struct Case {
        const char* name;
        bool busy;
        int seekCount;
        bool stations;
        RecCalls calls;
        int state;
        int seekCountAfter;
    } const cases[] = {
        {"busy driver", true, 2, true, {}, kRdsSearching, 2},
        {"first seek", false, 0, true, {"seek"}, kRdsSearching, 0},
        {"second seek", false, 1, true, {"seek"}, kRdsSearching, 1},
        {"band searched, no known station", false, 2, false, {"seek"}, kRdsSearching, 0},
        {"band searched, known stations", false, 3, true, {"tune 951"}, kRdsTryingCandidates, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsSearching;
        t.busy_ = c.busy;
        t.seekCount_ = c.seekCount;
        t.Land(kRecHome, kRecNow - 30);
        // Four samples are left in the sums so that the check below can see them cleared. Samples
        // of the old station must not count towards the first candidate.
        t.Samples(20, 4, kRecNow - 10);
        if (c.stations) {
            t.services_ = {RecService(0xD, 1, 2)};
            t.stations_ = {RecStation(0xD123, 951, 1, 2, kRecNow - 100, kRecNow - 100)};
        }
        t.OnPoorReception(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        EXPECT_EQ(t.seekCount_, c.seekCountAfter);
        if (c.state == kRdsTryingCandidates) {
            EXPECT_EQ(t.cur_.qualityCount, 0u);
            EXPECT_EQ(t.cur_.qualityTotal, 0u);
        }
    }
}

// A station becomes a candidate only if both variants were heard within 3600 s and together name a
// known service. 903 at exactly 3600 s stays, while 902 and 905 fail with one variant at 3601 s.
// For 906 a plain unsigned subtraction would wrap to a huge age, yet a time slightly ahead of now
// has to count as fresh.
TEST(RdsReceptionSearching, CandidatesFromKnownStationsAreFreshAndServed) {
    RecFakeTuner t;
    t.services_ = {RecService(0xD, 1, 2), RecService(0xD, 3, 4)};
    t.stations_ = {
        RecStation(0xD001, 901, 1, 2, kRecNow - 100, kRecNow - 100),    // taken
        RecStation(0xD002, 902, 1, 2, kRecNow - 100, kRecNow - 3601),   // variant 1 too old
        RecStation(0xD003, 903, 3, 4, kRecNow - 3600, kRecNow - 3600),  // just fresh
        RecStation(0xD004, 904, 5, 2, kRecNow - 100, kRecNow - 100),    // no such service
        RecStation(0xD005, 905, 1, 2, kRecNow - 3601, kRecNow - 100),   // variant 0 too old
        RecStation(0xD006, 906, 3, 4, kRecNow + 50, kRecNow),           // heard "after" now
    };
    RdsStationRec silent = RecStation(0xD007, 907, 1, 2, kRecNow, kRecNow);
    // The time of variant 0 is still recent, so it is the missing application ID that must rule
    // the station out.
    silent.sys0.block4 = 0;  // variant 0 never received
    t.stations_.push_back(silent);

    ASSERT_TRUE(t.BuildCandidatesFromStationsLocked(kRecNow));
    EXPECT_EQ(t.CandidateFrequencies(), (std::vector<uint16_t>{901, 903, 906}));
    EXPECT_EQ(t.candidates_[1].pi, 0xD003);
    // The entry carries the time the list was built, not the time the station was heard, which was
    // 3600 s earlier.
    EXPECT_EQ(t.candidates_[1].time, kRecNow);
    EXPECT_EQ(t.candidateQuality_, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(t.candidatePos_, 0u);
    EXPECT_EQ(t.candidateTime_, kRecNow);

    // A failed build must also empty the list, or the candidates of the previous build would
    // remain in use.
    t.stations_.clear();
    EXPECT_FALSE(t.BuildCandidatesFromStationsLocked(kRecNow));
    EXPECT_TRUE(t.candidates_.empty());
}

// ---- Locked ----

TEST(RdsReceptionLocked, AverageQualityChoosesTheNextStep) {
    // The average is cut to a whole number and then sorted: 9 / 2 = 4 is poor, 10 / 2 = 5 up to 17
    // / 2 = 8 is mediocre, and 18 / 2 = 9 is good. Poor leaves the station for its AFs, mediocre
    // only checks one AF and remembers home. The tuned frequency is dropped from the AF list, so a
    // list with nothing else counts as empty.
    struct Case {
        const char* name;
        uint32_t total;
        uint32_t count;
        uint32_t sinceFirst;
        std::vector<uint16_t> afs;
        RecCalls calls;
        int state;
        std::vector<uint16_t> candidates;
    } const cases[] = {
        {"poor average tries the AFs", 9, 2, 6, {kRecHome, 951, 1020}, {"tune 951"}, kRdsTryingCandidates, {951, 1020}},
        {"poor average without AFs", 8, 2, 6, {}, {"seek"}, kRdsSearching, {}},
        {"average 5 checks an AF", 10, 2, 6, {951, 1020}, {"tune 951"}, kRdsCheckingAf, {951, 1020}},
        {"average 8 checks an AF", 17, 2, 6, {951}, {"tune 951"}, kRdsCheckingAf, {951}},
        {"average 6 without AFs", 12, 2, 6, {}, {"seek"}, kRdsSearching, {}},
        {"average 6, only AF is the tuned one", 12, 2, 6, {kRecHome}, {"seek"}, kRdsSearching, {}},
        {"good average", 18, 2, 6, {951}, {}, kRdsLocked, {}},
        {"measured 5 s only", 2, 2, 5, {951}, {}, kRdsLocked, {}},
        {"no samples", 0, 0, 60, {951}, {}, kRdsLocked, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsLocked;
        t.Land(kRecHome, kRecNow - 100);
        t.Hear(kRecNow);
        t.CurrentService(true, c.afs);
        t.Samples(c.total, c.count, kRecNow - c.sinceFirst);
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        EXPECT_EQ(t.CandidateFrequencies(), c.candidates);
        // A decision needs at least one sample and more than 5 s of measuring. Once it is made the
        // sums start again, whatever the outcome; before that they must keep growing.
        const bool measured = c.count > 0 && c.sinceFirst > 5;
        EXPECT_EQ(t.cur_.qualityCount, measured ? 0u : c.count);
        EXPECT_EQ(t.cur_.qualityTotal, measured ? 0u : c.total);
        if (c.state == kRdsCheckingAf) {
            EXPECT_EQ(t.homeFrequency_, kRecHome);
            EXPECT_EQ(t.homeQuality_, c.total / c.count);
        }
    }
}

TEST(RdsReceptionLocked, MediocreStationChecksTheCandidateAtThePosition) {
    RecFakeTuner t;
    t.state_ = kRdsLocked;
    t.Land(kRecHome, kRecNow - 100);
    t.Hear(kRecNow);
    t.CurrentService(true, {951, 1020});
    // The list is 60 s old and not used up, so it is kept and the check goes on at position 1.
    // Rebuilding it here would start again with 951 and never get to 1020.
    t.Candidates({951, 1020}, 1);
    t.Samples(14, 2, kRecNow - 6);
    t.Tick(kRecNow);
    EXPECT_EQ(t.calls, RecCalls{"tune 1020"});
    EXPECT_EQ(t.state_, kRdsCheckingAf);
    EXPECT_EQ(t.homeQuality_, 7);
}

TEST(RdsReceptionLocked, PoorStationTriesTheCandidates) {
    struct Case {
        const char* name;
        std::vector<uint16_t> afs;
        RecCalls calls;
        int state;
    } const cases[] = {
        {"with AFs", {951, 1020}, {"tune 951"}, kRdsTryingCandidates},
        {"without AFs", {}, {"seek"}, kRdsSearching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsLocked;
        t.seekCount_ = 3;
        t.Land(kRecHome, kRecNow - 100);
        // The quality sums are empty here; the step is poor because of the silence alone. It has
        // the same effect as a poor average: try the AFs, or seek if there are none.
        t.cur_.lastGroupTime = kRecNow - 6;
        t.CurrentService(true, c.afs);
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        if (c.state == kRdsTryingCandidates) {
            EXPECT_EQ(t.candidatePos_, 0u);
        }
        if (c.state == kRdsSearching) {
            // The search begins with a fresh count. With the old 3 the band would count as
            // searched before the first seek.
            EXPECT_EQ(t.seekCount_, 0);
        }
    }
}

TEST(RdsReceptionLocked, UsedUpListIsRebuiltOnlyAfter600Seconds) {
    struct Case {
        const char* name;
        uint32_t age;
        std::vector<uint16_t> afs;
        RecCalls calls;
        int state;
    } const cases[] = {
        {"600 s old", 600, {951, 1020}, {"seek"}, kRdsSearching},
        {"601 s old", 601, {951, 1020}, {"tune 951"}, kRdsCheckingAf},
        {"601 s old, no AF left", 601, {kRecHome}, {"seek"}, kRdsSearching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsLocked;
        t.Land(kRecHome, kRecNow - 100);
        t.Hear(kRecNow);
        t.CurrentService(true, c.afs);
        // Position 2 of two candidates means both have been checked. Until the list is more than
        // 600 s old the control gives up the mediocre station and seeks, which keeps it from
        // checking the same two AFs over and over.
        t.Candidates({951, 1020}, 2, kRecNow - c.age);
        t.Samples(12, 2, kRecNow - 6);
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        if (c.state == kRdsCheckingAf) {
            EXPECT_EQ(t.candidatePos_, 0u);
            EXPECT_EQ(t.candidateTime_, kRecNow);
        }
    }
}

// ---- Checking an alternative frequency ----

TEST(RdsReceptionCheckingAf, AcceptsOrRejectsTheCandidate) {
    // Home 900 with quality 6; candidates 951 (PI 0xD3B7) and 1020.
    struct Case {
        const char* name;
        uint16_t tuned;
        uint16_t pi;
        // A candidate is judged against the home quality of 6. An average of 11 / 2 = 5 is
        // rejected after 2 s already, but 12 / 2 = 6 has to hold for 6 s before it is accepted.
        // Without samples the quality counts as 15, and a known PI other than the candidate's
        // rejects it however good the reception is.
        uint32_t total, count, sinceFirst;
        size_t pos;
        RecCalls calls;
        int state;
        size_t posAfter;
    } const cases[] = {
        {"not yet on the candidate", kRecHome, 0, 0, 0, 0, 0, {"tune 951"}, kRdsCheckingAf, 0},
        {"other PI", 951, 0xD111, 30, 2, 9, 0, {"tune 900"}, kRdsLocked, 1},
        {"still measuring", 951, 0, 12, 2, 1, 0, {}, kRdsCheckingAf, 0},
        {"worse than home", 951, 0xD3B7, 11, 2, 2, 0, {"tune 900"}, kRdsLocked, 1},
        {"as good as home, measuring on", 951, 0xD3B7, 12, 2, 5, 0, {}, kRdsCheckingAf, 0},
        {"as good as home for 6 s", 951, 0xD3B7, 12, 2, 6, 0, {}, kRdsLocked, 0},
        {"no samples counts 15", 951, 0, 0, 0, kRecNow, 0, {}, kRdsLocked, 0},
        {"last candidate rejected", 1020, 0, 10, 2, 6, 1, {"seek"}, kRdsSearching, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsCheckingAf;
        t.homeFrequency_ = kRecHome;
        t.homeQuality_ = 6;
        t.Candidates({951, 1020}, c.pos);
        t.Land(c.tuned, kRecNow - 3);
        t.Hear(kRecNow, c.pi);
        t.Samples(c.total, c.count, kRecNow - c.sinceFirst);
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        EXPECT_EQ(t.candidatePos_, c.posAfter);
        // Locked without a driver call means the candidate was accepted and the tuner stays. Its
        // sums start again, so the first locked measurement is not mixed with the check.
        if (c.state == kRdsLocked && c.calls.empty()) {
            EXPECT_EQ(t.cur_.qualityCount, 0u);
        }
        // After the last candidate the control does not go back home but drops the list and seeks.
        if (c.state == kRdsSearching) {
            EXPECT_TRUE(t.candidates_.empty());
        }
    }
}

TEST(RdsReceptionCheckingAf, PoorCandidateIsRejected) {
    struct Case {
        const char* name;
        size_t pos;
        RecCalls calls;
        int state;
    } const cases[] = {
        {"candidates remain", 0, {"tune 900"}, kRdsLocked},
        {"last candidate", 1, {"seek"}, kRdsSearching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsCheckingAf;
        t.homeFrequency_ = kRecHome;
        t.homeQuality_ = 6;
        t.Candidates({951, 1020}, c.pos);
        t.Land(c.pos == 0 ? 951 : 1020, kRecNow - 10);
        // Rejection works as for a worse average: back to home while candidates remain, otherwise
        // on to a seek.
        t.OnPoorReception(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
    }
}

// ---- Trying the candidates ----

TEST(RdsReceptionTrying, MeasuresSkipsAndMovesOn) {
    // Candidates 951 (PI 0xD3B7), 1020 (PI 0xD3FC), 1050.
    struct Case {
        const char* name;
        uint16_t tuned;
        uint16_t pi;
        // A candidate gets 6 s, then its average is stored and the next one is tuned: 15 / 2 gives
        // 7. One with another PI is skipped at once and keeps quality 0, so it cannot win later.
        uint32_t total, count, sinceFirst;
        RecCalls calls;
        size_t posAfter;
        uint8_t quality0;
    } const cases[] = {
        {"not yet on the candidate", kRecHome, 0, 0, 0, 0, {"tune 951"}, 0, 0},
        {"other PI is skipped", 951, 0xD111, 30, 2, 9, {"tune 1020"}, 1, 0},
        {"measuring", 951, 0xD3B7, 14, 2, 5, {}, 0, 0},
        {"measured", 951, 0xD3B7, 15, 2, 6, {"tune 1020"}, 1, 7},
        {"measured before the PI came", 951, 0, 15, 2, 6, {"tune 1020"}, 1, 7},
        {"no samples counts 15", 951, 0xD3B7, 0, 0, kRecNow, {"tune 1020"}, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsTryingCandidates;
        t.Candidates({951, 1020, 1050});
        t.Land(c.tuned, kRecNow - 3);
        t.Hear(kRecNow, c.pi);
        t.Samples(c.total, c.count, kRecNow - c.sinceFirst);
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, kRdsTryingCandidates);
        EXPECT_EQ(t.candidatePos_, c.posAfter);
        EXPECT_EQ(t.candidateQuality_[0], c.quality0);
        if (c.quality0 != 0) {
            EXPECT_EQ(t.cur_.qualityCount, 0u);
        }
    }
}

// A poor step on a frequency other than the candidate's says nothing about the candidate, so the
// tune is repeated and the position stays. On the candidate itself the position moves on and its
// quality stays 0.
TEST(RdsReceptionTrying, PoorCandidateIsPassedOver) {
    struct Case {
        const char* name;
        uint16_t tuned;
        RecCalls calls;
        size_t posAfter;
    } const cases[] = {
        {"not yet on the candidate", kRecHome, {"tune 951"}, 0},
        {"on the candidate", 951, {"tune 1020"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsTryingCandidates;
        t.Candidates({951, 1020});
        t.Land(c.tuned, kRecNow - 10);
        t.OnPoorReception(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, kRdsTryingCandidates);
        EXPECT_EQ(t.candidatePos_, c.posAfter);
        EXPECT_EQ(t.candidateQuality_[0], 0);
    }
}

// After the last of three candidates: 951 and 1020 measured before, the
// last one (1050, tuned) measures 0 in the good step and is passed over in
// the poor step.
TEST(RdsReceptionTrying, TakesTheFirstBestAfterTheLastCandidate) {
    struct Case {
        const char* name;
        // The step decides how good the best must be: in a good step 5 is enough, in a poor step
        // it takes 6. On a tie the earlier candidate wins, and the list is dropped whichever way
        // it ends.
        bool poorStep;
        uint8_t q951, q1020;
        RecCalls calls;
        int state;
    } const cases[] = {
        {"good step, best 5", false, 5, 3, {"tune 951"}, kRdsLocked},
        {"good step, best 4", false, 4, 2, {"seek"}, kRdsSearching},
        {"poor step, best 5", true, 5, 3, {"seek"}, kRdsSearching},
        {"poor step, best 6", true, 2, 6, {"tune 1020"}, kRdsLocked},
        {"first of two equal", false, 9, 9, {"tune 951"}, kRdsLocked},
        {"second is better", false, 8, 9, {"tune 1020"}, kRdsLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFakeTuner t;
        t.state_ = kRdsTryingCandidates;
        t.Candidates({951, 1020, 1050}, 2);
        t.candidateQuality_ = {c.q951, c.q1020, 0};
        t.Land(1050, kRecNow - 10);
        if (c.poorStep) {
            t.cur_.lastGroupTime = kRecNow - 6;
        } else {
            t.Hear(kRecNow, 0xD000 + 1050);
            t.Samples(0, 4, kRecNow - 6);
        }
        t.Tick(kRecNow);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state_, c.state);
        EXPECT_TRUE(t.candidates_.empty());
    }
}

TEST(RdsReceptionTrying, LastCandidateBestStaysWithoutRetuning) {
    RecFakeTuner t;
    t.state_ = kRdsTryingCandidates;
    t.Candidates({951, 1020}, 1);
    t.candidateQuality_ = {6, 0};
    t.Land(1020, kRecNow - 10);
    t.Hear(kRecNow);
    // 40 / 4 = 10 beats the stored 6, and the tuner is already on 1020. Tuning again would
    // interrupt reception for nothing.
    t.Samples(40, 4, kRecNow - 6);
    t.Tick(kRecNow);
    EXPECT_TRUE(t.calls.empty());
    EXPECT_EQ(t.state_, kRdsLocked);
}

// ---- Manual and switching on and off ----

TEST(RdsReceptionManual, DoesNothing) {
    for (bool poor : {false, true}) {
        SCOPED_TRACE(poor ? "poor" : "good");
        RecFakeTuner t;
        // state_ is left as constructed, which is Manual. The average of 1 over 60 s would make a
        // locked control leave the station, so the silence shown below comes from the state alone.
        t.Land(kRecHome, kRecNow - 100);
        t.CurrentService(true, {951});
        t.Samples(2, 2, kRecNow - 60);
        if (!poor) t.Hear(kRecNow);
        t.Tick(kRecNow);
        t.OnPoorReception(kRecNow);
        EXPECT_TRUE(t.calls.empty());
        EXPECT_EQ(t.state_, kRdsManual);
        EXPECT_EQ(t.cur_.qualityCount, 2u);
    }
}

TEST(RdsReceptionActive, SwitchesTheControlAndTellsTheObserver) {
    RecFakeTuner t;
    std::vector<int> told;
    // The observer is set before the first switch so that it hears of that change as well. It is
    // told once for each of the three changes.
    t.SetStateObserver([&](int state, uint16_t, uint32_t) { told.push_back(state); });
    t.seekCount_ = 3;
    t.Candidates({951, 1020}, 1);
    t.SetActive(true);
    EXPECT_EQ(t.state(), kRdsSearching);
    EXPECT_EQ(t.seekCount(), 0);
    // Switching on begins a clean search: the old count and candidates are gone, and no driver
    // call is made until a step asks for one.
    EXPECT_TRUE(t.candidates_.empty());

    // A good accepted station: Locked, and the observer hears of it.
    t.Land(kRecHome, kRecNow - 2);
    t.Hear(kRecNow);
    t.CurrentService(true);
    t.Tick(kRecNow);
    EXPECT_EQ(t.state(), kRdsLocked);

    t.SetActive(false);
    EXPECT_EQ(t.state(), kRdsManual);
    EXPECT_TRUE(t.calls.empty());
    EXPECT_EQ(told, (std::vector<int>{kRdsSearching, kRdsLocked, kRdsManual}));
}

TEST(RdsReceptionActive, DriverRunsWithoutTheLockHeld) {
    RecFakeTuner t;
    t.checkUnlocked = true;
    t.state_ = kRdsLocked;
    t.Land(kRecHome, kRecNow - 100);
    t.Hear(kRecNow);
    t.CurrentService(true, {951});
    // The average of 2 is poor, so this goes to Trying with 951 as the only candidate. Both a tune
    // and a seek are thus probed for the lock.
    t.Samples(4, 2, kRecNow - 6);
    t.Tick(kRecNow);  // tune to 951
    t.Land(951, kRecNow);
    t.OnPoorReception(kRecNow + 1);  // last candidate passed over: seek
    EXPECT_EQ(t.calls, (RecCalls{"tune 951", "seek"}));
    EXPECT_TRUE(t.lockWasFree);
}

// ---- A whole check of two alternative frequencies ----

TEST(RdsReceptionScenario, RejectedAfThenAcceptedAf) {
    RecFakeTuner t;
    t.state_ = kRdsLocked;
    t.Land(kRecHome, kRecNow - 100);
    t.Hear(kRecNow);
    t.CurrentService(true, {951, 1020});
    uint32_t now = kRecNow;

    // Mediocre home: check 951 first.
    t.Samples(12, 2, now - 6);
    t.Tick(now);
    ASSERT_EQ(t.state_, kRdsCheckingAf);
    t.Land(951, now);
    t.Hear(now, 0xD000 + 951);
    t.Samples(8, 2, now);  // 4, worse than home
    now += 2;
    t.Tick(now);
    ASSERT_EQ(t.state_, kRdsLocked);
    EXPECT_EQ(t.candidatePos_, 1u);

    // Back home, still mediocre: check 1020, which is better.
    t.Land(kRecHome, now);
    t.Hear(now);
    // Land cleared the service index, so the service is set again. The candidates and their
    // position survive, which is why the next check goes to 1020.
    t.CurrentService(true, {951, 1020});
    t.Samples(12, 2, now);
    now += 6;
    // Six seconds have passed since the last group, which alone would make the step poor. A fresh
    // group keeps the decision with the average.
    t.Hear(now);
    t.Tick(now);
    ASSERT_EQ(t.state_, kRdsCheckingAf);
    t.Land(1020, now);
    t.Samples(18, 2, now);
    now += 6;
    // 18 / 2 = 9 has now held for 6 s against a home quality of 6, so 1020 is accepted where it
    // stands and no fourth call follows.
    t.Hear(now, 0xD000 + 1020);
    t.Tick(now);
    EXPECT_EQ(t.state_, kRdsLocked);
    EXPECT_EQ(t.calls, (RecCalls{"tune 951", "tune 900", "tune 1020"}));
}

}  // namespace
}  // namespace nav
