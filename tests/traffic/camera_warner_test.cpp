// The camera warner's decisions as tables, and scripted drives through its
// real thread past tables the card builder's writer made, with fake roads,
// a recording voice and a message sink; then the thread fed and queried
// from other threads, and destroyed mid-drive.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/camera_warner.h"
#include "nav/userdata/settings.h"
#include "warner_voice.h"

namespace nav {
namespace {
namespace camera_warner_test {

using cardbuilder::WarnDbPoint;
using Keys = std::vector<std::string>;
using traffic_test::RecordingVoice;

constexpr uint32_t kWaitMs = 60000;  // a safety net, never a schedule
// The drives run along one meridian, so a position is fully given by its metres north of this
// base. A point at a larger value lies due north of one at a smaller value.
constexpr double kBaseLat = 42.5;
constexpr double kBaseLon = 1.5;
constexpr double kMetresPerDegree = 111090.0;  // of latitude, near 42.5 degrees

// Turns metres into degrees of latitude: 250 gives 42.5 + 250 / 111090, about 42.50225. Negative
// metres lie south of the base.
double Lat(double metresNorth) { return kBaseLat + metresNorth / kMetresPerDegree; }

// Builds one database point on the base meridian. `direction` is the code that MatchDirection and
// HasPassed take, and `value` is in whole units here, while a loaded WarnPoint holds hundredths.
WarnDbPoint Point(double metresNorth, uint8_t type, uint8_t direction, uint8_t unit, double value,
                  uint8_t subKind = 0) {
    WarnDbPoint p;
    // Coordinates are stored in hundred-thousandths of a degree and the cast drops the rest: 250 m
    // gives 4250225. One step of latitude is about 1.1 m, so measured distances can be off by
    // about that much.
    p.lat = static_cast<int32_t>(Lat(metresNorth) * 100000.0);
    p.lon = static_cast<int32_t>(kBaseLon * 100000.0);
    p.type = type;
    p.subKind = subKind;
    p.direction = direction;
    p.unit = unit;
    p.value = value;
    return p;
}

// Type 1 with direction code 1 and a km/h limit: a camera for traffic heading north. A car south
// of it with heading 0 or 10 approaches it, and one north of it with heading 190 comes up on the
// opposite carriageway.
WarnDbPoint Gatso(double metresNorth, uint8_t limit = 50) { return Point(metresNorth, 1, 1, 1, limit); }

// Road answers that a test sets from its own thread while the warner's thread asks for them. That
// is why the facts sit behind a mutex and the two reachability members are atomic.
class FakeRoads final : public CameraRoads {
public:
    bool Open(MapDb*) override { return true; }
    void Close() override {}
    LinkFacts GetLinkFacts(const LinkRef&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return facts_;
    }
    bool IsPointReachable(const LinkRef&, int32_t, MapPoint, int32_t) override {
        // Counted before answering, so a test can tell a camera dropped by the road test (1 call)
        // from one announced without it (0 calls).
        ++reachCalls;
        return reachable.load();
    }
    void SetFacts(LinkFacts f) {
        std::lock_guard<std::mutex> lock(mutex_);
        facts_ = f;
    }
    std::atomic<bool> reachable{true};
    std::atomic<int> reachCalls{0};

private:
    std::mutex mutex_;
    LinkFacts facts_;
};

// The part of a message the drives compare: its type and the low byte of its extra word. The
// window is kept apart in Sink, so most expectations need not name it.
struct Event {
    uint32_t type;
    uint8_t extra;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    // Without the cast the byte would be streamed as a character, and a failure message would show
    // an unprintable sign in place of 0, 1 or 2.
    return os << "{" << e.type << "," << static_cast<int>(e.extra) << "}";
}

// Collects what the warner posts, from whichever thread it posts. Both lists grow under the same
// lock, so entry i of one belongs to entry i of the other until Take empties the events.
class Sink {
public:
    void Post(const WndMsg& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({m.type, static_cast<uint8_t>(m.extra & 0xFF)});
        windows_.push_back(m.windowId);
    }
    // Hands over the events since the last call and leaves the list empty, so each expectation in
    // a drive covers only the steps since the previous one.
    std::vector<Event> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Event> e;
        e.swap(events_);
        return e;
    }
    // Unlike Take this does not empty its list: the windows of the whole drive remain. A test that
    // wants the later ones must skip the earlier entries.
    std::vector<uint16_t> windows() {
        std::lock_guard<std::mutex> lock(mutex_);
        return windows_;
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<uint16_t> windows_;
};

// A warner running on a warn.db of the points, its seams recorded.
class Drive {
public:
    // Sets up everything but leaves the start to the test, which can still change roads, clock,
    // country or units before the first evaluation. The device root is set through a static call,
    // so two drives must not live at once; tests with several put the earlier ones in inner
    // blocks.
    explicit Drive(const std::vector<WarnDbPoint>& points, bool withCompanion = true) {
        EXPECT_TRUE(platform::DeviceFs::SetRoot(dir_.path()));
        // No points and no companion means that no database is written at all, which is the case
        // of a card without one.
        if (!points.empty() || withCompanion) {
            cardbuilder::LayoutOptions options;
            options.version = "42";
            std::string error;
            EXPECT_TRUE(cardbuilder::WriteWarnDb(dir_ / "warn.db", cardbuilder::WarnDbLines(points), options, &error))
                << error;
            // The table stays and only its companion goes, to produce the status for a missing
            // companion.
            if (!withCompanion) std::filesystem::remove(dir_ / "warn.inf");
        }
        warner_ = std::make_unique<CameraWarner>();
        warner_->SetVoice(&voice);
        warner_->SetRoads(&roads);
        warner_->SetSettings(&settings);
        warner_->SetSharedState(&shared);
        // The lambda refers to this object's sink, so the sink must live for as long as the warner
        // can post.
        warner_->SetMessageSink([this](const WndMsg& m) { sink.Post(m); });
        WndMsg alert{};
        // The main client's window. Tests that switch clients tell its messages from the simulated
        // drive's by this number.
        alert.windowId = 77;
        warner_->SetAlertTemplate(alert);
        warner_->Enable(1, 1);
        // 10:00 on a weekday falls between the school windows that end at 9:30 and begin at 12:00,
        // so school zones keep quiet unless a test moves the clock.
        shared.localWeekDay = 3;
        shared.localHour = 10;
        shared.localMinute = 0;
    }
    // The warner goes first because its thread uses the voice, the roads, the settings and the
    // sink, and reads files below the root. After Destroy the reset does nothing.
    ~Drive() {
        warner_.reset();
        platform::DeviceFs::ClearRoot();
    }

    // Waiting here means that the load is over when Start returns, so status, version and records
    // can be asked for at once.
    void Start() {
        warner_->Start("\\warn.db", "\\warn.inf", nullptr);
        EXPECT_TRUE(warner_->WaitUntilEvaluated(kWaitMs));
    }
    // One fix metresNorth of the base, heading as given; waits for its
    // evaluation.
    void Fix(double metresNorth, int heading, bool matched = true) {
        // The 0 marks the fix as not live. Such fixes are still evaluated while the warner is
        // paused or in demo mode, when live ones, sent with 1, have to wait.
        warner_->SetPosition(Position(metresNorth, heading, matched), 0);
        ASSERT_TRUE(warner_->WaitUntilEvaluated(kWaitMs));
    }
    // Static, so feeding threads can make positions without touching the drive. A position that is
    // not matched differs only in its match type of -1.
    static MatchedPosition Position(double metresNorth, int heading, bool matched = true) {
        MatchedPosition m;
        m.fix.valid = 1;
        m.matchType = matched ? 1 : -1;
        MapPoint p;
        DegreesToMap(kBaseLon, Lat(metresNorth), &p);
        m.x = p.x;
        m.y = p.y;
        m.heading = heading;
        m.candidateCount = 1;
        // The same candidate word in every position puts all fixes on one link.
        // UnreachablePointIsNotAlerted depends on this: its second fix must not cause another road
        // test.
        m.candidateWords[0] = 12;
        return m;
    }
    CameraWarner& w() { return *warner_; }
    void Destroy() { warner_.reset(); }
    // Reads the mark from a copy of the record. The mark is what keeps a camera from being
    // announced again with the next fix; pausing, resuming, passing it or leaving demo mode clears
    // it.
    uint8_t Alerted(int32_t index) {
        WarnPoint p;
        EXPECT_TRUE(warner_->GetRecord(index, &p));
        return p.alerted;
    }

    test::TempDir dir_;
    RecordingVoice voice;
    FakeRoads roads;
    Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState shared;
    Sink sink;

private:
    // Declared after everything it uses, so it would be destroyed before them even without the
    // explicit reset.
    std::unique_ptr<CameraWarner> warner_;
};

const Event kAlert{kMsgCameraAlert, 0};
// The extra byte is 0 when an alert ends by driving on. Disable ends one with 2, which
// DisableEndsTheAlertAndLeavesOnlySectionStarts spells out itself.
const Event kOver{kMsgCameraAlertOver, 0};
const Event kSectionOn{kMsgCameraSpeeding, 1};
const Event kSectionOff{kMsgCameraSpeeding, 0};

// ---- Decision tables -------------------------------------------------------

TEST(CameraWarnerDecisions, MatchDirection) {
    // The expected result is 0 for the point's own direction, 1 for the opposite one and 255 for
    // no match.
    struct Row {
        uint8_t code;
        int q, x;
        double p;
        uint8_t expected;
    };
    // Codes 1 to 8 step through the compass by 45 degrees: code 1 matches at 0, code 2 at 315,
    // code 3 at 270, code 8 at 45. Code 9 takes any direction as long as the two angles differ by
    // at most 90, also across north: 350 and 80 match, 350 and 82 do not. The opposite match ends
    // at the range given: 359 yields 1, 360 yields 255.
    const Row rows[] = {
        {0, 0, 0, 100, 255},   {1, 10, 0, 100, 0},    {1, 89, 69, 100, 0},   {1, 90, 0, 100, 255},
        {1, 0, 70, 100, 255},  {1, 271, 291, 100, 0}, {1, 180, 180, 359, 1}, {1, 180, 180, 360, 255},
        {1, 190, 180, 250, 1}, {1, 10, 180, 250, 255}, {2, 315, 315, 100, 0}, {2, 135, 135, 100, 1},
        {3, 270, 270, 100, 0}, {4, 225, 225, 100, 0}, {5, 180, 180, 100, 0}, {5, 0, 0, 100, 1},
        {6, 135, 135, 100, 0}, {7, 90, 90, 100, 0},   {7, 270, 270, 100, 1}, {8, 45, 45, 100, 0},
        {8, 45, 225, 100, 255}, {9, 0, 90, 5000, 0},  {9, 0, 270, 100, 0},   {9, 0, 91, 100, 255},
        {9, 350, 82, 100, 255}, {9, 350, 80, 100, 0}, {9, 10, 280, 100, 0}, {10, 0, 0, 100, 255},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CameraWarner::MatchDirection(r.code, r.q, r.x, r.p, 360), r.expected)
            << "code " << int{r.code} << " q " << r.q << " x " << r.x << " p " << r.p;
    }
    // The opposite range is 380 until a matched position chose the zone
    // mode, then 360 outside France.
    Drive d({Gatso(5000)});
    // This overload takes the opposite range from the warner's zone. At 370 the answer is 1 while
    // the range is 380, and becomes 255 once it is 360.
    EXPECT_EQ(d.w().MatchDirection(1, 180, 180, 370), 1);
    d.Start();
    // A matched fix is enough to choose the zone. The only camera is 5000 m away, so no alert
    // interferes.
    d.Fix(0, 0);
    EXPECT_EQ(d.w().zone().oppositeRange, 360);
    EXPECT_EQ(d.w().MatchDirection(1, 180, 180, 370), 255);
}

TEST(CameraWarnerDecisions, HasPassed) {
    struct Row {
        uint8_t code;
        int q, x;
        bool expected;
    };
    // A point counts as passed once the two angles differ by more than 90 degrees: 90 and 270 are
    // not enough, 91 and 269 are. The first angle must also fit the code, so code 1 with 180 and 0
    // is false although they are opposite. Codes 0 and 10 do not pass in any row.
    const Row rows[] = {
        {1, 0, 180, true},  {1, 0, 90, false},  {1, 0, 91, true},   {1, 0, 269, true},  {1, 0, 270, false},
        {1, 180, 0, false}, {5, 180, 0, true},  {7, 90, 270, true}, {9, 0, 91, true},   {9, 0, 90, false},
        {9, 0, 270, false}, {0, 0, 180, false}, {10, 0, 180, false}, {3, 270, 90, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CameraWarner::HasPassed(r.code, r.q, r.x), r.expected)
            << "code " << int{r.code} << " q " << r.q << " x " << r.x;
    }
}

TEST(CameraWarnerDecisions, AlertRange) {
    struct Row {
        uint8_t type, unit;
        uint32_t limit;
        double inside, outside;  // -1: no distance outside
    };
    // In km/h a limit of 50 or less gives 280 m, 51 to 60 gives 380 and 61 to 80 gives 430, then
    // 90 gives 630 and 100 gives 730. Type 4 adds 100 m to each. For the top band that would be
    // 830, but the alert range of 800 cuts it, hence no outside distance there. Units 0 and 3 give
    // 400 m whatever the limit.
    const Row rows[] = {
        // km/h rows, then mph rows, each with the risk zone's distance.
        {1, 1, 100, 730, 731}, {4, 1, 100, 800, -1},  {1, 1, 90, 630, 631},  {4, 1, 90, 730, 731},
        {1, 1, 80, 430, 431},  {4, 1, 61, 530, 531},  {1, 1, 60, 380, 381},  {4, 1, 51, 480, 481},
        {1, 1, 50, 280, 281},  {4, 1, 0, 380, 381},   {1, 2, 61, 730, 731},  {4, 2, 61, 800, -1},
        {1, 2, 60, 630, 631},  {4, 2, 51, 730, 731},  {1, 2, 50, 430, 431},  {4, 2, 41, 530, 531},
        {1, 2, 40, 380, 381},  {4, 2, 31, 480, 481},  {1, 2, 30, 280, 281},  {4, 2, 30, 380, 381},
        {1, 0, 130, 400, 401}, {4, 3, 50, 400, 401},
    };
    for (const Row& r : rows) {
        WarnPoint p;
        p.type = r.type;
        p.unit = r.unit;
        // A loaded record holds its limit in hundredths, so 50 becomes 5000.
        p.value = r.limit * 100;
        EXPECT_TRUE(CameraWarner::IsWithinAlertRange(r.inside, p, 800, false, false))
            << int{r.type} << "/" << int{r.unit} << "/" << r.limit;
        if (r.outside >= 0) {
            EXPECT_FALSE(CameraWarner::IsWithinAlertRange(r.outside, p, 800, false, false))
                << int{r.type} << "/" << int{r.unit} << "/" << r.limit;
        }
        // The alert range passed in caps every row, which also covers the rows marked -1.
        EXPECT_FALSE(CameraWarner::IsWithinAlertRange(801, p, 800, false, false));
        // In zone mode the bands by limit no longer count: even the 50 km/h camera, otherwise good
        // for 280 m, is in range at 790.
        EXPECT_TRUE(CameraWarner::IsWithinAlertRange(790, p, 800, true, false)) << "zone mode";
    }
    // Type 22 has a range of its own in place of the bands by limit, and its bound is exclusive:
    // 199 is in, 200 is out. The byte 36 flag turns it off in both modes.
    WarnPoint bridge;
    bridge.type = 22;
    bridge.unit = 1;
    bridge.value = 380;
    EXPECT_TRUE(CameraWarner::IsWithinAlertRange(199, bridge, 800, false, false));
    EXPECT_FALSE(CameraWarner::IsWithinAlertRange(200, bridge, 800, false, false));
    EXPECT_FALSE(CameraWarner::IsWithinAlertRange(100, bridge, 800, false, true)) << "byte 36 is 1";
    EXPECT_FALSE(CameraWarner::IsWithinAlertRange(100, bridge, 800, true, true)) << "byte 36 in zone mode";
}

TEST(CameraWarnerDecisions, SpeedKeys) {
    // Each column pairs the unit of the point's limit with the unit shown to the driver. A null
    // key means that there is no prompt for the converted limit, and the announcement then goes
    // without one.
    struct Row {
        int32_t v;
        const char* kmhMetric;
        const char* kmhImperial;
        const char* mphMetric;
        const char* mphImperial;
    };
    // The ends of the limits, a conversion that rounds, the first limit
    // with no prompt in the other unit, and values that are no limit.
    const Row rows[] = {
        {20, "limit_20kph", nullptr, "limit_30kph", "limit_20mph"},
        {70, "limit_70kph", "limit_40mph", "limit_110kph", "limit_70mph"},
        {90, "limit_90kph", "limit_50mph", "limit_140kph", "limit_90mph"},
        {100, "limit_100kph", "limit_60mph", nullptr, "limit_100mph"},
        {150, "limit_150kph", "limit_90mph", nullptr, "limit_150mph"},
        {0, "check_speed", "check_speed", "check_speed", "check_speed"},
        {45, "check_speed", "check_speed", "check_speed", "check_speed"},
        {160, "check_speed", "check_speed", "check_speed", "check_speed"},
    };
    // Compares the text and not the pointers, and settles null first because a std::string must
    // not be built from it.
    auto same = [](const char* a, const char* b) {
        return a == nullptr ? b == nullptr : b != nullptr && std::string(a) == b;
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(same(r.kmhMetric, CameraWarner::SpeedKey(r.v, false, false))) << r.v;
        EXPECT_TRUE(same(r.kmhImperial, CameraWarner::SpeedKey(r.v, false, true))) << r.v;
        EXPECT_TRUE(same(r.mphMetric, CameraWarner::SpeedKey(r.v, true, false))) << r.v;
        EXPECT_TRUE(same(r.mphImperial, CameraWarner::SpeedKey(r.v, true, true))) << r.v;
    }
}

TEST(CameraWarnerDecisions, ZoneModes) {
    struct Row {
        uint16_t country;
        bool flag0, setB;
        uint8_t limit;
        CameraZone expected;
    };
    // Mode 1 takes a motorway or dual carriageway together with a limit above 50: the same
    // motorway at 50 falls to mode 2. Below 50, or with no limit known, it is mode 3 even on a
    // dual carriageway. Outside country 250 the road and the limit make no difference and the mode
    // is 0.
    const Row rows[] = {
        {250, true, false, 60, {1, 1500, 2000, 1200}}, {250, false, true, 90, {1, 1500, 2000, 1200}},
        {250, false, false, 60, {2, 800, 1000, 500}},  {250, true, false, 50, {2, 800, 1000, 500}},
        {250, false, false, 50, {2, 800, 1000, 500}},  {250, false, true, 40, {3, 200, 300, 150}},
        {250, false, false, 0, {3, 200, 300, 150}},    {826, true, true, 130, {0, 800, 1000, 360}},
    };
    for (const Row& r : rows) {
        CameraRoads::LinkFacts f;
        f.motorway = r.flag0;
        f.dualCarriageway = r.setB;
        const CameraZone z = CameraWarner::ChooseZone(r.country, f, r.limit);
        EXPECT_EQ(z.mode, r.expected.mode) << r.country << " " << int{r.limit};
        EXPECT_EQ(z.alertRange, r.expected.alertRange);
        EXPECT_EQ(z.reachLimit, r.expected.reachLimit);
        EXPECT_EQ(z.oppositeRange, r.expected.oppositeRange);
    }
}

TEST(CameraWarnerDecisions, SchoolTime) {
    struct Hours {
        int day, hour, minute;
        bool expected;
    };
    // The edges differ between the windows: 8:30 is still outside and 8:31 inside, while 12:00 is
    // already inside. All of them end before their closing minute, so 9:30, 14:00 and 16:20 are
    // out. Days 0 and 6 have no school hours.
    const Hours hours[] = {
        {6, 8, 45, false}, {0, 8, 45, false}, {3, 8, 30, false}, {3, 8, 31, true},  {3, 9, 29, true},
        {3, 9, 30, false}, {1, 11, 59, false}, {1, 12, 0, true}, {1, 13, 59, true}, {1, 14, 0, false},
        {5, 15, 0, true},  {5, 16, 19, true}, {5, 16, 20, false},
    };
    for (const Hours& h : hours) {
        EXPECT_EQ(CameraWarner::IsSchoolHours(h.day, h.hour, h.minute), h.expected)
            << h.day << " " << h.hour << ":" << h.minute;
    }
    // The road: motorways and major roads of bit set A are no school
    // roads; an unmatched position always passes.
    struct Road {
        bool flag0;
        int roadClass;
        bool setA;
        bool matched;
        bool expected;
    };
    const Road roads[] = {
        {false, 5, false, true, true}, {true, 5, false, true, false}, {false, 1, true, true, false},
        {false, 2, true, true, false}, {false, 3, true, true, false}, {false, 4, true, true, true},
        {false, 3, false, true, true}, {true, 1, true, false, true},
    };
    // One drive serves all rows. The clock stays at 8:45 on a weekday, so the road alone decides
    // the answer, and the camera is too far away to matter.
    Drive d({Gatso(5000)});
    d.shared.localHour = 8;
    d.shared.localMinute = 45;
    d.Start();
    for (const Road& r : roads) {
        CameraRoads::LinkFacts f;
        f.motorway = r.flag0;
        f.roadClass = r.roadClass;
        f.bitSetA = r.setA;
        // The facts must be in place before the fix, because the evaluation of that fix may ask
        // for them.
        d.roads.SetFacts(f);
        d.Fix(0, 0, r.matched);
        EXPECT_EQ(d.w().IsSchoolTime(), r.expected) << r.flag0 << " " << r.roadClass << " " << r.setA;
    }
    // No new fix follows: the last row, an unmatched position, had just passed, so the change to
    // false shows that the clock is read when the question is asked.
    d.shared.localWeekDay = 6;
    EXPECT_FALSE(d.w().IsSchoolTime());
}

// ---- Loading ---------------------------------------------------------------

TEST(CameraWarnerLoad, StatusAndVersion) {
    char text[8];
    {
        Drive d({}, false);
        std::filesystem::remove(d.dir_ / "warn.db");
        d.Start();
        EXPECT_EQ(d.w().GetDataVersion(text, sizeof text), CameraWarner::kStatusNoDatabase);
        // A fix must still be evaluated without a database, or the wait inside Fix would run out.
        d.Fix(0, 0);
        EXPECT_TRUE(d.sink.Take().empty());
    }
    {
        // The camera is 250 m ahead and would be announced if the table were in use, so the
        // silence below shows that a missing companion keeps it out of use.
        Drive d({Gatso(250)}, false);
        d.Start();
        EXPECT_EQ(d.w().GetDataVersion(text, sizeof text), CameraWarner::kStatusNoCompanion);
        d.Fix(0, 0);
        EXPECT_TRUE(d.sink.Take().empty());
        EXPECT_TRUE(d.voice.said().empty());
    }
    Drive d({Gatso(250)});
    d.Start();
    EXPECT_EQ(d.w().GetDataVersion(text, sizeof text), CameraWarner::kStatusLoaded);
    EXPECT_STREQ(text, "42");
    // A buffer of 2 has room for one character and the terminator, so "42" is cut to "4" and the
    // status stays the same.
    EXPECT_EQ(d.w().GetDataVersion(text, 2), CameraWarner::kStatusLoaded);
    EXPECT_STREQ(text, "4");
}

// ---- Scripted drives ---------------------------------------------------------

TEST(CameraWarnerDrive, GatsoAheadIsAnnouncedInsideItsRange) {
    // A 50 km/h camera is good for 280 m, so the fix at 300 m stays silent and the one at 250 m
    // announces it. The heading of 10 shows that the car need not point exactly at the camera.
    Drive d({Gatso(0)});
    d.Start();
    d.Fix(-300, 10);
    EXPECT_TRUE(d.sink.Take().empty());
    d.Fix(-250, 10);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
    EXPECT_EQ(d.voice.said(), (std::vector<Keys>{{"camera_prefix", "gatso", "limit_50kph"}}));
    EXPECT_EQ(d.voice.types(), (std::vector<int>{1}));
    CameraAlertInfo info;
    EXPECT_EQ(d.w().GetAlertInfo(&info), 1);
    EXPECT_EQ(info.category, 1);
    // The value is given back in whole units, 50 and not the 5000 of the record.
    EXPECT_FLOAT_EQ(info.value, 50);
    EXPECT_EQ(info.unitFlag, 0);
    // The tolerance takes up the rounding of the stored coordinates, where one step is already
    // more than a metre.
    EXPECT_NEAR(info.distance, 250, 3);
    EXPECT_EQ(info.alertClass, 1);
    EXPECT_EQ(d.sink.windows(), (std::vector<uint16_t>{77}));
    // On the camera itself: no direction, the mark goes, the alert ends.
    EXPECT_EQ(d.Alerted(0), 1);
    d.Fix(0, 10);
    EXPECT_EQ(d.Alerted(0), 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kOver}));
}

TEST(CameraWarnerDrive, OppositeCarriagewayAndBehind) {
    {
        // Opposite carriageway: announced without the road test.
        Drive d({Gatso(0)});
        // The road test would refuse this camera, so the alert and the call count of 0 together
        // show that it was not asked.
        d.roads.reachable = false;
        d.Start();
        d.Fix(250, 190);
        EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
        EXPECT_EQ(d.roads.reachCalls.load(), 0);
    }
    Drive d({Gatso(0)});
    d.Start();
    // North of the camera and heading north, the car drives away from it. The second fix is nearer
    // than the first but has the same heading, and must stay just as silent.
    d.Fix(250, 10);
    d.Fix(240, 10);
    EXPECT_TRUE(d.sink.Take().empty());
    EXPECT_TRUE(d.voice.said().empty());
}

TEST(CameraWarnerDrive, UnreachablePointIsNotAlerted) {
    Drive d({Gatso(0)});
    d.roads.reachable = false;
    d.Start();
    d.Fix(-250, 0);
    d.Fix(-240, 0);  // same link: not tested again
    EXPECT_TRUE(d.sink.Take().empty());
    EXPECT_EQ(d.roads.reachCalls.load(), 1);
}

TEST(CameraWarnerDrive, SpeedKeysFollowTheDisplayUnit) {
    struct Row {
        uint8_t unit;
        uint8_t limit;
        uint8_t distanceUnit;
        Keys expected;
    };
    // 40 km/h is about 24.9 mph and is spoken as 20. 20 km/h has no mph prompt, so the limit is
    // left out and two keys remain. A point of unit 0 gets check_speed although its value is 90,
    // and distance units 1 and 2 both select mph.
    const Row rows[] = {
        {1, 40, 1, {"camera_prefix", "gatso", "limit_20mph"}},
        {1, 20, 1, {"camera_prefix", "gatso"}},
        {1, 40, 0, {"camera_prefix", "gatso", "limit_40kph"}},
        {0, 90, 0, {"camera_prefix", "gatso", "check_speed"}},
        {2, 30, 2, {"camera_prefix", "gatso", "limit_30mph"}},
    };
    for (const Row& r : rows) {
        Drive d({Point(0, 1, 1, r.unit, r.limit)});
        d.settings.SetDistanceUnit(r.distanceUnit);
        d.Start();
        d.Fix(-250, 0);
        EXPECT_EQ(d.voice.said(), (std::vector<Keys>{r.expected})) << int{r.unit} << "/" << int{r.limit};
    }
}

TEST(CameraWarnerDrive, VoiceOffStillPostsAlertsAndSections) {
    Drive d({Gatso(0), Point(2000, 3, 1, 1, 80, 1)});
    d.w().VoiceOff();
    d.Start();
    // The three fixes are 250 m before the camera, 80 m past it, and 250 m before the section
    // start. They bring the alert, its end, and then the second alert with the section message.
    d.Fix(-250, 0);
    d.Fix(80, 0);
    d.Fix(1750, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kOver, kAlert, kSectionOn}));
    EXPECT_TRUE(d.voice.said().empty());
}

TEST(CameraWarnerDrive, FranceTurnsCamerasIntoRiskZones) {
    Drive d({Gatso(0)});
    d.w().SetCountry(250);
    // With a limit of 50 and no motorway the zone is mode 2, whose alert range is 800 m. The same
    // camera would otherwise wait until 280 m; here 900 m is silent and 700 m is announced as a
    // risk zone.
    d.w().SetRoadSpeedLimit(50);
    d.Start();
    d.Fix(-900, 0);
    EXPECT_TRUE(d.sink.Take().empty());
    EXPECT_EQ(d.w().zone().mode, 2);
    d.Fix(-700, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
    EXPECT_EQ(d.voice.said(), (std::vector<Keys>{{"camera_prefix", "risk_zone", "limit_50kph"}}));
    CameraAlertInfo info;
    d.w().GetAlertInfo(&info);
    EXPECT_EQ(info.category, 24);
    EXPECT_EQ(info.alertClass, 2);
}

TEST(CameraWarnerDrive, DisableEndsTheAlertAndLeavesOnlySectionStarts) {
    Drive d({Gatso(0), Point(2000, 3, 1, 1, 80, 0), Point(4000, 3, 1, 1, 80, 1)});
    d.Start();
    d.Fix(-250, 0);
    ASSERT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
    d.w().Disable(0);
    // Waits for any evaluation that disabling caused, so the end of the alert has been posted
    // before the sink is read.
    ASSERT_TRUE(d.w().WaitUntilEvaluated(kWaitMs));
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{{kMsgCameraAlertOver, 2}}));
    // Enabled with zeros, the warner passes over the intermediate point at 2000 and still
    // announces the section start at 4000, each approached to 250 m.
    d.w().Enable(0, 0);
    d.Fix(1750, 0);  // an intermediate section point
    EXPECT_TRUE(d.sink.Take().empty());
    d.Fix(3750, 0);  // a section start
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kSectionOn}));
    EXPECT_EQ(d.voice.said().back(), (Keys{"camera_prefix", "specs_start", "limit_80kph"}));
}

TEST(CameraWarnerDrive, SchoolZoneOnlyInSchoolHours) {
    struct Row {
        int day, hour, minute;
        bool announced;
    };
    const Row rows[] = {{6, 8, 45, false}, {3, 9, 30, false}, {3, 8, 45, true}};
    for (const Row& r : rows) {
        // Direction code 9 accepts any approach within 90 degrees, and without a value the
        // announcement has no limit key. Clock changes come before Start, so the first fix already
        // sees them.
        Drive d({Point(0, 5, 9, 0, 0)});
        d.shared.localWeekDay = r.day;
        d.shared.localHour = r.hour;
        d.shared.localMinute = r.minute;
        d.Start();
        d.Fix(-250, 0);
        EXPECT_EQ(d.voice.said().size(), r.announced ? 1u : 0u) << r.day << " " << r.hour << ":" << r.minute;
        if (r.announced) {
            EXPECT_EQ(d.voice.said()[0], (Keys{"camera_prefix", "school"}));
        }
    }
}

TEST(CameraWarnerDrive, SectionStartIntermediateAndEnd) {
    // Sub-kind 1 starts the section, 0 is a point within it and 2 ends it.
    Drive d({Point(0, 3, 1, 1, 80, 1), Point(2000, 3, 1, 1, 80, 0), Point(4000, 3, 1, 1, 80, 2)});
    d.Start();
    d.Fix(-400, 0);  // a section point waits until 290 m
    EXPECT_TRUE(d.sink.Take().empty());
    d.Fix(-250, 0);
    d.Fix(50, 0);
    d.Fix(1000, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kSectionOn, kOver}));
    d.voice.Refuse(1);  // a refused announcement keeps the section
    // 260 m before the intermediate point the voice refuses, so nothing is posted. The next fix
    // tries again, and its alert comes without a second section message because the section was
    // not lost.
    d.Fix(1740, 0);
    EXPECT_TRUE(d.sink.Take().empty());
    d.Fix(1750, 0);
    d.Fix(2050, 0);
    d.Fix(3000, 0);
    d.Fix(3750, 0);
    d.Fix(4050, 0);
    // Both later points bring an alert and its end. The section itself ends only past the last
    // point, at 4050, together with the specs_end announcement. Inside the section the prompts
    // have neither prefix nor limit.
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kOver, kAlert, kOver, kSectionOff}));
    EXPECT_EQ(d.voice.said(), (std::vector<Keys>{{"camera_prefix", "specs_start", "limit_80kph"},
                                                 {"specs"},
                                                 {"specs"},
                                                 {"specs_end"}}));
}

TEST(CameraWarnerDrive, SecondCameraEndsTheFirst) {
    // The 100 km/h camera is good for 730 m. At -250 it is 750 m away, at -150 it is 650 m away
    // and in range, but the first camera still holds the alert. Only at 80, with the first one
    // passed, does the same evaluation end one alert and begin the other.
    Drive d({Gatso(0), Gatso(500, 100)});
    d.Start();
    d.Fix(-250, 0);
    d.Fix(-150, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
    d.Fix(80, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kOver, kAlert}));
    EXPECT_EQ(d.voice.said().back(), (Keys{"camera_prefix", "gatso", "limit_100kph"}));
}

TEST(CameraWarnerDrive, BusyOrRefusingVoiceRetriesWithTheNextFix) {
    Drive d({Gatso(0)});
    d.Start();
    // Sequence type 1 is the one the warner waits for, so this fix announces nothing and leaves
    // the camera unmarked for the next.
    d.voice.playing = 1;
    d.Fix(-250, 0);
    d.voice.playing = 3;  // another kind of sequence does not hold the warner
    d.voice.Refuse(1);
    d.Fix(-245, 0);
    EXPECT_TRUE(d.sink.Take().empty());
    // The mark is set only when the voice takes the announcement. Were it set on a refusal, the
    // camera would pass in silence.
    EXPECT_EQ(d.Alerted(0), 0);
    d.Fix(-240, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert}));
    EXPECT_EQ(d.voice.said().size(), 1u);
}

TEST(CameraWarnerDrive, PauseAndResumeClearTheCurrentMark) {
    Drive d({Gatso(0)});
    d.Start();
    d.Fix(-250, 0);
    ASSERT_EQ(d.Alerted(0), 1);
    d.w().Pause(0);
    EXPECT_EQ(d.Alerted(0), 0);
    const uint64_t before = d.w().evaluations();
    d.w().SetPosition(Drive::Position(-245, 0), 1);  // live fixes wait while paused
    EXPECT_EQ(d.w().evaluations(), before);
    d.Fix(-240, 0);  // announced again: the mark went
    EXPECT_EQ(d.Alerted(0), 1);
    d.w().Resume(0);
    EXPECT_EQ(d.Alerted(0), 0);
    d.Fix(-235, 0);
    // Three announcements of one camera: the first, one after Pause cleared the mark and one after
    // Resume did.
    EXPECT_EQ(d.voice.said().size(), 3u);
}

// ---- The simulated drive's client -------------------------------------------

constexpr uint16_t kDemoWindow = 91;

// The template carries the type of an ended alert, yet alerts arrive at this window with their own
// type: the warner fills that in, and the template supplies the window.
WndMsg DemoClient() {
    WndMsg m{};
    m.type = kMsgCameraAlertOver;
    m.windowId = kDemoWindow;
    return m;
}

// A live fix, waited for until evaluated.
void LiveFix(Drive& d, double metresNorth, int heading) {
    d.w().SetPosition(Drive::Position(metresNorth, heading), 1);
    ASSERT_TRUE(d.w().WaitUntilEvaluated(kWaitMs));
}

// The main drive is in a section, alerted at its start; the simulated
// drive takes over, is alerted for the same camera on its own window, and
// gives the main client back on leaving.
TEST(CameraWarnerDemo, AlertsGoToTheSimulatedDriveAndLeavingRestoresTheMainClient) {
    Drive d({Point(0, 3, 1, 1, 80, 1)});
    d.Start();
    LiveFix(d, -250, 0);
    ASSERT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kSectionOn}));

    // Setting the client only stores it; the switch comes with EnterDemoMode.
    d.w().SetDemoClient(DemoClient());
    EXPECT_FALSE(d.w().inDemoMode());
    d.w().EnterDemoMode(1);
    EXPECT_TRUE(d.w().inDemoMode());
    // The main screen is told that its alert and section are over.
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kOver, kSectionOff}));
    EXPECT_EQ(d.sink.windows(), (std::vector<uint16_t>{77, 77, 77, 77}));
    CameraAlertInfo info;
    d.w().GetAlertInfo(&info);
    // A distance of -1 means that there is no current alert: entering the mode dropped the main
    // drive's.
    EXPECT_EQ(info.distance, -1);

    // Live fixes wait; the screens' template copies are the main client's.
    const uint64_t before = d.w().evaluations();
    LiveFix(d, -240, 0);
    EXPECT_EQ(d.w().evaluations(), before);
    d.w().Enable(0, 1);
    d.w().Resume(1);
    d.w().EnterDemoMode(0);

    // The simulated drive: the point announced on the main drive is
    // announced again, and everything reaches the simulated drive's window.
    d.Fix(-260, 0);
    d.Fix(-250, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kSectionOn}));
    d.w().GetAlertInfo(&info);
    EXPECT_NEAR(info.distance, 250, 3);
    EXPECT_EQ(d.voice.said().size(), 2u);
    const std::vector<uint16_t> windows = d.sink.windows();
    // The window list is not emptied by Take, so the four messages to the main window come first
    // and are skipped.
    EXPECT_EQ(std::vector<uint16_t>(windows.begin() + 4, windows.end()), (std::vector<uint16_t>{91, 91}));

    // Leaving during the alert posts nothing to the window that goes; the
    // last simulated fix is not evaluated for the main client.
    d.w().LeaveDemoMode(1);
    EXPECT_FALSE(d.w().inDemoMode());
    ASSERT_TRUE(d.w().WaitUntilEvaluated(kWaitMs));
    EXPECT_TRUE(d.sink.Take().empty());
    // With the mark gone the main client can be alerted for this camera again, which the live fix
    // below relies on.
    EXPECT_EQ(d.Alerted(0), 0);

    // Live fixes count again, and the main client hears of the camera anew.
    LiveFix(d, -240, 0);
    EXPECT_EQ(d.sink.Take(), (std::vector<Event>{kAlert, kSectionOn}));
    EXPECT_EQ(d.sink.windows().back(), 77);
    EXPECT_EQ(d.voice.said().size(), 3u);
    d.w().LeaveDemoMode(1);  // not in demo mode: nothing changes
    EXPECT_TRUE(d.sink.Take().empty());
}

// ---- Threads ---------------------------------------------------------------

TEST(CameraWarnerThreads, FedAndAskedFromOtherThreads) {
    std::vector<WarnDbPoint> points;
    // The limits cycle through 50, 60 and 70, with ranges of 280, 380 and 430 m. All are shorter
    // than the 600 m between cameras, so the drive also has stretches without an alert.
    for (int i = 0; i < 20; ++i) points.push_back(Gatso(600.0 * i, static_cast<uint8_t>(50 + (i % 3) * 10)));
    Drive d(points);
    d.Start();
    std::atomic<bool> done{false};
    std::thread positions([&] {
        // The 615 fixes are sent without waiting, so how many are evaluated depends on timing, and
        // the test asks only for more than none.
        for (int m = -300; m < 12000; m += 20) d.w().SetPosition(Drive::Position(m, 0), 1);
        done = true;
    });
    // Calls queries and setters in a loop while fixes arrive. Their answers depend on the
    // interleaving and are not checked; what must hold is the order of the messages.
    std::thread screen([&] {
        while (!done.load()) {
            CameraAlertInfo info;
            d.w().GetAlertInfo(&info);
            int32_t first = 0, last = 0;
            bool inOrder = false;
            d.w().GetVisibleRange(first, last, inOrder);
            MapPoint p;
            int32_t type = 0;
            d.w().GetPoint(first, p, type, inOrder);
            d.w().SetShowAll(1);
            d.w().SetShowAll(0);
            d.w().ClearSectionState();
            d.w().MuteCurrent();
            d.w().VoiceOn();
            d.w().GetPointCount();
            WndMsg t{};
            t.windowId = 77;
            d.w().SetAlertTemplate(t);
            d.w().SetCountry(826);
            d.w().SetRoadSpeedLimit(90);
        }
    });
    positions.join();
    screen.join();
    ASSERT_TRUE(d.w().WaitUntilEvaluated(kWaitMs));
    EXPECT_GT(d.w().evaluations(), 0u);
    // Whatever the interleaving, alerts and their ends alternate.
    uint32_t last = kMsgCameraAlertOver;
    for (const Event& e : d.sink.Take()) {
        if (e.type == kMsgCameraSpeeding) continue;
        if (e.type == kMsgCameraAlert) {
            EXPECT_EQ(last, kMsgCameraAlertOver);
        } else {
            EXPECT_EQ(last, kMsgCameraAlert);
        }
        last = e.type;
    }
}

// The simulated drive entered and left from the screen's thread while live
// and simulated fixes arrive from another: each window sees its alerts and
// their ends alternate, and nothing reaches a window that is not a client.
TEST(CameraWarnerThreads, DemoClientSwitchedWhileFed) {
    std::vector<WarnDbPoint> points;
    for (int i = 0; i < 20; ++i) points.push_back(Gatso(600.0 * i));
    Drive d(points);
    d.Start();
    std::atomic<bool> done{false};
    std::thread positions([&] {
        // The quotient changes parity with each step, so the flag for live fixes changes from one
        // fix to the next, and both kinds arrive in and out of demo mode.
        for (int m = -300; m < 12000; m += 20) d.w().SetPosition(Drive::Position(m, 0), (m / 20) % 2);
        done = true;
    });
    std::thread screen([&] {
        WndMsg client = DemoClient();
        // Each round ends by leaving demo mode, so the warner is back with the main client when
        // the thread stops, wherever the positions ended.
        while (!done.load()) {
            d.w().SetDemoClient(client);
            d.w().EnterDemoMode(1);
            CameraAlertInfo info;
            d.w().GetAlertInfo(&info);
            d.w().EnterDemoMode(0);
            d.w().Resume(0);
            d.w().LeaveDemoMode(1);
        }
    });
    positions.join();
    screen.join();
    ASSERT_TRUE(d.w().WaitUntilEvaluated(kWaitMs));
    EXPECT_FALSE(d.w().inDemoMode());
    const std::vector<Event> events = d.sink.Take();
    const std::vector<uint16_t> windows = d.sink.windows();
    // Events were taken once only, so both lists cover the whole drive and can be read by the same
    // index.
    ASSERT_EQ(events.size(), windows.size());
    // The main window's alerts alternate with their ends; the simulated
    // drive's may be cut off by leaving, so only a doubled end is wrong.
    uint32_t lastMain = kMsgCameraAlertOver;
    uint32_t lastDemo = kMsgCameraAlertOver;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].type == kMsgCameraSpeeding) continue;
        ASSERT_TRUE(windows[i] == 77 || windows[i] == kDemoWindow) << windows[i];
        if (windows[i] == 77) {
            // Two equal types in a row would be a doubled alert or a doubled end. This also
            // demands that a switch to demo mode closes an open alert on the main window.
            EXPECT_NE(events[i].type, lastMain) << i;
            lastMain = events[i].type;
        } else if (events[i].type == kMsgCameraAlertOver) {
            // An alert may follow an alert here, since leaving posts no end to this window, but an
            // end needs an open alert before it.
            EXPECT_EQ(lastDemo, kMsgCameraAlert) << i;
            lastDemo = events[i].type;
        } else {
            lastDemo = events[i].type;
        }
    }
}

// A voice that holds the first question about what is playing until let go.
class HoldingVoice final : public CameraVoice {
public:
    int PlayPrompts(int, int, const char* const*) override { return 0; }
    // Reports that the warner has arrived, then blocks it until Release. The answer 1 says that a
    // camera announcement is playing, so the evaluation ends without an alert. Once released it
    // stays open, and later calls return at once.
    int GetPlayingId() override {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return 1;
    }
    // Waits on a flag and not on the bare signal, so it does not matter whether the warner got
    // there before or after this call.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TEST(CameraWarnerThreads, DestroyedMidDrive) {
    {
        // Busy voice: the thread waits for the next fix; quit wakes it.
        Drive d({Gatso(0), Gatso(300)});
        d.voice.playing = 1;
        d.Start();
        // The fixes are not waited for, so the warner may be evaluating one or waiting for the
        // next when it is destroyed.
        for (int m = -280; m < 0; m += 10) d.w().SetPosition(Drive::Position(m, 0), 1);
        d.Destroy();
    }
    // Destroyed while an evaluation is inside the voice player: the join
    // finishes once the player answers.
    Drive d({Gatso(0)});
    HoldingVoice voice;
    // Replaces the drive's own voice before the start. This object is declared after the drive and
    // goes before it, so the warner must be destroyed by the end of the test body, which the join
    // below ensures.
    d.w().SetVoice(&voice);
    d.Start();
    d.w().SetPosition(Drive::Position(-250, 0), 1);
    voice.WaitEntered();
    // Destruction joins the warner's thread, which is held inside the voice. On this thread it
    // would block before Release could be reached.
    std::thread destroyer([&] { d.Destroy(); });
    voice.Release();
    destroyer.join();
    // The evaluation finished with a busy voice, so neither an alert nor an end may have been
    // posted.
    EXPECT_TRUE(d.sink.Take().empty());
}

}  // namespace camera_warner_test
}  // namespace
}  // namespace nav
