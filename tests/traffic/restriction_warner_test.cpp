// The restriction warner: whether a restriction concerns the vehicle, as a
// table; drives through its real thread on a fake look-ahead, engine and
// voice; and the thread fed positions, routes and user switches from
// other threads, with a real navigation engine, and destroyed mid-drive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/core/app_messages.h"
#include "nav/guidance/guide_types.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/test/graph_card.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/road_sketch.h"
#include "nav/traffic/restriction_warner.h"
#include "nav/userdata/settings.h"
#include "warner_voice.h"

namespace nav {
namespace {
namespace restriction_warner_test {

using Keys = std::vector<std::string>;
using traffic_test::RecordingVoice;
using Entry = RestrictionSearch::Entry;

constexpr uint32_t kWaitMs = 60000;  // a safety net, never a schedule

// Codes as the card builder writes them: limits with bit 6 and sub-kind 1.
uint32_t Limit(uint32_t kind, uint32_t value) { return kind | 0x40 | 0x1000 | (value << 16); }
uint32_t Sign(uint32_t type) { return 12 | (type << 8); }
uint32_t ClassBan(uint32_t value = 0) { return 6 | 0x40 | (value << 16); }

// A truck: route cost mode 5, 40 t, hazard classes 3 and 7.
MetricVehicleProfile Truck() {
    MetricVehicleProfile p;
    p.format = 4;
    p.limits = {400, 4000, 1000, 255, 1650};
    p.classCode = 0;
    p.hazardCodeA = 3;
    p.hazardCodeB = 7;
    return p;
}

MetricVehicleProfile Caravan() {
    MetricVehicleProfile p = Truck();
    p.classCode = 2;  // cost mode 4
    return p;
}

// ---- Whether a restriction concerns the vehicle ---------------------------

TEST(RestrictionWarnerDecisions, CheckVehicleTable) {
    const MetricVehicleProfile truck = Truck();
    const MetricVehicleProfile caravan = Caravan();
    MetricVehicleProfile noHazards = Truck();
    noHazards.hazardCodeA = 0;
    noHazards.hazardCodeB = 0;
    struct Row {
        const char* what;
        uint32_t code;
        const MetricVehicleProfile* profile;
        uint8_t filter;
        int result;  // 0 concerns
        uint8_t noLimit;
        uint8_t ban;
    };
    const Row rows[] = {
        {"kind 13, no profile", 13 | 0x40, nullptr, 0, 1, 1, 0},
        {"kind 13, profile", 13, &truck, 0, 1, 1, 0},
        // Kind 0 and its qualifier: (bits 12-15 not 0) or (bit 31 set and bit 30 clear).
        {"kind 0 below the vehicle", Limit(0, 380), &truck, 0, 0, 0, 0},
        {"kind 0 equal", Limit(0, 400), &truck, 0, 1, 1, 0},
        {"kind 0 above", Limit(0, 420), &truck, 0, 1, 1, 0},
        {"kind 0, no profile", Limit(0, 380), nullptr, 0, 0, 1, 0},
        {"kind 0 without qualifier", 0x40 | (380u << 16), &truck, 0, 1, 1, 0},
        {"kind 0 without qualifier, no profile", 0x40 | (380u << 16), nullptr, 0, 1, 1, 0},
        {"kind 0 bit 31 only", 0x80000000u | (380u << 16), &truck, 0, 0, 0, 0},
        {"kind 0 bits 31 and 30", 0xC0000000u | (380u << 16), &truck, 0, 1, 1, 0},
        {"kind 0 bit 30 only", 0x40000000u | (380u << 16), &truck, 0, 1, 1, 0},
        {"kind 0 sub-kind with bit 30", 0x40000000u | 0x2000 | (380u << 16), &truck, 0, 0, 0, 0},
        // Weights and the other dimensions.
        {"kind 1 below", Limit(1, 750), &truck, 0, 0, 0, 0},
        {"kind 1 equal", Limit(1, 4000), &truck, 0, 1, 1, 0},
        {"kind 1 above", Limit(1, 4400), &truck, 0, 1, 1, 0},
        {"kind 1, no profile", Limit(1, 750), nullptr, 0, 0, 1, 0},
        {"kind 2 below", Limit(2, 900), &truck, 0, 0, 0, 0},
        {"kind 2 equal", Limit(2, 1000), &truck, 0, 1, 1, 0},
        {"kind 2 above", Limit(2, 1100), &truck, 0, 1, 1, 0},
        {"kind 2, no profile", Limit(2, 900), nullptr, 0, 0, 1, 0},
        {"kind 3 below", Limit(3, 250), &truck, 0, 0, 0, 0},
        {"kind 3 equal", Limit(3, 255), &truck, 0, 1, 1, 0},
        {"kind 3 above", Limit(3, 300), &truck, 0, 1, 1, 0},
        {"kind 3, no profile", Limit(3, 250), nullptr, 0, 0, 1, 0},
        {"kind 4 below", Limit(4, 1200), &truck, 0, 0, 0, 0},
        {"kind 4 equal", Limit(4, 1650), &truck, 0, 1, 1, 0},
        {"kind 4 above", Limit(4, 1800), &truck, 0, 1, 1, 0},
        {"kind 4, no profile", Limit(4, 1200), nullptr, 0, 0, 1, 0},
        // The class ban: every vehicle without a profile; with one, cost
        // mode 5 under its weight.
        {"class ban, no profile", ClassBan(), nullptr, 0, 0, 1, 1},
        {"class ban, truck", ClassBan(), &truck, 0, 0, 0, 1},
        {"class ban over 7.5 t, truck", ClassBan(750), &truck, 0, 0, 0, 1},
        {"class ban equal weight, truck", ClassBan(4000), &truck, 0, 1, 1, 0},
        {"class ban over 44 t, truck", ClassBan(4400), &truck, 0, 1, 1, 0},
        {"class ban, caravan (cost mode 4)", ClassBan(), &caravan, 0, 1, 1, 0},
        // A plain ban (not bit 6 alone).
        {"plain ban, no profile", 6 | 0x80, nullptr, 0, 0, 1, 0},
        {"plain ban, profile", 6 | 0x80, &truck, 0, 1, 1, 0},
        {"plain ban bits 6 and 7, profile", 6 | 0xC0, &truck, 0, 1, 1, 0},
        // Hazardous goods.
        {"hazard, no profile", Limit(5, 3), nullptr, 0, 0, 1, 0},
        {"hazard any class, class A set", Limit(5, 0), &truck, 0, 0, 0, 0},
        {"hazard class A", Limit(5, 3), &truck, 0, 0, 0, 0},
        {"hazard class B", Limit(5, 7), &truck, 0, 0, 0, 0},
        {"hazard other class", Limit(5, 4), &truck, 0, 1, 1, 0},
        {"hazard any class, no classes", Limit(5, 0), &noHazards, 0, 1, 1, 0},
        // Signs by type and settings byte 46.
        {"sign 3", Sign(3), &truck, 0, 0, 1, 0},
        {"sign 3, filter", Sign(3), &truck, 1, 1, 1, 0},
        {"sign 6, filter", Sign(6), nullptr, 1, 0, 1, 0},
        {"sign 1", Sign(1), &truck, 0, 1, 1, 0},
        {"other kind", 7 | 0x40, nullptr, 0, 1, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint8_t noLimit = 1;
        uint8_t ban = 0;
        EXPECT_EQ(RestrictionWarner::CheckVehicle(r.code, r.profile, r.filter, &noLimit, &ban), r.result);
        EXPECT_EQ(noLimit, r.noLimit);
        EXPECT_EQ(ban, r.ban);
    }

    // Warned sign types: 6, 7, 8 and 10 always; 2, 3 and 11 unless byte 46 is 1.
    for (uint32_t type = 0; type < 16; ++type) {
        SCOPED_TRACE(type);
        const bool always = type == 6 || type == 7 || type == 8 || type == 10;
        const bool common = type == 2 || type == 3 || type == 11;
        EXPECT_EQ(RestrictionWarner::IsWarnedSign(type, 0), always || common);
        EXPECT_EQ(RestrictionWarner::IsWarnedSign(type, 1), always);
    }
}

// The settings' profile against a card's limit (hundredths of metres),
// one vehicle entered in metres and one in feet and inches.
TEST(RestrictionWarnerDecisions, SettingsProfileAgainstCardLimit) {
    SetSettingsMapRegion("eu");
    struct Case {
        const char* what;
        int32_t width;  // cm, or whole feet in hundredths
        int32_t inches;
        uint8_t imperial;
        uint32_t cardLimit;
        int result;
    };
    const Case cases[] = {
        {"2.55 m under 2.50 m", 255, 0, 0, 250, 0},
        {"2.55 m under 2.55 m", 255, 0, 0, 255, 1},
        {"8 ft 4 in (2.54 m) under 2.50 m", 800, 4, 1, 250, 0},
        {"8 ft 4 in (2.54 m) under 2.55 m", 800, 4, 1, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        VehicleProfile p;
        p.width = c.width;
        p.widthInches = c.inches;
        p.imperial[1] = c.imperial;
        p.weight = 4000;  // 40 t in hundredths
        settings.AddProfile(p);
        MetricVehicleProfile m;
        ASSERT_TRUE(settings.GetCurrentProfileMetric(&m));
        uint8_t noLimit = 1;
        uint8_t ban = 0;
        EXPECT_EQ(RestrictionWarner::CheckVehicle(Limit(3, c.cardLimit), &m, 0, &noLimit, &ban), c.result);
        // A 7.5 t weight limit as the card writes it.
        EXPECT_EQ(RestrictionWarner::CheckVehicle(Limit(1, 750), &m, 0, &noLimit, &ban), 0);
    }
}

// ---- Fakes -------------------------------------------------------------------

// The list the look-ahead would hand out; distances as handed out. Called
// on the warner's thread under its lock; the test changes it only between
// evaluations.
class FakeSearch final : public RestrictionSearch {
public:
    struct Call {
        bool onRoute = false;
        LinkRef link{};
        int32_t routeIndex = 0;
        int32_t offset = 0;
    };
    bool Open(MapDb*) override { return true; }
    void Close() override { closed = true; }
    int MapType() override { return mapType; }
    void SetRoute(const Route* route) override { route_ = route; }
    bool HasRoute() override { return route_ != nullptr; }
    bool SearchOnRoute(const LinkRef& link, int32_t routeIndex, int32_t offset, Entry* out) override {
        calls.push_back({true, link, routeIndex, offset});
        return Search(out);
    }
    bool SearchAhead(const LinkRef& link, int32_t offset, Entry* out) override {
        calls.push_back({false, link, 0, offset});
        route_ = nullptr;  // the look-ahead drops its route
        return Search(out);
    }
    bool First(Entry* out) override {
        read_ = 0;
        return Get(out);
    }
    bool Next(Entry* out) override {
        if (read_ + 1 >= entries.size()) return false;
        ++read_;
        return Get(out);
    }
    int RoadLevel(const LinkRef&) override { return level; }

    // One restriction on its own link, at a distance ahead.
    void Place(uint32_t code, int32_t distance, uint16_t word = 0x11, uint8_t number = 0) {
        entries.clear();
        Add(code, distance, word, number);
    }
    void Add(uint32_t code, int32_t distance, uint16_t word, uint8_t number = 0) {
        Entry e;
        e.column = 3;
        e.row = 4;
        e.word = word;
        e.distance = distance;
        e.code = code;
        e.number = number;
        entries.push_back(e);
    }
    void MoveBy(int32_t metres) {
        for (Entry& e : entries) e.distance -= metres;
    }

    int mapType = 4;
    int level = 2;
    bool closed = false;
    std::vector<Entry> entries;
    std::vector<Call> calls;

private:
    bool Search(Entry* out) {
        // Reads the route as the look-ahead would: a freed one shows.
        if (route_ != nullptr) routeLinksSeen += route_->links.size();
        read_ = 0;
        return Get(out);
    }
    bool Get(Entry* out) {
        if (read_ >= entries.size()) return false;
        *out = entries[read_];
        return true;
    }
    const Route* route_ = nullptr;
    size_t read_ = 0;

public:
    size_t routeLinksSeen = 0;
};

class FakeEngine final : public RestrictionEngine {
public:
    bool HasRoute() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return hasRoute_;
    }
    void GetRouteStatus(RouteStatus* out) override {
        std::lock_guard<std::mutex> lock(mutex_);
        out->routeMatch = match_;
        out->currentLink = link_;
        out->currentLinkIndex = index_;
        out->remainingOnLink = remaining_;
    }
    void Set(bool hasRoute, int32_t match, LinkRef link = {}, int32_t index = 0, int32_t remaining = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        hasRoute_ = hasRoute;
        match_ = match;
        link_ = link;
        index_ = index;
        remaining_ = remaining;
    }

private:
    std::mutex mutex_;
    bool hasRoute_ = false;
    int32_t match_ = 0;
    LinkRef link_{};
    int32_t index_ = 0;
    int32_t remaining_ = 0;
};

class Sink {
public:
    void Post(const WndMsg& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        types_.push_back(m.type);
        windows_.push_back(m.windowId);
    }
    std::vector<uint32_t> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uint32_t> t;
        t.swap(types_);
        return t;
    }
    std::vector<uint16_t> windows() {
        std::lock_guard<std::mutex> lock(mutex_);
        return windows_;
    }

private:
    std::mutex mutex_;
    std::vector<uint32_t> types_;
    std::vector<uint16_t> windows_;
};

constexpr uint32_t kWarn = kMsgRestrictionAhead;
constexpr uint32_t kEnd = kMsgRestrictionEnded;
constexpr uint16_t kAlertWindow = 77;
const LinkRef kPositionLink{3, 4, 0x8005};

MatchedPosition Position(bool matched = true, int32_t remaining = 40, int32_t routeIndex = 0) {
    MatchedPosition m;
    m.fix.valid = 1;
    m.matchType = matched ? 1 : -1;
    m.candidateCount = 1;
    m.candidateColumns[0] = kPositionLink.column;
    m.candidateRows[0] = kPositionLink.row;
    m.candidateWords[0] = kPositionLink.word;
    m.candidateRemaining[0] = remaining;
    m.extra = routeIndex;
    return m;
}

// A warner started on the fakes, with or without a truck profile.
class Drive {
public:
    explicit Drive(bool withProfile = true, int mapType = 4) : settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0) {
        search.mapType = mapType;
        SetSettingsMapRegion("eu");
        if (withProfile) {
            VehicleProfile p;
            p.length = 1650;
            p.width = 255;
            p.height = 400;
            p.weight = 4000;
            p.hazardA = 3;
            settings.AddProfile(p);
        }
        warner = std::make_unique<RestrictionWarner>();
        warner->SetSearch(&search);
        warner->SetEngine(&engine);
        warner->SetVoice(&voice);
        warner->SetSettings(&settings);
        warner->SetMessageSink([this](const WndMsg& m) { sink.Post(m); });
        WndMsg alert{};
        alert.windowId = kAlertWindow;
        warner->SetAlertTemplate(alert);
        warner->Enable(1);
        warner->Start(nullptr);
        EXPECT_TRUE(warner->WaitUntilEvaluated(kWaitMs));
    }
    // One position, waited for until evaluated.
    void Fix(const MatchedPosition& m = Position(), int live = 1) {
        warner->SetPosition(m, live);
        ASSERT_TRUE(warner->WaitUntilEvaluated(kWaitMs));
    }
    RestrictionInfo Info() {
        RestrictionInfo i;
        warner->GetWarningInfo(&i);
        return i;
    }

    FakeSearch search;
    FakeEngine engine;
    RecordingVoice voice;
    Sink sink;
    Settings settings;
    std::unique_ptr<RestrictionWarner> warner;
};

const Keys kPrefix{"camera_prefix"};
const Keys kPrefixUturn{"camera_prefix", "uturn_dead"};

// ---- Drives --------------------------------------------------------------------

// Without any vehicle profile the first limit or ban within 950 m is
// announced at once, stage 0, with the prefix only.
TEST(RestrictionWarnerDrive, WithoutProfileEveryLimitIsImmediate) {
    const uint32_t codes[] = {Limit(0, 380), Limit(1, 750), Limit(2, 900), Limit(3, 250), Limit(4, 1200), 6 | 0x80};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        Drive d(false);
        d.search.Place(code, 1000);
        d.Fix();
        EXPECT_TRUE(d.voice.said().empty());
        EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{});
        d.search.Place(code, 940);
        d.Fix();
        EXPECT_EQ(d.voice.said(), std::vector<Keys>{kPrefix});
        EXPECT_EQ(d.voice.types(), std::vector<int>{RestrictionWarner::kVoiceSequenceType});
        EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
        const RestrictionInfo i = d.Info();
        EXPECT_EQ(i.code, code);
        EXPECT_EQ(i.distance, 940);
        EXPECT_EQ(i.stage, RestrictionWarner::kStageImmediate);
        EXPECT_EQ(i.word, 0x11);
    }
}

// A limit the truck breaks, 700 m ahead: stage 1 at once, and never again
// as it comes nearer; the distance shown follows.
TEST(RestrictionWarnerDrive, StageOneOnceWhileApproaching) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageFar);
    for (int32_t at : {600, 450, 300, 90}) {
        d.search.Place(Limit(1, 750), at);
        d.Fix();
        EXPECT_EQ(d.Info().distance, at);
    }
    EXPECT_EQ(d.voice.said(), std::vector<Keys>{kPrefix});  // far off: no turning advice
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    EXPECT_EQ(d.sink.windows(), std::vector<uint16_t>{kAlertWindow});
}

// Warning signs: type 3 only while byte 46 is not 1, type 6 always, both
// only within 450 m.
TEST(RestrictionWarnerDrive, WarningSignsByTypeAndFilter) {
    struct Row {
        uint32_t type;
        uint8_t byte46;
        int32_t at;
        bool announced;
    };
    const Row rows[] = {
        {3, 1, 400, false}, {3, 0, 400, true}, {6, 1, 400, true}, {6, 1, 460, false}, {1, 0, 400, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " byte46 " << int(r.byte46) << " at " << r.at);
        Drive d;
        d.settings.SetCameraFilter(static_cast<uint8_t>(1 - r.byte46));  // stored inverted
        ASSERT_EQ(d.settings.Main(Settings::kCameraFilter), r.byte46);
        d.search.Place(Sign(r.type), r.at);
        d.Fix();
        EXPECT_EQ(d.voice.said().size(), r.announced ? 1u : 0u);
        EXPECT_EQ(d.sink.Take(), r.announced ? std::vector<uint32_t>{kWarn} : std::vector<uint32_t>{});
        if (r.announced) {
            EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageImmediate);
        }
    }
}

// A sign with a limit the truck breaks close behind it: the limit is the
// warning; one the truck does not break leaves the sign.
TEST(RestrictionWarnerDrive, LimitBehindSignTakesOver) {
    Drive d;
    d.search.Place(Sign(6), 300);
    d.search.Add(Limit(3, 260), 350, 0x12);  // a wider vehicle's: not ours
    d.search.Add(Limit(1, 750), 600, 0x13);
    d.Fix();
    EXPECT_EQ(d.Info().code, Limit(1, 750));
    EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageFar);
    Drive e;
    e.search.Place(Sign(6), 300);
    e.search.Add(Limit(3, 260), 350, 0x12);
    e.Fix();
    EXPECT_EQ(e.Info().code, Sign(6));
    EXPECT_EQ(e.voice.said().size(), 1u);
}

// A class ban that is the nearest restriction is left until within 100 m;
// then it is stage 4, without turning advice.
TEST(RestrictionWarnerDrive, ClassBanWaitsUntilWithin100m) {
    Drive d;
    d.engine.Set(false, 0);
    d.search.Place(ClassBan(), 300);
    d.search.Add(Limit(1, 750), 320, 0x12);
    d.Fix();
    EXPECT_TRUE(d.voice.said().empty());
    EXPECT_EQ(d.Info().code, 0u);
    d.search.Place(ClassBan(), 90);
    d.Fix();
    EXPECT_EQ(d.voice.said(), std::vector<Keys>{kPrefix});
    EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageBanClose);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
}

// Free driving toward a limit the truck breaks, first seen 400 m ahead:
// stage 2 with the advice to turn; with a route in the engine, without.
TEST(RestrictionWarnerDrive, FreeDriveAdvisesTurning) {
    for (bool engineRoute : {false, true}) {
        SCOPED_TRACE(engineRoute);
        Drive d;
        d.engine.Set(engineRoute, 0);
        d.search.Place(Limit(1, 750), 400);
        d.Fix();
        EXPECT_EQ(d.voice.said(), std::vector<Keys>{engineRoute ? kPrefix : kPrefixUturn});
        EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageNear);
        ASSERT_EQ(d.search.calls.size(), 1u);
        EXPECT_FALSE(d.search.calls[0].onRoute);
        EXPECT_EQ(d.search.calls[0].offset, 40);
    }
}

// Map types other than 1 and 4 never warn.
TEST(RestrictionWarnerDrive, MapTypeTwoSaysNothing) {
    for (bool profile : {false, true}) {
        Drive d(profile, 2);
        for (int32_t at : {900, 600, 400, 200, 50}) {
            d.search.Place(Limit(1, 750), at);
            d.Fix();
        }
        d.search.Place(6 | 0x80, 50);
        d.Fix();
        EXPECT_TRUE(d.voice.said().empty());
        EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{});
    }
}

// A second warning ends the first on the screen before it is shown; an
// empty road ahead ends it too.
TEST(RestrictionWarnerDrive, EndBeforeSecondWarning) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    d.search.Place(Limit(3, 250), 400, 0x22);
    d.Fix();
    d.search.entries.clear();
    d.Fix();
    EXPECT_EQ(d.sink.Take(), (std::vector<uint32_t>{kWarn, kEnd, kWarn, kEnd}));
    EXPECT_EQ(d.voice.said().size(), 2u);
    EXPECT_EQ(d.Info().code, 0u);
}

// A second limit right behind the first, with no fix in between that
// finds nothing, is announced although it lies at the same stage.
TEST(RestrictionWarnerDrive, NextLimitAtTheSameStageIsStillAnnounced) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    d.search.Place(Limit(1, 750), 600);
    d.Fix();
    d.search.Place(Limit(3, 250), 650, 0x22);
    d.Fix();
    EXPECT_EQ(d.sink.Take(), (std::vector<uint32_t>{kWarn, kEnd, kWarn}));
    EXPECT_EQ(d.voice.said().size(), 2u);
    EXPECT_EQ(d.Info().code, Limit(3, 250));
    EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageFar);
}

// Paused, live positions are ignored; others search along the route, and
// only while matched (the offset of an unknown remainder is 0).
TEST(RestrictionWarnerDrive, PausedSearchesTheRouteOnlyWhileMatched) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    ASSERT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    d.warner->Pause(0);
    d.Fix(Position(), 1);
    EXPECT_EQ(d.search.calls.size(), 1u);
    d.search.Place(Limit(1, 750), 400, 0x21);
    d.Fix(Position(false), 0);
    EXPECT_EQ(d.search.calls.size(), 1u);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{});  // the state is kept
    d.Fix(Position(true, -1, 17), 0);
    ASSERT_EQ(d.search.calls.size(), 2u);
    const FakeSearch::Call c = d.search.calls[1];
    EXPECT_TRUE(c.onRoute);
    EXPECT_EQ(c.routeIndex, 17);
    EXPECT_EQ(c.offset, 0);
    EXPECT_TRUE(LinkRefEqual(c.link, kPositionLink));
    EXPECT_EQ(d.sink.Take(), (std::vector<uint32_t>{kEnd, kWarn}));
}

// With a route: the engine's status decides. On the route its link, index
// and remainder; off it the road ahead; not yet located: nothing changes.
TEST(RestrictionWarnerDrive, RouteStatusDecidesTheSearch) {
    Drive d;
    Route route;
    route.links = {kPositionLink, LinkRef{3, 4, 0x8006}};
    d.warner->SetRoute(&route);
    const LinkRef onRoute{3, 5, 0x4009};
    d.engine.Set(true, 1, onRoute, 5, 120);
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    ASSERT_EQ(d.search.calls.size(), 1u);
    EXPECT_TRUE(d.search.calls[0].onRoute);
    EXPECT_TRUE(LinkRefEqual(d.search.calls[0].link, onRoute));
    EXPECT_EQ(d.search.calls[0].routeIndex, 5);
    EXPECT_EQ(d.search.calls[0].offset, 120);
    EXPECT_EQ(d.search.routeLinksSeen, 2u);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});

    d.engine.Set(true, -1);
    d.search.entries.clear();
    d.Fix();
    EXPECT_EQ(d.search.calls.size(), 1u);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{});
    EXPECT_EQ(d.Info().code, Limit(1, 750));

    d.engine.Set(true, 0);
    d.Fix();
    ASSERT_EQ(d.search.calls.size(), 2u);
    EXPECT_FALSE(d.search.calls[1].onRoute);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kEnd});
    d.warner->SetRoute(nullptr);
}

// A voice busy with guidance or another warning, or refusing: the same
// restriction is announced with the next position.
TEST(RestrictionWarnerDrive, BusyVoiceRetriesWithNextFix) {
    for (int busy : {0, 1, -2}) {
        SCOPED_TRACE(busy);
        Drive d;
        if (busy >= 0) {
            d.voice.playing = busy;
        } else {
            d.voice.Refuse(1);
        }
        d.search.Place(Limit(1, 750), 700);
        d.Fix();
        EXPECT_TRUE(d.voice.said().empty());
        EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{});
        d.voice.playing = -1;
        d.search.Place(Limit(1, 750), 680);
        d.Fix();
        EXPECT_EQ(d.voice.said(), std::vector<Keys>{kPrefix});
        EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
        EXPECT_EQ(d.Info().stage, RestrictionWarner::kStageFar);
    }
}

// Switched off, nothing is reported: inactive it ends the warning, disabled
// it takes no live position.
TEST(RestrictionWarnerDrive, InactiveAndDisabled) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.warner->SetActive(0);
    d.Fix();
    EXPECT_TRUE(d.voice.said().empty());
    d.warner->SetActive(1);
    d.Fix();
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    d.warner->SetActive(0);
    d.Fix();
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kEnd});
    d.warner->SetActive(1);
    d.warner->Disable(1);
    const uint64_t before = d.warner->evaluations();
    d.Fix();
    EXPECT_EQ(d.warner->evaluations(), before);
    EXPECT_EQ(d.voice.said().size(), 1u);
}

// ---- On a card -----------------------------------------------------------------

// One link's restriction list, for the direction driven.
struct LinkLimits {
    const test::TestGraph* g = nullptr;
    int link = 0;
    uint16_t direction = 0;
    std::vector<uint32_t> codes;
};

void LinkLimitsHook(int level, int16_t column, int16_t row, cardbuilder::NetLevelBlock* b, void* arg) {
    const LinkLimits& s = *static_cast<const LinkLimits*>(arg);
    const test::GraphLink& l = s.g->links[static_cast<size_t>(s.link)];
    if (l.column != column || l.row != row || l.level != level) return;
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[l.index] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers.push_back(static_cast<uint16_t>(l.index | s.direction));
    d.records = s.codes;
    b->dictionary = d;
}

// The warner on its own views of a card: a 7.5 t limit on the third road
// ahead, found along the road and along the route at the same distance.
TEST(RestrictionWarnerOnCard, FindsTheLimitAlongTheRoadAndTheRoute) {
    const test::RoadSketch s = test::SketchRoads("A-----B-----C-----D", 40);
    LinkLimits limits{&s.g, s.Link('C', 'D'), s.Drive('C', 'D').direction(), {Limit(1, 750)}};
    test::GraphCard card;
    ASSERT_TRUE(card.Open(test::GraphToCard(s.g, LinkLimitsHook, &limits)));
    const LinkRef ab = s.Drive('A', 'B');
    const int32_t expected = 100 + s.g.links[static_cast<size_t>(s.Link('B', 'C'))].length;

    for (bool onRoute : {false, true}) {
        SCOPED_TRACE(onRoute);
        Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        VehicleProfile p;
        p.weight = 4000;
        settings.AddProfile(p);
        RecordingVoice voice;
        FakeEngine engine;
        Sink sink;
        RestrictionWarner warner;
        warner.SetEngine(&engine);
        warner.SetVoice(&voice);
        warner.SetSettings(&settings);
        warner.SetMessageSink([&sink](const WndMsg& m) { sink.Post(m); });
        Route route;
        if (onRoute) {
            route.links = {ab, s.Drive('B', 'C'), s.Drive('C', 'D')};
            warner.SetRoute(&route);
            engine.Set(true, 1, ab, 0, 100);
        }
        warner.Start(&card.db());
        MatchedPosition m = Position(true, 100);
        m.candidateColumns[0] = ab.column;
        m.candidateRows[0] = ab.row;
        m.candidateWords[0] = ab.word;
        warner.SetPosition(m, 1);
        ASSERT_TRUE(warner.WaitUntilEvaluated(kWaitMs));
        RestrictionInfo info;
        warner.GetWarningInfo(&info);
        EXPECT_EQ(info.code, Limit(1, 750));
        EXPECT_EQ(info.distance, expected);
        EXPECT_EQ(info.word, s.Drive('C', 'D').word);
        EXPECT_EQ(info.stage, expected > 500 ? RestrictionWarner::kStageFar : RestrictionWarner::kStageNear);
        EXPECT_EQ(sink.Take(), std::vector<uint32_t>{kWarn});
        warner.SetRoute(nullptr);
    }
}

// ---- The simulated drive's client -------------------------------------------

constexpr uint16_t kDemoWindow = 92;

WndMsg DemoClient() {
    WndMsg m{};
    m.type = kEnd;
    m.windowId = kDemoWindow;
    return m;
}

// The main drive is warned; the simulated drive takes over, is warned of
// the same restriction on its own window, and gives the main client back.
TEST(RestrictionWarnerDemo, WarningsGoToTheSimulatedDriveAndLeavingRestoresTheMainClient) {
    Drive d;
    d.search.Place(Limit(1, 750), 700);
    d.Fix();
    ASSERT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});

    d.warner->SetDemoClient(DemoClient());
    d.warner->EnterDemoMode(1);
    EXPECT_TRUE(d.warner->inDemoMode());
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kEnd});  // to the main screen
    EXPECT_EQ(d.Info().code, 0u);

    // Live fixes wait; the screens' template copies are the main client's.
    const uint64_t before = d.warner->evaluations();
    d.Fix(Position(), 1);
    EXPECT_EQ(d.warner->evaluations(), before);
    d.warner->Enable(1);
    d.warner->Resume(1);

    // Simulated fixes: announced again, on the simulated drive's window.
    d.Fix(Position(), 0);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    EXPECT_EQ(d.voice.said().size(), 2u);
    EXPECT_EQ(d.Info().distance, 700);
    d.search.entries.clear();
    d.Fix(Position(), 0);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kEnd});
    d.search.Place(Limit(1, 750), 650);
    d.Fix(Position(), 0);
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    EXPECT_EQ(d.sink.windows(), (std::vector<uint16_t>{kAlertWindow, kAlertWindow, kDemoWindow, kDemoWindow,
                                                        kDemoWindow}));

    // Leaving during the warning posts nothing to the window that goes.
    d.warner->LeaveDemoMode(1);
    EXPECT_FALSE(d.warner->inDemoMode());
    ASSERT_TRUE(d.warner->WaitUntilEvaluated(kWaitMs));
    EXPECT_TRUE(d.sink.Take().empty());
    EXPECT_EQ(d.Info().code, 0u);
    d.Fix();
    EXPECT_EQ(d.sink.Take(), std::vector<uint32_t>{kWarn});
    EXPECT_EQ(d.sink.windows().back(), kAlertWindow);
}

// ---- Threads ---------------------------------------------------------------

// Positions from one thread, routes from a real engine's changes on
// another, the user's switches from a third; the route the engine frees is
// never read. Destroyed with a position pending.
TEST(RestrictionWarnerThreads, PositionsRoutesAndSwitchesFromTheirThreads) {
    NaviEngine engine;
    auto search = std::make_unique<FakeSearch>();
    search->Place(Limit(1, 750), 400);
    search->Add(Sign(6), 420, 0x12);
    RecordingVoice voice;
    Sink sink;
    Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    VehicleProfile p;
    p.weight = 4000;
    settings.AddProfile(p);
    auto warner = std::make_unique<RestrictionWarner>();
    warner->SetSearch(search.get());
    warner->SetNaviEngine(&engine);
    warner->SetVoice(&voice);
    warner->SetSettings(&settings);
    warner->SetMessageSink([&sink](const WndMsg& m) { sink.Post(m); });
    engine.SetRouteListener(warner.get());
    warner->Start(nullptr);

    constexpr int kRounds = 300;
    std::atomic<bool> positionsDone{false};
    std::thread positions([&] {
        for (int i = 0; i < kRounds; ++i) warner->SetPosition(Position(true, i % 50, i % 3), i % 4 == 0 ? 0 : 1);
        positionsDone = true;
    });
    std::thread routes([&] {
        for (int i = 0; i < kRounds / 3; ++i) {
            auto r = new Route();
            r->links.assign(static_cast<size_t>(1 + i % 7), kPositionLink);
            if (engine.SetRoute(r, false, 0, 0, 255, false, false) != 1) delete r;
            if (i % 2 == 0) engine.ClearRoute();
        }
    });
    std::thread user([&] {
        WndMsg alert{};
        alert.windowId = kAlertWindow;
        for (int i = 0; i < kRounds / 3; ++i) {
            warner->SetActive(i % 5 != 0);
            warner->SetAlertTemplate(alert);
            warner->SetPauseTemplate(alert);
            if (i % 3 == 0) warner->Disable(1);
            if (i % 3 == 1) warner->Pause(1);
            if (i % 3 == 2) warner->Resume(1);
            warner->Enable(1);
            RestrictionInfo info;
            warner->GetWarningInfo(&info);
            voice.playing = i % 2 == 0 ? -1 : 5;
        }
    });
    positions.join();
    routes.join();
    user.join();
    EXPECT_TRUE(positionsDone);

    // Settled: resumed, no route; the next position finds the limit ahead.
    warner->Resume(1);
    warner->Enable(1);
    engine.ClearRoute();
    warner->SetPosition(Position(), 1);
    ASSERT_TRUE(warner->WaitUntilEvaluated(kWaitMs));
    RestrictionInfo info;
    warner->GetWarningInfo(&info);
    EXPECT_EQ(info.code, Limit(1, 750));

    // Destroyed with a position pending, the engine first told of nothing.
    warner->SetPosition(Position(), 1);
    engine.SetRouteListener(nullptr);
    warner.reset();
    EXPECT_TRUE(search->closed);
}

// The simulated drive entered and left from the screen's thread while live
// and simulated fixes arrive from another: only the two clients' windows
// are ever posted to, and the main window's warnings alternate with their
// ends.
TEST(RestrictionWarnerThreads, DemoClientSwitchedWhileFed) {
    Drive d(false);
    d.search.Place(Limit(1, 750), 700);
    std::atomic<bool> done{false};
    std::thread positions([&] {
        for (int i = 0; i < 400; ++i) d.warner->SetPosition(Position(i % 3 != 0), i % 2);
        done = true;
    });
    std::thread screen([&] {
        while (!done.load()) {
            d.warner->SetDemoClient(DemoClient());
            d.warner->EnterDemoMode(1);
            RestrictionInfo info;
            d.warner->GetWarningInfo(&info);
            d.warner->Enable(1);
            d.warner->LeaveDemoMode(1);
        }
    });
    positions.join();
    screen.join();
    ASSERT_TRUE(d.warner->WaitUntilEvaluated(kWaitMs));
    EXPECT_FALSE(d.warner->inDemoMode());
    const std::vector<uint32_t> types = d.sink.Take();
    const std::vector<uint16_t> windows = d.sink.windows();
    ASSERT_EQ(types.size(), windows.size());
    uint32_t lastMain = kEnd;
    for (size_t i = 0; i < types.size(); ++i) {
        ASSERT_TRUE(windows[i] == kAlertWindow || windows[i] == kDemoWindow) << windows[i];
        if (windows[i] != kAlertWindow) continue;
        EXPECT_NE(types[i], lastMain) << i;
        lastMain = types[i];
    }
}

// Routes handed straight to the warner from one thread and freed at once,
// while positions search along them from another.
TEST(RestrictionWarnerThreads, RoutesFreedAfterClearingAreNeverRead) {
    FakeSearch search;
    search.Place(Limit(1, 750), 700);
    FakeEngine engine;
    engine.Set(true, 1, kPositionLink, 0, 10);
    RecordingVoice voice;
    auto warner = std::make_unique<RestrictionWarner>();
    warner->SetSearch(&search);
    warner->SetEngine(&engine);
    warner->SetVoice(&voice);
    warner->SetMessageSink([](const WndMsg&) {});
    warner->Start(nullptr);
    std::atomic<bool> stop{false};
    std::thread positions([&] {
        while (!stop) {
            warner->SetPosition(Position(), 1);
            warner->WaitUntilEvaluated(kWaitMs);
        }
    });
    // As the engine replaces a route: the old one is freed before the
    // listener hears of the new one; every other round it clears first.
    std::unique_ptr<Route> old;
    for (int i = 0; i < 200; ++i) {
        auto r = std::make_unique<Route>();
        r->links.assign(static_cast<size_t>(1 + i % 5), kPositionLink);
        if (i % 2 == 0) warner->SetRoute(nullptr);
        old = std::move(r);
        warner->SetRoute(old.get());
        old.reset();
    }
    stop = true;
    positions.join();
    warner->SetPosition(Position(), 1);
    warner.reset();  // mid-drive: the pending position is dropped
    EXPECT_TRUE(search.closed);
}

}  // namespace restriction_warner_test
}  // namespace
}  // namespace nav
