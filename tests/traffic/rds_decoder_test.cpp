// The RDS group decoder of RDSMgr: tables, alternative frequencies, other
// networks and the TMC messages handed to the manager.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "nav/traffic/rds_mgr.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav {
namespace {

struct DecHanded {
    int country, table, sid;
    uint32_t time;
    std::vector<TmcGroupRecord> groups;
};

class DecFakeManager : public TmcMgr {
public:
    int SelectService(int country, int table, int serviceId, uint32_t time, int count,
                      const TmcGroupRecord* groups) override {
        calls.push_back({country, table, serviceId, time, std::vector<TmcGroupRecord>(groups, groups + count)});
        return 1;
    }
    std::vector<DecHanded> calls;
};

class DecTestTuner : public RDSMgr {
public:
    int SeekUp() override {
        ++seeks;
        return 1;
    }
    int SeekDown() override {
        ++seeks;
        return 1;
    }
    int SetFrequency(int f) override {
        tunedTo.push_back(f);
        return 1;
    }
    int seeks = 0;
    std::vector<int> tunedTo;

};

constexpr uint16_t kPi = 0xD123;  // country 13
constexpr int kCountry = 13;
constexpr int kLtn = 17;
constexpr int kSid = 42;
constexpr uint16_t kFreq = 900;
constexpr uint32_t kT0 = 1'700'000'000;

uint16_t Sys0(int ltn, bool afi) { return static_cast<uint16_t>((ltn << 6) | (afi ? 0x20 : 0)); }
uint16_t Sys1(int sid) { return static_cast<uint16_t>(0x4000 | (sid << 6)); }

bool SameRec(const TmcGroupRecord& x, const TmcGroupRecord& y) {
    return x.flags == y.flags && x.block3 == y.block3 && x.block4 == y.block4;
}

class RdsDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint8_t pairs[] = {kCountry, kLtn};
        tuner_.BindTmcManager(&manager_, 1, pairs);
        tuner_.OnTuned(kT0, kFreq);
    }

    void Group(uint32_t now, uint16_t b, uint16_t c, uint16_t d, uint16_t pi = kPi) {
        tuner_.OnRdsGroup(now, pi, b, c, d, 0, 0, 0, 0);
    }
    void SysInfo(uint32_t now, uint16_t c, uint16_t pi = kPi, uint16_t aid = kRdsTmcAid) {
        Group(now, 0x3000 | 0x10, c, aid, pi);  // 3A, application group 8A
    }
    // A service on the current station: 3A variant 0 and 1.
    void MakeService(uint32_t now, int ltn = kLtn, int sid = kSid, bool afi = true, uint16_t pi = kPi) {
        SysInfo(now, Sys0(ltn, afi), pi);
        SysInfo(now, Sys1(sid), pi);
    }
    void Tmc(uint32_t now, uint8_t flags, uint16_t c, uint16_t d, uint16_t pi = kPi) {
        Group(now, static_cast<uint16_t>(0x8000 | flags), c, d, pi);
    }
    void Single(uint32_t now, uint16_t c, uint16_t d) { Tmc(now, 0x08 | 3, c, d); }
    const TmcServiceRec& CurrentService() {
        tuner_.CopyStatus(&status_);
        EXPECT_GE(status_.current.service, 0);
        return status_.services.at(static_cast<size_t>(status_.current.service));
    }
    std::vector<uint16_t> AfFrequencies() {
        std::vector<uint16_t> out;
        for (const AfEntry& e : CurrentService().afs) out.push_back(e.frequency);
        return out;
    }

    DecFakeManager manager_;
    DecTestTuner tuner_;
    RdsStatus status_;
};

TEST(RdsDecoderBasics, SystemInfoFreshness) {
    const TmcGroupRecord got{0x10, 0, kRdsTmcAid};
    const TmcGroupRecord none{0x10, 0, 0};
    struct Case {
        TmcGroupRecord info;
        uint32_t time, now;
        bool fresh;
    } cases[] = {
        {got, kT0, kT0 + 3600, true},  {got, kT0, kT0 + 3601, false}, {got, kT0 + 50, kT0, true},
        {none, kT0, kT0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRdsSystemInfoFresh(c.info, c.time, c.now), c.fresh) << c.now - c.time;
    }
}

TEST(RdsDecoderBasics, StepFrequencyWrapsAtBandEdges) {
    struct Case {
        uint16_t from;
        bool up;
        int result, to;
    } cases[] = {{0, true, 0, -1}, {0, false, 0, -1}, {900, true, 1, 901}, {900, false, 1, 899},
                 {1080, true, 1, 875}, {875, false, 1, 1080}};
    for (const Case& c : cases) {
        DecTestTuner t;
        if (c.from != 0) t.OnTuned(kT0, c.from);
        EXPECT_EQ(c.up ? t.StepFrequencyUp() : t.StepFrequencyDown(), c.result) << c.from;
        if (c.to < 0) {
            EXPECT_TRUE(t.tunedTo.empty());
        } else {
            EXPECT_EQ(t.tunedTo, std::vector<int>{c.to}) << c.from;
        }
    }
}

TEST(RdsDecoderBasics, ObserverToldOfStateAndFrequencyChangesOnce) {
    DecTestTuner t;
    std::vector<std::pair<int, uint16_t>> told;
    t.SetStateObserver([&](int state, uint16_t f, uint32_t) { told.emplace_back(state, f); });
    t.OnTuned(kT0, 900);
    t.OnTuned(kT0, 900);
    t.SetTuningState(kRdsSearching);
    t.SetTuningState(kRdsSearching);
    t.OnTuned(kT0 + 1, 950);
    const std::vector<std::pair<int, uint16_t>> want = {{kRdsManual, 900}, {kRdsSearching, 900}, {kRdsSearching, 950}};
    EXPECT_EQ(told, want);
}

TEST(RdsDecoderBasics, QualitySamplesAndRepeats) {
    DecTestTuner t;
    t.OnTuned(kT0, 900);
    t.AddQualitySample(9, kT0 + 2);
    t.AddQualitySample(5, kT0 + 3);
    t.RepeatQualitySample();
    RdsCurrentStation cur = t.current();
    EXPECT_EQ(cur.qualityCount, 3u);
    EXPECT_EQ(cur.qualityTotal, 19u);
    EXPECT_EQ(cur.lastQuality, 5);
    EXPECT_EQ(cur.firstSampleTime, kT0 + 2);
    t.OnTuned(kT0 + 4, 901);  // a new frequency starts a new measurement
    cur = t.current();
    EXPECT_EQ(cur.qualityCount, 0u);
    EXPECT_EQ(cur.qualityTotal, 0u);
}

TEST_F(RdsDecoderTest, OnTunedZeroFillsOnlyForANewFrequency) {
    MakeService(kT0 + 1);
    ASSERT_GE(tuner_.current().service, 0);
    tuner_.OnTuned(kT0 - 10, kFreq);  // same frequency, earlier: the tune time moves back
    RdsCurrentStation cur = tuner_.current();
    EXPECT_EQ(cur.tuneTime, kT0 - 10);
    EXPECT_EQ(cur.pi, kPi);
    tuner_.OnTuned(kT0 + 20, kFreq);  // later: unchanged
    EXPECT_EQ(tuner_.current().tuneTime, kT0 - 10);

    Tmc(kT0 + 2, 1, 0x8000, 0x1111);  // a pending first group
    tuner_.OnTuned(kT0 + 3, 950);
    cur = tuner_.current();
    EXPECT_EQ(cur.frequency, 950);
    EXPECT_EQ(cur.tuneTime, kT0 + 3);
    EXPECT_EQ(cur.pi, 0);
    EXPECT_EQ(cur.station, -1);
    EXPECT_EQ(cur.service, -1);
    EXPECT_EQ(cur.multiCount, 0);
    ASSERT_EQ(manager_.calls.size(), 1u);  // handed over on the old service
    EXPECT_EQ(manager_.calls[0].sid, kSid);
    EXPECT_EQ(manager_.calls[0].groups.size(), 1u);
}

TEST_F(RdsDecoderTest, SingleGroupRepetitionWindow) {
    struct Case {
        uint32_t gap;
        uint16_t secondC;
        size_t handed;
    } cases[] = {{0, 0x1234, 1}, {5, 0x1234, 1}, {6, 0x1234, 2}, {0, 0x1235, 2}};
    uint32_t base = kT0 + 100;
    for (const Case& c : cases) {
        manager_.calls.clear();
        MakeService(base);
        Single(base, 0x1234, 0x5678);
        Single(base + c.gap, c.secondC, 0x5678);
        ASSERT_EQ(manager_.calls.size(), c.handed) << c.gap;
        const DecHanded& h = manager_.calls.back();
        EXPECT_EQ(h.country, kCountry);
        EXPECT_EQ(h.table, kLtn);
        EXPECT_EQ(h.sid, kSid);
        EXPECT_EQ(h.time, base + (c.handed == 2 ? c.gap : 0));
        ASSERT_EQ(h.groups.size(), 1u);
        EXPECT_TRUE(SameRec(h.groups[0], TmcGroupRecord{0x0B, c.handed == 2 ? c.secondC : uint16_t{0x1234}, 0x5678}));
        base += 1000;
        Tmc(base - 1, 0x10 | 2, 0, 0);  // tuning information ends the repetition window
    }
    EXPECT_EQ(tuner_.userGroupCount(), 8u);
}

TEST_F(RdsDecoderTest, MultiGroupEndsAtTheSecondGroupsIndicator) {
    struct Case {
        int indicator;
        size_t groups;
    } cases[] = {{0, 2}, {1, 3}, {3, 5}};
    uint32_t now = kT0 + 10;
    MakeService(now);
    for (const Case& c : cases) {
        manager_.calls.clear();
        const uint32_t first = now;
        std::vector<TmcGroupRecord> sent;
        sent.push_back({2, 0x8000 | 0x0123, 0x4444});
        sent.push_back({2, static_cast<uint16_t>(0x4000 | (c.indicator << 12) | 0x55), 0x5555});
        for (int gsi = c.indicator - 1; gsi >= 0; --gsi) {
            sent.push_back({2, static_cast<uint16_t>((gsi << 12) | 0x66), static_cast<uint16_t>(0x6000 + gsi)});
        }
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_TRUE(manager_.calls.empty()) << c.indicator << " before group " << i;
            Tmc(now++, sent[i].flags, sent[i].block3, sent[i].block4);
        }
        ASSERT_EQ(manager_.calls.size(), 1u) << c.indicator;
        ASSERT_EQ(manager_.calls[0].groups.size(), c.groups);
        EXPECT_EQ(manager_.calls[0].time, first);
        for (size_t i = 0; i < c.groups; ++i) EXPECT_TRUE(SameRec(manager_.calls[0].groups[i], sent[i])) << i;
        EXPECT_EQ(tuner_.current().multiCount, 0);
    }
}

TEST_F(RdsDecoderTest, RepeatedFirstGroupBeforeAndAfterTheSecond) {
    MakeService(kT0 + 1);
    const TmcGroupRecord first{4, 0x8000 | 0x0101, 0x1111};
    const TmcGroupRecord second{4, 0x4000 | (2 << 12) | 0x0202, 0x2222};
    // Repeated before the second: dropped.
    Tmc(kT0 + 2, first.flags, first.block3, first.block4);
    Tmc(kT0 + 2, first.flags, first.block3, first.block4);
    Tmc(kT0 + 3, second.flags, second.block3, second.block4);
    Tmc(kT0 + 3, second.flags, second.block3, second.block4);  // a repeated second group too
    EXPECT_TRUE(manager_.calls.empty());
    EXPECT_EQ(tuner_.current().multiCount, 2);
    // Repeated after the second: the two stored groups go, a new message starts.
    Tmc(kT0 + 4, first.flags, first.block3, first.block4);
    ASSERT_EQ(manager_.calls.size(), 1u);
    ASSERT_EQ(manager_.calls[0].groups.size(), 2u);
    EXPECT_TRUE(SameRec(manager_.calls[0].groups[1], second));
    const RdsCurrentStation cur = tuner_.current();
    EXPECT_EQ(cur.multiCount, 1);
    EXPECT_EQ(cur.multiTime, kT0 + 4);
}

TEST_F(RdsDecoderTest, BrokenMultiGroupSequencesAreHandedOverIncomplete) {
    struct Step {
        uint8_t flags;
        uint16_t c;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<size_t> handedSizes;
    } cases[] = {
        {"second without first", {{3, 0x4000 | 0x1000}}, {}},
        {"subsequent after only a first", {{3, 0x8000}, {3, 0x0000}}, {1}},
        {"indicator above the second's", {{3, 0x8000}, {3, 0x4000 | 0x1000}, {3, 0x2000}}, {2}},
        {"continuity index changes", {{3, 0x8000}, {5, 0x4000 | 0x1000}}, {1}},
        {"a group skipped", {{3, 0x8000}, {3, 0x4000 | 0x3000}, {3, 0x1000}}, {2}},
        {"index 0 ends the message", {{3, 0x8000}, {0, 0x4000}}, {1}},
        {"index 7 ends the message", {{3, 0x8000}, {7, 0x4000}}, {1}},
    };
    uint32_t now = kT0 + 1;
    MakeService(now);
    for (const Case& c : cases) {
        manager_.calls.clear();
        for (const Step& s : c.steps) Tmc(now, s.flags, s.c, 0x4242);
        std::vector<size_t> sizes;
        for (const DecHanded& h : manager_.calls) sizes.push_back(h.groups.size());
        EXPECT_EQ(sizes, c.handedSizes) << c.name;
        EXPECT_EQ(tuner_.current().multiCount, 0) << c.name;
        ++now;
    }
}

TEST_F(RdsDecoderTest, StaleMultiGroupMessageIsFlushedOnTheNextGroup) {
    struct Case {
        uint32_t age;
        bool flushed;
    } cases[] = {{20, false}, {21, true}};
    uint32_t base = kT0 + 10;
    for (const Case& c : cases) {
        manager_.calls.clear();
        MakeService(base);
        Tmc(base, 2, 0x8000, 0x0001);
        Group(base + c.age, 0x2000, 0, 0);  // any group, here 2A
        ASSERT_EQ(manager_.calls.size(), c.flushed ? 1u : 0u) << c.age;
        if (c.flushed) {
            EXPECT_EQ(manager_.calls[0].time, base);
        }
        Tmc(base + c.age, 0x10 | 2, 0, 0);  // clears what is left
        base += 100;
    }
}

TEST_F(RdsDecoderTest, AfGroupCodes) {
    struct Case {
        uint16_t codes;
        std::vector<uint16_t> afs;  // most recent first
    } cases[] = {
        {(224 << 8) | 10, {}},          {(250 << 8) | 10, {}},        {(205 << 8) | 10, {885}},
        {(10 << 8) | 205, {885}},       {(10 << 8) | 20, {895, 885}}, {(0 << 8) | 204, {1079}},
        {(1 << 8) | 255, {876}},
    };
    uint32_t now = kT0 + 1;
    for (const Case& c : cases) {
        DecTestTuner t;
        const uint8_t pairs[] = {kCountry, kLtn};
        t.BindTmcManager(&manager_, 1, pairs);
        t.OnTuned(now, kFreq);
        t.OnRdsGroup(now, kPi, 0x3010, Sys0(kLtn, true), kRdsTmcAid, 0, 0, 0, 0);
        t.OnRdsGroup(now, kPi, 0x3010, Sys1(kSid), kRdsTmcAid, 0, 0, 0, 0);
        t.OnRdsGroup(now, kPi, 0x0000, c.codes, 0, 0, 0, 0, 0);
        RdsStatus st;
        t.CopyStatus(&st);
        ASSERT_GE(st.current.service, 0);
        std::vector<uint16_t> got;
        for (const AfEntry& e : st.services[static_cast<size_t>(st.current.service)].afs) {
            got.push_back(e.frequency);
            EXPECT_EQ(e.pi, kPi);
            EXPECT_EQ(e.time, now);
        }
        EXPECT_EQ(got, c.afs) << c.codes;
    }
}

TEST_F(RdsDecoderTest, AfListNeedsTheAfiFlagAndMovesRepeatsToTheFront) {
    MakeService(kT0 + 1, kLtn, kSid, /*afi=*/false);
    Group(kT0 + 2, 0x0000, (10 << 8) | 20, 0);
    EXPECT_TRUE(AfFrequencies().empty());

    MakeService(kT0 + 3);
    Group(kT0 + 4, 0x0000, (10 << 8) | 20, 0);
    Group(kT0 + 5, 0x0000, (30 << 8) | 10, 0);
    EXPECT_EQ(AfFrequencies(), (std::vector<uint16_t>{885, 905, 895}));
    EXPECT_EQ(CurrentService().afs[0].time, kT0 + 5);
}

TEST_F(RdsDecoderTest, StaleAfEntriesAreDroppedOnRefresh) {
    MakeService(kT0);
    Group(kT0, 0x0000, (10 << 8) | 20, 0);
    MakeService(kT0 + 1000);
    Group(kT0 + 1000, 0x0000, (30 << 8) | 0, 0);
    MakeService(kT0 + 1800);  // the first two are exactly 1800 s old: kept
    EXPECT_EQ(AfFrequencies(), (std::vector<uint16_t>{905, 895, 885}));
    MakeService(kT0 + 1801);
    EXPECT_EQ(AfFrequencies(), (std::vector<uint16_t>{905}));
}

TEST_F(RdsDecoderTest, VersionBGroupsNeedTheirPiInBlockThree) {
    tuner_.OnRdsGroup(kT0 + 1, kPi, 0x0800, 0x9999, 0, 0, 0, 0, 0);
    EXPECT_EQ(tuner_.current().pi, 0);
    EXPECT_EQ(tuner_.current().lastGroupTime, 0u);
    tuner_.OnRdsGroup(kT0 + 2, kPi, 0x0800, kPi, 0, 0, 0, 0, 0);
    EXPECT_EQ(tuner_.current().pi, kPi);
    EXPECT_EQ(tuner_.current().lastGroupTime, kT0 + 2);
    EXPECT_EQ(tuner_.groupsSeen(), 2u);
}

TEST_F(RdsDecoderTest, ErrorLevelsWithAndWithoutTheCurrentPi) {
    MakeService(kT0 + 1);
    struct Case {
        uint16_t pi;
        uint8_t errors[4];
        bool handed;
        uint16_t piAfter;
    } cases[] = {
        {kPi, {0, 0, 1, 0}, true, kPi},
        {kPi, {2, 2, 2, 2}, true, kPi},
        {0xD999, {0, 1, 0, 0}, false, kPi},
        {0xD999, {0, 0, 0, 0}, false, 0xD999},
    };
    uint16_t c = 0x100;
    uint32_t now = kT0 + 2;
    for (const Case& k : cases) {
        manager_.calls.clear();
        tuner_.OnRdsGroup(now, k.pi, 0x8000 | 0x08, ++c, 0x7777, k.errors[0], k.errors[1], k.errors[2], k.errors[3]);
        EXPECT_EQ(manager_.calls.size(), k.handed ? 1u : 0u) << k.pi;
        EXPECT_EQ(tuner_.current().pi, k.piAfter);
        ++now;
    }
}

TEST_F(RdsDecoderTest, PiChangeFlushesAndFindsTheStationAgain) {
    MakeService(kT0 + 1);
    Single(kT0 + 2, 0x1234, 0x5678);
    Tmc(kT0 + 3, 1, 0x8000, 0x0001);
    ASSERT_EQ(manager_.calls.size(), 1u);

    Group(kT0 + 4, 0x2000, 0, 0, 0xD555);  // another programme
    ASSERT_EQ(manager_.calls.size(), 2u);  // the pending first group, on the old service
    EXPECT_EQ(manager_.calls[1].sid, kSid);
    RdsCurrentStation cur = tuner_.current();
    EXPECT_EQ(cur.pi, 0xD555);
    EXPECT_EQ(cur.station, -1);
    EXPECT_EQ(cur.service, -1);
    EXPECT_FALSE(cur.singleValid);
    EXPECT_EQ(cur.last8aTime, 0u);
    EXPECT_EQ(cur.lastGroupTime, kT0 + 4);

    Group(kT0 + 5, 0x2000, 0, 0, kPi);  // back: station and service again
    cur = tuner_.current();
    EXPECT_GE(cur.station, 0);
    EXPECT_GE(cur.service, 0);
    Single(kT0 + 5, 0x1234, 0x5678);  // no longer a repetition
    EXPECT_EQ(manager_.calls.size(), 3u);
}

TEST_F(RdsDecoderTest, SystemInfoVariants) {
    SysInfo(kT0 + 1, Sys0(kLtn, true), kPi, 0x1234);  // another application: ignored
    SysInfo(kT0 + 1, 0x8000, kPi);                    // variant 2: ignored
    tuner_.CopyStatus(&status_);
    EXPECT_TRUE(status_.stations.empty());

    SysInfo(kT0 + 2, Sys0(kLtn, true), kPi, kRdsTmcAidAlt);
    tuner_.CopyStatus(&status_);
    ASSERT_EQ(status_.stations.size(), 1u);
    EXPECT_EQ(status_.current.station, 0);
    EXPECT_EQ(status_.current.service, -1);  // variant 1 missing
    const RdsStationRec& st = status_.stations[0];
    EXPECT_EQ(st.pi, kPi);
    EXPECT_EQ(st.frequency, kFreq);
    EXPECT_TRUE(SameRec(st.sys0, TmcGroupRecord{0x10, Sys0(kLtn, true), kRdsTmcAidAlt}));
    EXPECT_EQ(st.sys0Time, kT0 + 2);

    SysInfo(kT0 + 3, Sys1(kSid));
    tuner_.CopyStatus(&status_);
    EXPECT_EQ(status_.stations[0].sys1Time, kT0 + 3);
    ASSERT_EQ(status_.services.size(), 1u);
    const TmcServiceRec& s = status_.services[0];
    EXPECT_EQ(s.accepted, 1);
    EXPECT_EQ(s.country, kCountry);
    EXPECT_EQ(s.ltn, kLtn);
    EXPECT_EQ(s.sid, kSid);
    // AFI set: this PI is another network of the service, with the
    // variant-0 time.
    ASSERT_EQ(s.others.size(), 1u);
    EXPECT_EQ(s.others[0].pi, kPi);
    EXPECT_EQ(s.others[0].time, kT0 + 2);
}

TEST_F(RdsDecoderTest, SystemInfoChangeFlushesThePendingMessage) {
    struct Case {
        uint16_t c;
        bool flushed;
    } cases[] = {
        {Sys0(kLtn, true), false},     // variant 0 repeated
        {Sys1(kSid), false},           // variant 1 repeated
        {Sys0(kLtn + 1, true), true},  // another table
        {Sys1(kSid + 1), true},        // another service id
    };
    for (const Case& c : cases) {
        DecFakeManager mgr;
        DecTestTuner t;
        const uint8_t pairs[] = {kCountry, kLtn};
        t.BindTmcManager(&mgr, 1, pairs);
        t.OnTuned(kT0, kFreq);
        t.OnRdsGroup(kT0 + 1, kPi, 0x3010, Sys0(kLtn, true), kRdsTmcAid, 0, 0, 0, 0);
        t.OnRdsGroup(kT0 + 1, kPi, 0x3010, Sys1(kSid), kRdsTmcAid, 0, 0, 0, 0);
        t.OnRdsGroup(kT0 + 2, kPi, 0x8002, 0x8000, 0x0001, 0, 0, 0, 0);
        t.OnRdsGroup(kT0 + 3, kPi, 0x3010, c.c, kRdsTmcAid, 0, 0, 0, 0);
        ASSERT_EQ(mgr.calls.size(), c.flushed ? 1u : 0u) << c.c;
        if (c.flushed) {
            EXPECT_EQ(mgr.calls[0].table, kLtn);  // handed over on the old service
            EXPECT_EQ(mgr.calls[0].sid, kSid);
            EXPECT_EQ(t.current().multiCount, 0);
        } else {
            EXPECT_EQ(t.current().multiCount, 1);
        }
    }
}

TEST_F(RdsDecoderTest, ServiceOutsideTheAcceptedListIsKeptButMarked) {
    MakeService(kT0 + 1, kLtn + 5, kSid);
    const TmcServiceRec& s = CurrentService();
    EXPECT_EQ(s.accepted, 0);
    EXPECT_EQ(s.ltn, kLtn + 5);
    EXPECT_FALSE(tuner_.IsServiceAccepted(kCountry, kLtn + 5));
    EXPECT_TRUE(tuner_.IsServiceAccepted(kCountry, kLtn));
}

TEST_F(RdsDecoderTest, NoServiceOrNoManagerHandsNothingOver) {
    Single(kT0 + 1, 0x1234, 0x5678);  // no system information yet
    EXPECT_TRUE(manager_.calls.empty());
    EXPECT_EQ(tuner_.userGroupCount(), 1u);
    EXPECT_EQ(tuner_.tmcGroupsSeen(), 1u);

    DecTestTuner t;
    t.OnTuned(kT0, kFreq);
    t.OnRdsGroup(kT0 + 1, kPi, 0x3010, Sys0(kLtn, true), kRdsTmcAid, 0, 0, 0, 0);
    t.OnRdsGroup(kT0 + 1, kPi, 0x3010, Sys1(kSid), kRdsTmcAid, 0, 0, 0, 0);
    t.OnRdsGroup(kT0 + 2, kPi, 0x8008, 0x1234, 0x5678, 0, 0, 0, 0);
    EXPECT_EQ(t.messagesHanded(), 0u);
    RdsStatus st;
    t.CopyStatus(&st);
    EXPECT_EQ(st.services.size(), 1u);  // tables are still kept
    EXPECT_GE(st.current.service, 0);
}

TEST_F(RdsDecoderTest, StaleSystemInfoLosesTheService) {
    MakeService(kT0 + 1);
    SysInfo(kT0 + 3000, Sys1(kSid));  // variant 1 refreshed, variant 0 ages
    Single(kT0 + 3601, 0x1234, 0x5678);
    EXPECT_EQ(manager_.calls.size(), 1u);
    Single(kT0 + 3602, 0x1234, 0x5679);
    EXPECT_EQ(manager_.calls.size(), 1u);
    EXPECT_EQ(tuner_.current().service, -1);
}

TEST_F(RdsDecoderTest, TuningInformationVariants) {
    MakeService(kT0 + 1);
    Tmc(kT0 + 2, 0x10 | 4, 0x4142, 0x4344);  // "ABCD"
    Tmc(kT0 + 2, 0x10 | 5, 0x4546, 0x4748);  // "EFGH"
    Tmc(kT0 + 3, 0x10 | 6, (10 << 8) | 205, 0xD777);
    Tmc(kT0 + 3, 0x10 | 6, (224 << 8) | 30, 0xD777);  // filler code: nothing
    Tmc(kT0 + 4, 0x10 | 8, 0xD888, 0);
    Tmc(kT0 + 5, 0x10 | 7, 0xD999, 0xDAAA);  // ignored
    tuner_.CopyStatus(&status_);
    ASSERT_EQ(status_.stations.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(status_.stations[0].provider), 8), "ABCDEFGH");
    const TmcServiceRec& s = status_.services.at(static_cast<size_t>(status_.current.service));
    ASSERT_EQ(s.afs.size(), 1u);
    EXPECT_EQ(s.afs[0].frequency, 885);
    EXPECT_EQ(s.afs[0].pi, 0xD777);
    ASSERT_EQ(s.others.size(), 2u);
    EXPECT_EQ(s.others[0].pi, 0xD888);
    EXPECT_EQ(s.others[0].time, kT0 + 4);
    EXPECT_EQ(s.others[1].pi, kPi);
    EXPECT_EQ(tuner_.userGroupCount(), 0u);
    EXPECT_EQ(tuner_.tmcGroupsSeen(), 6u);
}

TEST_F(RdsDecoderTest, TuningVariantNineAddsServicesAndKeepsTheCurrentOne) {
    MakeService(kT0 + 1);
    struct Case {
        int country, ltn, sid;
        uint16_t pi;
    } cases[] = {
        {2, 5, 1, 0x2001},           // sorts before the current service
        {kCountry, kLtn, 1, 0xD002},  // before it, same table
        {15, 1, 1, 0xF003},          // after it
        {2, 5, 1, 0x2004},           // known: only another network
    };
    uint32_t now = kT0 + 2;
    for (const Case& c : cases) {
        const uint16_t block3 = static_cast<uint16_t>((c.ltn << 10) | c.sid);
        const uint16_t block4 = static_cast<uint16_t>((c.country << 12) | (c.pi & 0x0FFF));
        Tmc(now++, 0x10 | 9, block3, block4);
        const TmcServiceRec& cur = CurrentService();
        EXPECT_EQ(cur.ltn, kLtn) << c.pi;
        EXPECT_EQ(cur.sid, kSid) << c.pi;
    }
    tuner_.CopyStatus(&status_);
    ASSERT_EQ(status_.services.size(), 4u);
    for (size_t i = 1; i < status_.services.size(); ++i) {
        const TmcServiceRec& a = status_.services[i - 1];
        const TmcServiceRec& b = status_.services[i];
        EXPECT_LT(std::make_tuple(a.country, a.ltn, a.sid), std::make_tuple(b.country, b.ltn, b.sid));
    }
    const TmcServiceRec& first = status_.services[0];
    EXPECT_EQ(first.accepted, 0);
    ASSERT_EQ(first.others.size(), 2u);
    EXPECT_EQ(first.others[0].pi, 0x2004);  // newest first
    EXPECT_EQ(first.others[1].pi, 0x2001);
    // A message still goes to the current service.
    Single(now, 0x1111, 0x2222);
    ASSERT_EQ(manager_.calls.size(), 1u);
    EXPECT_EQ(manager_.calls[0].table, kLtn);
    EXPECT_EQ(manager_.calls[0].sid, kSid);
}

TEST_F(RdsDecoderTest, OtherNetworkListStaysNewestFirst) {
    MakeService(kT0 + 1);
    // Variant 8 adds with the group time; variant 1 re-adds this PI with
    // the (older) variant-0 time.
    Tmc(kT0 + 10, 0x18, 0xDA00, 0xDB00);
    Tmc(kT0 + 20, 0x18, 0xDC00, 0);
    Tmc(kT0 + 30, 0x18, 0xDA00, 0);  // moves forward to the front
    SysInfo(kT0 + 40, Sys1(kSid));   // kPi with time kT0 + 1: stays at the end
    std::vector<uint16_t> pis;
    std::vector<uint32_t> times;
    for (const OtherNetworkEntry& e : CurrentService().others) {
        pis.push_back(e.pi);
        times.push_back(e.time);
    }
    EXPECT_EQ(pis, (std::vector<uint16_t>{0xDA00, 0xDC00, 0xDB00, kPi}));
    EXPECT_EQ(times, (std::vector<uint32_t>{kT0 + 30, kT0 + 20, kT0 + 10, kT0 + 1}));
}

TEST_F(RdsDecoderTest, StationTableStaysSortedAndTheCurrentStationFollows) {
    struct Tune {
        uint16_t freq, pi;
    } tunes[] = {{950, 0xD500}, {900, 0xD500}, {1000, 0xD100}, {880, 0xD900}, {950, 0xD100}};
    uint32_t now = kT0 + 1;
    for (const Tune& t : tunes) {
        tuner_.OnTuned(now, t.freq);
        MakeService(now, kLtn, kSid, true, t.pi);
        ++now;
    }
    // Back to the first station: found again by PI and frequency.
    tuner_.OnTuned(now, 950);
    Group(now, 0x2000, 0, 0, 0xD500);
    tuner_.CopyStatus(&status_);
    ASSERT_GE(status_.current.station, 0);
    EXPECT_EQ(status_.stations[static_cast<size_t>(status_.current.station)].pi, 0xD500);
    EXPECT_EQ(status_.stations[static_cast<size_t>(status_.current.station)].frequency, 950);
    EXPECT_GE(status_.current.service, 0);

    std::vector<std::pair<uint16_t, uint16_t>> got;
    for (const RdsStationRec& s : status_.stations) got.emplace_back(s.pi, s.frequency);
    const std::vector<std::pair<uint16_t, uint16_t>> want = {
        {0xD100, 950}, {0xD100, 1000}, {0xD500, 900}, {0xD500, 950}, {0xD900, 880}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(status_.services.size(), 1u);
}

TEST_F(RdsDecoderTest, CopyStatusIsAConsistentCopy) {
    MakeService(kT0 + 1);
    tuner_.SetBusy(true);
    tuner_.SetTuningState(kRdsLocked);
    tuner_.SetSeekCount(1);
    tuner_.AddSeekCount(2);
    Single(kT0 + 2, 0x1234, 0x5678);
    tuner_.CopyStatus(&status_);
    EXPECT_TRUE(status_.busy);
    EXPECT_EQ(status_.state, kRdsLocked);
    EXPECT_EQ(status_.seekCount, 3);
    EXPECT_EQ(status_.userGroups, 1u);
    EXPECT_EQ(status_.current.pi, kPi);
    ASSERT_EQ(status_.stations.size(), 1u);
    ASSERT_EQ(status_.services.size(), 1u);
    // A copy: later groups do not change it.
    Group(kT0 + 3, 0x0000, (10 << 8) | 20, 0);
    Tmc(kT0 + 3, 0x19, (3 << 10) | 3, 0x3003);
    EXPECT_TRUE(status_.services[0].afs.empty());
    EXPECT_EQ(status_.services.size(), 1u);
    EXPECT_EQ(tuner_.state(), kRdsLocked);
    EXPECT_TRUE(tuner_.busy());
    EXPECT_EQ(tuner_.seekCount(), 3);
}

// The reader thread grows the tables while another thread copies and
// queries them; run under a thread sanitizer this finds unguarded access.
TEST(RdsDecoderThreads, CopyStatusWhileTheReaderGrowsTheTables) {
    DecFakeManager mgr;
    DecTestTuner t;
    const uint8_t pairs[] = {kCountry, kLtn};
    t.BindTmcManager(&mgr, 1, pairs);
    constexpr int kStations = 200;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < kStations; ++i) {
            const uint32_t now = kT0 + static_cast<uint32_t>(i);
            const uint16_t pi = static_cast<uint16_t>(0xD000 + (i * 37) % 4096);
            t.OnTuned(now, static_cast<uint16_t>(876 + i % 200));
            t.AddQualitySample(static_cast<uint8_t>(i % 16), now);
            t.OnRdsGroup(now, pi, 0x3010, Sys0(i % 64, true), kRdsTmcAid, 0, 0, 0, 0);
            t.OnRdsGroup(now, pi, 0x3010, Sys1(i % 50), kRdsTmcAid, 0, 0, 0, 0);
            t.OnRdsGroup(now, pi, 0x0000, (10 << 8) | 20, 0, 0, 0, 0, 0);
            t.OnRdsGroup(now, pi, 0x8008, static_cast<uint16_t>(i), 0x1111, 0, 0, 0, 0);
        }
        done = true;
    });
    size_t lastStations = 0;
    bool sawOrdered = true;
    std::thread ui([&] {
        RdsStatus st;
        while (!done) {
            t.CopyStatus(&st);
            if (st.stations.size() < lastStations) sawOrdered = false;
            lastStations = st.stations.size();
            for (size_t i = 1; i < st.stations.size(); ++i) {
                if (st.stations[i - 1].pi > st.stations[i].pi) sawOrdered = false;
            }
            if (st.current.service >= static_cast<int>(st.services.size())) sawOrdered = false;
            (void)t.current();
            (void)t.userGroupCount();
            (void)t.frequency();
            (void)t.groupsSeen();
        }
    });
    reader.join();
    ui.join();
    EXPECT_TRUE(sawOrdered);
    RdsStatus st;
    t.CopyStatus(&st);
    EXPECT_EQ(st.stations.size(), static_cast<size_t>(kStations));
    EXPECT_EQ(t.groupsSeen(), 4u * kStations);
    EXPECT_EQ(mgr.calls.size(), static_cast<size_t>(kStations));
}

}  // namespace
}  // namespace nav
