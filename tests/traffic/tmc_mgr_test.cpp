// The TMC manager on the fixture map: the alert prompt (coalescing,
// retries, ending during a retry), messages from the RDS decoder and the
// receiver module, the services, the point-message list, the threads that
// share the database, and the two display filters.
#include "nav/traffic/tmc_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/road_view.h"
#include "nav/sound/voice_player.h"
#include "nav/test/road_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/traffic/alertc_events.h"
#include "nav/userdata/settings.h"
#include "tmc_fixture.h"

namespace nav {
namespace {

using Clock = std::chrono::steady_clock;

// The fixture card, opened.
class MgrCard {
public:
    // Writes the card into the temporary directory and opens it from there. A failed write also
    // records the writer's message. The members stand in order of dependence, so at destruction
    // the database goes first, then the file and last the directory.
    bool Open() {
        std::string error;
        const auto path = test::WriteTmcCard(dir_.path(), &error);
        if (path.empty()) {
            ADD_FAILURE() << error;
            return false;
        }
        return test::OpenTmcMap(path, &file_, &db_) == 0;
    }
    MapDb& db() { return db_; }

private:
    test::TempDir dir_;
    ContainerFile file_{1};
    MapDb db_;
};

// A prompt player the test steers: every call is recorded, then answered
// with the next reply the test queued (0 accept, 1 refuse), waiting for
// one when none is queued. Closed, it refuses at once.
class ScriptedPlayer {
public:
    // The returned function keeps a pointer to this object, so the player must outlive the manager
    // that calls it.
    TmcMgr::PromptPlayer AsPlayer() {
        return [this](int type, const char* key) { return Play(type, key); };
    }
    // Replies queue up, so a test may give them before the call comes. notify_all is needed
    // because Play and WaitCalls wait on the same condition variable for different things; waking
    // one thread could pick the wrong one.
    void Reply(int answer) {
        std::lock_guard<std::mutex> l(m_);
        replies_.push_back(answer);
        cv_.notify_all();
    }
    // Replies still in the queue are used up first even after closing; calls without one then get
    // 1, a refusal. A closed player stays closed.
    void Close() {
        std::lock_guard<std::mutex> l(m_);
        closed_ = true;
        cv_.notify_all();
    }
    // Counts calls that have begun, including one still waiting for its reply, so a test can act
    // while a prompt is open. Returns false when the wait times out.
    bool WaitCalls(int n) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, test::kWaitTimeout, [&] { return static_cast<int>(calls_.size()) >= n; });
    }
    struct Call {
        int type;
        std::string key;
        int threadId;
        // end is filled in when the call is answered; until then it holds the clock's default
        // value.
        Clock::time_point start, end;
    };
    // Returns a copy made under the lock, since the alert thread may append to the vector while
    // the test reads.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> l(m_);
        return calls_;
    }

private:
    // Records the call and wakes WaitCalls before it blocks, so that a test sees the call while it
    // is open. The wait releases the mutex, which lets Reply, Close and calls get in.
    int Play(int type, const char* key) {
        std::unique_lock<std::mutex> l(m_);
        calls_.push_back({type, key, test::ThisThreadId(), Clock::now(), {}});
        cv_.notify_all();
        cv_.wait(l, [&] { return !replies_.empty() || closed_; });
        int answer = 1;
        if (!replies_.empty()) {
            answer = replies_.front();
            replies_.pop_front();
        }
        // The last entry is this call's own as long as prompts come one at a time; overlapping
        // calls would mix up their end times.
        calls_.back().end = Clock::now();
        return answer;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<int> replies_;
    std::vector<Call> calls_;
    bool closed_ = false;
};

uint16_t IndexOf(uint16_t code) {
    uint16_t index = kNoEvent;
    EXPECT_TRUE(FindAlertCEvent(code, &index)) << code;
    return index;
}

// A single-group RDS-TMC message.
TmcGroupRecord SingleGroup(uint16_t event, uint16_t location, int extent = 0, int direction = 0, int duration = 0) {
    TmcGroupRecord g;
    // Bit 3 of the flags marks a single-group message, and the low three bits carry the duration.
    // Block 3 holds the event in its low 11 bits, the extent in bits 11 to 13 and the direction in
    // bit 14: event 101, extent 1 and direction 1 give 0x65 + 0x800 + 0x4000 = 0x4865. The event
    // is not masked, so it must stay below 2048.
    g.flags = static_cast<uint8_t>(0x08 | (duration & 7));
    g.block3 = static_cast<uint16_t>(event | (extent & 7) << 11 | (direction & 1) << 14);
    g.block4 = location;
    return g;
}

// Country 5 with table 1 is a service of the fixture map, so tests that name no service get one
// the manager knows. Direction, extent and duration keep the defaults of GpsTmcEvent unless the
// test sets them.
GpsTmcEvent Decoded(uint16_t location, uint16_t event, int country = 5, int table = 1) {
    GpsTmcEvent e;
    e.location = location;
    e.event = event;
    e.country = static_cast<uint8_t>(country);
    e.table = static_cast<uint8_t>(table);
    return e;
}

class TmcMgrTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(card_.Open()); }
    void TearDown() override {
        // A player still waiting for a reply must let the alert thread go.
        player_.Close();
        // Destroyed here, while the database and the player it was started with still exist.
        mgr_.reset();
    }

    // ASSERT_EQ leaves this helper, not the calling test: after a failed start the test is marked
    // as failed, but its body goes on.
    void Start(int32_t expiryMs = -1) {
        mgr_ = std::make_unique<TmcMgr>();
        ASSERT_EQ(mgr_->Start(&card_.db(), player_.AsPlayer(), expiryMs), 1);
    }

    // The clones are made under the database lock and belong to the caller, who can read them
    // after the lock is released. The lock is a plain std::mutex, so a thread that already holds
    // it must not call this.
    std::vector<std::unique_ptr<TmcMessage>> Stored() {
        std::lock_guard<std::mutex> guard(mgr_->GetDatabase()->lock());
        return mgr_->GetDatabase()->CollectClones();
    }
    // Returns the first match, or nullptr. The pointer refers into the given vector, so callers
    // keep that vector in a variable for as long as they use the message.
    const TmcMessage* Find(const std::vector<std::unique_ptr<TmcMessage>>& messages, uint16_t location) {
        for (const auto& m : messages)
            if (m->location == location) return m.get();
        return nullptr;
    }

    MgrCard card_;
    ScriptedPlayer player_;
    std::unique_ptr<TmcMgr> mgr_;
    // Taken once per test, so a time passed in can be compared exactly with the stored
    // receivedTime.
    const uint32_t now_ = GetUnixTime(nullptr);
};

// ---- The alert prompt ------------------------------------------------------

TEST_F(TmcMgrTest, WakeWhileAnAlertIsPendingAddsNoSecondOne) {
    Start();
    EXPECT_EQ(mgr_->Wake(), 1);
    // Once the call has begun, the alert thread is held inside Play until a reply comes, so the
    // two wakes below are sure to find the alert pending.
    ASSERT_TRUE(player_.WaitCalls(1));
    // The prompt is not accepted yet: these find it pending.
    mgr_->Wake();
    mgr_->Wake();
    EXPECT_TRUE(mgr_->alertPending());
    player_.Reply(0);
    ASSERT_TRUE(test::WaitUntil([&] { return mgr_->alertsPlayed() == 1; }));
    // Accepted and cleared together: nothing more is asked for.
    EXPECT_FALSE(mgr_->alertPending());
    auto calls = player_.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, 3);
    EXPECT_EQ(calls[0].key, "tmc_alert");

    // The reply is queued before the wake, so this call is answered without a wait. It shows that
    // wakes joined into one alert do not keep a later wake from playing.
    player_.Reply(0);
    mgr_->Wake();
    ASSERT_TRUE(test::WaitUntil([&] { return mgr_->alertsPlayed() == 2; }));
    EXPECT_EQ(player_.calls().size(), 2u);
}

TEST_F(TmcMgrTest, RefusedAlertIsAskedAgainAfterTheRetryWait) {
    Start();
    // Both answers are queued ahead, first a refusal and then an acceptance, so a single wake
    // leads to two calls. The gap is measured from the end of the refused call to the start of the
    // next, which leaves out the time spent inside the player.
    player_.Reply(1);
    player_.Reply(0);
    mgr_->Wake();
    ASSERT_TRUE(test::WaitUntil([&] { return mgr_->alertsPlayed() == 1; }));
    const auto calls = player_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_GE(calls[1].start - calls[0].end, std::chrono::milliseconds(1000));
    EXPECT_FALSE(mgr_->alertPending());
}

TEST_F(TmcMgrTest, DestroyingDuringTheRetryWaitEndsItAtOnce) {
    Start();
    // With the refusal queued before the wake, Play returns without blocking. The block that the
    // test then looks for is therefore the retry wait, on the thread whose id the player recorded.
    player_.Reply(1);
    mgr_->Wake();
    ASSERT_TRUE(player_.WaitCalls(1));
    // The alert thread is asleep in its retry wait.
    ASSERT_TRUE(test::WaitUntilBlocked(player_.calls()[0].threadId));
    mgr_.reset();
    const auto calls = player_.calls();
    // Still one call: the quit request must end the wait without a last attempt at the prompt.
    ASSERT_EQ(calls.size(), 1u);
    // The wait ended with the quit request, long before its second.
    EXPECT_LT(Clock::now() - calls[0].end, std::chrono::milliseconds(1000));
}

TEST_F(TmcMgrTest, WithoutAVoicePlayerAlertsPlayNothing) {
    mgr_ = std::make_unique<TmcMgr>();
    // The cast gives the null pointer its type, so the call goes to the Start that takes a voice
    // player.
    ASSERT_EQ(mgr_->Start(&card_.db(), static_cast<VoicePlayer*>(nullptr)), 1);
    mgr_->Wake();
    // The alert is dropped and not tried again: the pending state clears while the count of played
    // alerts stays 0.
    ASSERT_TRUE(test::WaitUntil([&] { return !mgr_->alertPending(); }));
    EXPECT_EQ(mgr_->alertsPlayed(), 0);
}

TEST_F(TmcMgrTest, VoicePlayerGetsTheAlertAsPromptTypeThree) {
    // alertsPlayed counts prompts that the player accepted, not sound that was heard, so a request
    // that merely sits in the queue is enough. The player is declared before the manager and so
    // outlives it.
    VoicePlayer voice;  // no archive and no threads: a request stays queued
    TmcMgr mgr;
    ASSERT_EQ(mgr.Start(&card_.db(), &voice), 1);
    mgr.Wake();
    ASSERT_TRUE(test::WaitUntil([&] { return mgr.alertsPlayed() == 1; }));
    EXPECT_EQ(voice.GetPlayingId(), 3);
}

TEST(TmcMgrLifecycle, DestroyedWithoutStart) {
    // GetDatabase gives null until Start has run, and the destructor has to cope with that state.
    TmcMgr mgr;
    EXPECT_EQ(mgr.GetDatabase(), nullptr);
}

// ---- Services and messages -------------------------------------------------

TEST_F(TmcMgrTest, ListsTheServicesOfTheMap) {
    Start();
    uint8_t countries[4] = {}, tables[4] = {};
    // Returns the number of services; countries[i] and tables[i] form a pair. With room for one of
    // the two services the call returns -1 and not a shortened list, so the arrays must hold them
    // all.
    ASSERT_EQ(mgr_->GetServiceTables(countries, tables, 4), 2);
    EXPECT_EQ(countries[0], 5);
    EXPECT_EQ(tables[0], 1);
    EXPECT_EQ(countries[1], 15);
    EXPECT_EQ(tables[1], 32);
    EXPECT_EQ(mgr_->GetServiceTables(countries, tables, 1), -1);
}

TEST_F(TmcMgrTest, MapWithoutTmcLayersRefusesEverything) {
    cardbuilder::MapHeaderFields header;
    header.featureFlags = cardbuilder::kNoOptionalGroups;
    cardbuilder::RoadMapWriter writer(header, {});
    writer.AddTile(test::AttributeLinksTile({0x00}));
    test::OpenRoadMap bare;
    ASSERT_TRUE(bare.OpenWritten(writer));
    TmcMgr mgr;
    // Start succeeds even without TMC layers. The refusal shows in the later calls: no services,
    // false from AddRdsMessage, and groups that SelectService drops without an error.
    ASSERT_EQ(mgr.Start(&bare.db(), TmcMgr::PromptPlayer{}, -1), 1);
    uint8_t countries[4] = {}, tables[4] = {};
    EXPECT_EQ(mgr.GetServiceTables(countries, tables, 4), 0);
    EXPECT_FALSE(mgr.AddRdsMessage(Decoded(1001, 101), now_));
    const TmcGroupRecord g = SingleGroup(101, 1001);
    mgr.SelectService(5, 1, 0, now_, 1, &g);
    EXPECT_TRUE(mgr.GetActiveMessages().empty());
}

TEST_F(TmcMgrTest, DecodedMessagesKeepTheirLowBits) {
    Start();
    GpsTmcEvent e = Decoded(1002, 401);
    // These values are wider than their fields: direction 3 becomes 1, its lowest bit, extent 0x22
    // becomes 2, and duration 0x0B becomes 3, its low three bits.
    e.direction = 3;
    e.extent = 0x22;
    e.duration = 0x0B;
    EXPECT_TRUE(mgr_->AddRdsMessage(e, now_));
    EXPECT_FALSE(mgr_->AddRdsMessage(Decoded(1003, 101, 9, 9), now_)) << "service not in the map";
    EXPECT_FALSE(mgr_->AddRdsMessage(Decoded(4711, 101), now_)) << "location not in the table";

    const auto stored = Stored();
    // One message of three: the two refused ones must leave nothing behind in the database.
    ASSERT_EQ(stored.size(), 1u);
    const TmcMessage& m = *stored[0];
    EXPECT_EQ(m.location, 1002);
    EXPECT_EQ(m.source, kTmcSourceDecoded);
    EXPECT_EQ(m.serviceId, test::kTmcService);
    EXPECT_EQ(m.event, IndexOf(401));
    EXPECT_EQ(m.direction(), 1);
    EXPECT_EQ(m.extent(), 2);
    EXPECT_EQ(m.duration(), 3);
    EXPECT_EQ(m.receivedTime, now_);
}

TEST_F(TmcMgrTest, SelectServiceStoresSingleAndMultiGroupMessages) {
    Start();
    const TmcGroupRecord single = SingleGroup(101, 1002, 1, 1, 2);
    mgr_->SelectService(5, 1, 77, now_, 1, &single);

    // A two-group message; its free format holds nothing optional.
    TmcGroupRecord multi[2];
    multi[0].flags = 1;  // continuity index 1, not single-group
    multi[0].block3 = 401;
    multi[0].block4 = 1004;
    multi[1].flags = 1;
    // Bit 14 marks the second group, and zeros in bits 12 and 13 say that no other group follows,
    // so the message is complete with these two. Both groups carry the same continuity index.
    multi[1].block3 = 0x4000;  // second group
    multi[1].block4 = 0;
    mgr_->SelectService(5, 1, 77, now_, 2, multi);

    const auto active = mgr_->GetActiveMessages();
    ASSERT_EQ(active.size(), 2u);
    const TmcMessage* s = Find(active, 1002);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->IsSingleGroup(), 1);
    EXPECT_EQ(s->source, kTmcSourceRds);
    EXPECT_EQ(s->event, IndexOf(101));
    EXPECT_EQ(s->extent(), 1);
    EXPECT_EQ(s->direction(), 1);
    EXPECT_EQ(s->duration(), 2);
    const TmcMessage* m = Find(active, 1004);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->IsSingleGroup(), 0);
    EXPECT_EQ(m->event, IndexOf(401));
}

TEST_F(TmcMgrTest, UnknownServiceIsDroppedWithoutTheLockAndSwitchingBackResumes) {
    Start();
    const TmcGroupRecord a = SingleGroup(101, 1001);
    const TmcGroupRecord b = SingleGroup(101, 1002);
    const TmcGroupRecord c = SingleGroup(101, 1003);
    mgr_->SelectService(5, 1, 0, now_, 1, &a);
    // This call has to come before the block below: it does the lookup that makes the service
    // known as missing, and what the block checks holds for the calls after it.
    mgr_->SelectService(9, 9, 0, now_, 1, &b);  // looks the service up once
    EXPECT_EQ(Stored().size(), 1u);
    {
        // Remembered as unknown: its groups go without the database lock.
        std::unique_lock<std::mutex> held(mgr_->GetDatabase()->lock());
        // The call runs on another thread because this one holds the mutex. If it needed the lock,
        // the timed wait would run out and report that instead of hanging the test.
        auto dropped = std::async(std::launch::async, [&] { mgr_->SelectService(9, 9, 0, now_, 1, &b); });
        const bool done = dropped.wait_for(test::kWaitTimeout) == std::future_status::ready;
        // The unlock must come before the block ends. The future of std::async waits in its
        // destructor for the call to finish, and it is destroyed before `held`, so a call stuck on
        // the mutex would otherwise block the test for good.
        held.unlock();
        EXPECT_TRUE(done) << "the dropped groups waited for the database lock";
    }
    mgr_->SelectService(5, 1, 0, now_, 1, &c);
    const auto stored = Stored();
    // Locations 1001 and 1003 of the known service; both attempts to add 1002 through the unknown
    // one were dropped.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(Find(stored, 1001), nullptr);
    EXPECT_NE(Find(stored, 1003), nullptr);
}

TEST_F(TmcMgrTest, ActiveMessagesAreThoseOnPointLocations) {
    Start();
    EXPECT_TRUE(mgr_->GetActiveMessages().empty());
    ASSERT_TRUE(mgr_->AddRdsMessage(Decoded(test::kTmcLinear, 101), now_));
    ASSERT_TRUE(mgr_->AddRdsMessage(Decoded(test::kTmcArea, 401), now_));
    // Both messages are in the database, so the empty list below comes from the choice by kind of
    // location and not from a refusal.
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_TRUE(mgr_->GetActiveMessages().empty());

    ASSERT_TRUE(mgr_->AddRdsMessage(Decoded(1005, 101), now_));
    const auto active = mgr_->GetActiveMessages();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->location, 1005);
    EXPECT_EQ(Stored().size(), 3u);
}

// ---- Threads -----------------------------------------------------------------

// The tuner's thread adds, the expiry timer purges every few milliseconds
// and the interface reads the messages and walks links under the lock.
TEST(TmcMgrThreads, AddsExpiryAndReadersShareTheDatabase) {
    MgrCard card;
    ASSERT_TRUE(card.Open());
    const test::TmcRoadLinks links = test::TmcCardLinks();
    TmcMgr mgr;
    // An expiry interval of 2 ms lets purges fall between the adds and reads of both loops. The
    // prompt player is empty, as alerts do not matter here.
    ASSERT_EQ(mgr.Start(&card.db(), TmcMgr::PromptPlayer{}, 2), 1);
    const uint32_t now = GetUnixTime(nullptr);
    constexpr int kRounds = 400;

    std::thread tuner([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The locations repeat after kTmcChainPoints rounds, so later messages meet stored
            // ones at the same place instead of just adding new ones.
            const uint16_t location = static_cast<uint16_t>(test::kTmcFirstPoint + i % test::kTmcChainPoints);
            // Every other message is long expired: the timer takes it.
            const uint32_t time = i % 2 == 0 ? now : now - 86400;
            const TmcGroupRecord g = SingleGroup(i % 3 == 0 ? 401 : 101, location, i % 4, i % 2);
            mgr.SelectService(5, 1, 0, time, 1, &g);
        }
    });
    std::thread screen([&] {
        std::vector<const TmcLocationIndex::LinkEntry*> found;
        for (int i = 0; i < kRounds; ++i) {
            // Called before the guard is taken: the list comes without the caller holding the
            // lock, and its messages can be read without it.
            for (const auto& m : mgr.GetActiveMessages()) EXPECT_NE(m->location, 0);
            // found holds pointers into the index, and the messages behind them belong to the
            // database. The lock must be held until the last of them has been read, or a purge
            // could remove them in between.
            std::lock_guard<std::mutex> guard(mgr.GetDatabase()->lock());
            for (size_t k = 0; k < links.east.size(); ++k) {
                for (const uint16_t word : {links.east[k], links.west[k]}) {
                    // The low 14 bits of the word are the link number, and bit 14 is handed on as
                    // the direction, 1 or 0.
                    mgr.GetDatabase()->index().FindLocations(test::kTmcTile, word & 0x3FFF, (word & 0x4000) ? 1 : 0,
                                                             &found);
                    for (const auto* e : found) EXPECT_NE(e->message->location, 0);
                }
            }
        }
    });
    tuner.join();
    screen.join();

    // The timer still runs: an expired message goes without anyone asking.
    const TmcGroupRecord old = SingleGroup(101, 1006);
    // A day old, so it is expired on arrival. The tuner's fresh messages were received at `now`,
    // so a stored message with another time is an expired one that the timer has yet to take.
    mgr.SelectService(5, 1, 0, now - 86400, 1, &old);
    EXPECT_TRUE(test::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(mgr.GetDatabase()->lock());
        for (const auto& m : mgr.GetDatabase()->CollectClones())
            if (m->receivedTime != now) return false;
        return true;
    }));
}

// ---- Display filters -------------------------------------------------------

class CategoryMessage final : public TmcMessage {
public:
    // Sets the category directly, so the filter can be tried with values such as -1 or 12 without
    // an event that has them.
    explicit CategoryMessage(int category) : category_(category) {}
    int GetEventCategory() const override { return category_; }

private:
    int category_;
};

TEST(TmcFilters, EventsShownByUrgencyAndCategoryFlags) {
    Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    // pgSettings is global while the Settings object lives just as long as this test, so the
    // earlier pointer is put back at the end. The checks in between are EXPECTs, which do not
    // leave the test early.
    Settings* const saved = pgSettings;
    pgSettings = &settings;
    struct Case {
        int urgency, category, hiddenFlag;  // hiddenFlag -1: none set
        bool shown;
    };
    // Urgency 2 outranks both a hidden flag and an unknown category. Categories 6, 7 and 8 share
    // flag 6, so switching flag 7 off leaves category 7 shown. Category 5 stays shown with flag 4
    // off.
    const Case cases[] = {
        {2, -1, -1, true},  {2, 3, 3, true},   {2, 12, -1, true},  // extremely urgent: always
        {0, -1, -1, false}, {1, 9, -1, false},                     // no known category
        {0, 0, -1, true},   {0, 0, 0, false},  {1, 3, 3, false},  {0, 5, 4, true},  {0, 6, 6, false},
        {0, 7, 6, false},   {0, 8, 6, false},  {0, 7, 7, true},   {0, 8, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "urgency " << c.urgency << " category " << c.category << " flag "
                                        << c.hiddenFlag);
        // A hiddenFlag of -1 matches no f, so every category flag is then on.
        for (int f = 0; f < Settings::kFilterCount; ++f) settings.SetCategoryFlag(f, f == c.hiddenFlag ? 0 : 1);
        CategoryMessage m(c.category);
        m.flags = static_cast<uint32_t>(c.urgency) << tmcflag::kUrgencyShift;
        EXPECT_EQ(IsTmcEventShown(m), c.shown);
    }
    pgSettings = nullptr;
    // Without settings there are no flags that could hide a category, so category 3 is shown, but
    // the unknown category -1 stays hidden.
    EXPECT_TRUE(IsTmcEventShown(CategoryMessage(3)));
    EXPECT_FALSE(IsTmcEventShown(CategoryMessage(-1)));
    pgSettings = saved;
}

TEST(TmcFilters, LinksRelevantByExtentWordAndAttributeKind) {
    // One tile of eight dead-end links, each with its own geometry
    // attribute byte.
    const std::vector<uint8_t> attributes = {0x00, 0x01, 0x02, 0x08, 0x11, 0x05, 0xF0, 0x0A};
    // Entry k is the expected result for link k with attributes[k]. The results go by the low four
    // bits: 0x00 and 0xF0 both count, 0x01 and 0x11 both do not. Of the low halves listed, 0 and 5
    // count, while 1, 2, 8 and 0xA do not.
    const std::vector<bool> relevant = {true, false, false, false, false, true, true, false};
    const int n = static_cast<int>(attributes.size());
    cardbuilder::MapHeaderFields header;
    header.featureFlags = cardbuilder::kNoOptionalGroups;
    cardbuilder::RoadMapWriter writer(header, {});
    writer.AddTile(test::AttributeLinksTile(attributes));
    test::OpenRoadMap card;
    ASSERT_TRUE(card.OpenWritten(writer));
    RoadView view;
    ASSERT_EQ(view.Open(&card.db()), 0);

    TmcMessage point, stretch;
    // The extent alone sets the two messages apart: 2 for the stretch, while the point message
    // keeps its default.
    stretch.flags = 2u << tmcflag::kExtentShift;
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const uint16_t link = static_cast<uint16_t>(k);
        // The low bits of the word hold the link number, and bit 15 brings the link's attribute
        // into play. Bit 14, set in the second check, makes no difference. Link 0 counts in tile
        // 0, so the refusal of the same word for tile 7 at the end is due to the tile.
        EXPECT_EQ(IsTmcLinkRelevant(view, 0, {static_cast<uint16_t>(0x8000 | link), &stretch}), relevant[k]);
        EXPECT_EQ(IsTmcLinkRelevant(view, 0, {static_cast<uint16_t>(0xC000 | link), &stretch}), relevant[k]);
        // Point messages and words without bit 15 count whatever the link.
        EXPECT_TRUE(IsTmcLinkRelevant(view, 0, {static_cast<uint16_t>(0x8000 | link), &point}));
        EXPECT_TRUE(IsTmcLinkRelevant(view, 0, {static_cast<uint16_t>(0x4000 | link), &stretch}));
    }
    // A tile the map does not have.
    EXPECT_FALSE(IsTmcLinkRelevant(view, 7, {0x8000, &stretch}));
}

}  // namespace
}  // namespace nav
