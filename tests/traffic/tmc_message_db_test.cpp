// The TMC message database on the small TMC map: update rules, link
// resolution along the location chain and on the road, cancels, expiry,
// services and clones.
#include "nav/traffic/tmc_message_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/traffic/alertc_events.h"
#include "tmc_fixture.h"

namespace nav {
namespace {

// EventWhere passes over these codes, so no test ever picks one of them, even when its properties
// fit.
bool Ignored(uint16_t code) {
    for (uint16_t c : {1907, 1909, 1910, 1915, 2041, 2047}) {
        if (c == code) return true;
    }
    return false;
}

// The code of the first listed event that fits (0 for none): the tests
// pick events by their properties rather than by number.
template <class Pred>
uint16_t EventWhere(Pred fits) {
    // The search keeps table order, so the same table gives the same event in each run. Codes from
    // 2048 up are left out because SingleGroup packs the code into 11 bits, and a larger one would
    // spill into the extent.
    for (const AlertCEventRecord& r : AlertCEventTable()) {
        if (r.code() < 2048 && !Ignored(r.code()) && fits(r)) return r.code();
    }
    return 0;
}

// The events a whole test run works with. A field left at 0 means the table had no fitting event,
// and SetUp stops the test then.
struct Events {
    uint16_t silent = 0;  // nature 3
    uint16_t jam = 0;     // one direction, the silent event's update class
    uint16_t jam2 = 0;    // another such event
    uint16_t other = 0;   // one direction, another class
    uint16_t both = 0;    // both directions
};

// Walks the silent events until one has two different one-way events in its own update class, and
// takes all three together. The tests need this trio: jam2 must be able to replace jam, and silent
// must be able to cancel both.
Events PickEvents() {
    Events e;
    // A silent event cancels rather than adds, so it cannot serve as an ordinary message here.
    const auto plain = [](const AlertCEventRecord& r) { return r.nature() != 3 && r.updateClass() < 32; };
    // A silent event whose update class also has two one-way events.
    int cls = -1;
    for (const AlertCEventRecord& s : AlertCEventTable()) {
        if (s.nature() != 3 || s.updateClass() == 0 || s.updateClass() >= 32 || s.code() >= 2048) continue;
        const int c = s.updateClass();
        const auto fits = [&](const AlertCEventRecord& r) {
            return plain(r) && r.updateClass() == c && r.directionality() == 1;
        };
        const uint16_t first = EventWhere(fits);
        // Without the code test this search would stop at the first event again, and jam and jam2
        // would be the same event.
        const uint16_t second = EventWhere([&](const AlertCEventRecord& r) { return fits(r) && r.code() != first; });
        if (first != 0 && second != 0) {
            e.silent = s.code();
            e.jam = first;
            e.jam2 = second;
            // The class is kept so that other can be taken from outside it. If no trio was found
            // it stays -1, which differs from the class of any event, and the zero fields then
            // stop the test in SetUp.
            cls = c;
            break;
        }
    }
    // The differing class is what lets this event survive a cancel aimed at the class of jam.
    e.other = EventWhere([&](const AlertCEventRecord& r) {
        return plain(r) && r.updateClass() != cls && r.directionality() == 1;
    });
    e.both = EventWhere([&](const AlertCEventRecord& r) { return plain(r) && r.directionality() == 2; });
    return e;
}

// A candidate as the receiver library or a traffic file hands it over.
std::unique_ptr<TmcMessage> Decoded(uint16_t code, uint16_t location, int direction, int extent) {
    auto m = std::make_unique<TmcMessage>();
    m->source = kTmcSourceDecoded;
    // The event field holds the event's code here, not its index in the event table; the source
    // set above tells the two kinds of candidate apart.
    m->event = code;
    m->location = location;
    // The direction sits in bit 0 and the extent is shifted above it. Both are widened to unsigned
    // first, so the shift works on an unsigned value.
    m->flags = static_cast<uint32_t>(direction) | static_cast<uint32_t>(extent) << tmcflag::kExtentShift;
    return m;
}

// Packs one message into one group. Bit 3 of the first byte marks a single group and the duration
// takes the bits below, so duration 3 gives 0x0B. In the second word the direction is bit 14, the
// extent starts at bit 11 and the code fills the rest: direction 1 with extent 2 gives 0x5000 plus
// the code. Duration and extent must stay within 0 to 7, or they run into the neighbouring bits.
TmcGroupRecord SingleGroup(uint16_t code, uint16_t location, int direction, int extent, int duration = 0) {
    return {static_cast<uint8_t>(0x08 | duration),
            static_cast<uint16_t>(direction << 14 | extent << 11 | code), location};
}

// Opens the small map and its tables before each test; the test then calls Start, after closing a
// table first if it wants one missing. Add and AddGroups take the database lock themselves, so a
// test that already holds it must call the database directly, because the mutex cannot be locked
// twice by one thread. Store, On and Messages take no lock and leave that to the caller.
class TmcDb : public ::testing::Test {
protected:
    void SetUp() override {
        ev = PickEvents();
        // A zero code would turn the later tests into checks of an unlisted event, so they do not
        // start without all five.
        ASSERT_NE(ev.silent, 0);
        ASSERT_NE(ev.jam, 0);
        ASSERT_NE(ev.jam2, 0);
        ASSERT_NE(ev.other, 0);
        ASSERT_NE(ev.both, 0);
        std::string error;
        const auto path = test::WriteTmcCard(dir.path(), &error);
        ASSERT_FALSE(path.empty()) << error;
        ASSERT_EQ(test::OpenTmcMap(path, &file, &map), 0);
        ASSERT_EQ(roads.Open(&map), 0);
        ASSERT_EQ(locations.Open(&map), 0);
        ASSERT_EQ(texts.Open(&map), 0);
        links = test::TmcCardLinks();
        // Read once, so that all times in a test are offsets from the same moment.
        now = GetUnixTime(nullptr);
    }
    void TearDown() override {
        // The database goes first because it was given pointers to the three tables and may have a
        // timer running on them. The tables then close before the map they were opened on, and the
        // map before its file.
        db.reset();
        texts.Close();
        locations.Close();
        roads.Close();
        map.Close();
        file.Close();
    }

    // A negative period: the timer never fires unless a test asks.
    void Start(int32_t expiryPeriodMs = -1) {
        db = std::make_unique<TmcMessageDb>();
        db->Init(&locations, &texts, &roads, expiryPeriodMs);
    }

    // Returns -1 if the service has no store, otherwise the result of AddMessage. A time of 0
    // stands for now, so 0 itself cannot be passed. The candidate is destroyed on return; tests
    // therefore look up the stored message with Messages instead of keeping a pointer to their
    // own.
    int Add(std::unique_ptr<TmcMessage> m, uint16_t service = test::kTmcService, uint32_t at = 0) {
        std::lock_guard<std::mutex> hold(db->lock());
        int p = -1;
        if (!db->GetStore(service, &p)) return -1;
        return db->AddMessage(p, at != 0 ? at : now, *m);
    }

    // Works as Add does, with the same meaning of -1 and of time 0, but always for the first
    // service.
    int AddGroups(const std::vector<TmcGroupRecord>& groups, uint32_t at = 0) {
        std::lock_guard<std::mutex> hold(db->lock());
        int p = -1;
        if (!db->GetStore(test::kTmcService, &p)) return -1;
        return db->AddRdsGroups(p, at != 0 ? at : now, static_cast<int>(groups.size()), groups.data());
    }

    // Gives null for a service without a store; Messages uses the result unchecked, so it may be
    // called only for a service that has one.
    TmcMessageStore* Store(uint16_t service = test::kTmcService) {
        int p = -1;
        return db->GetStore(service, &p) ? db->StoreAt(p) : nullptr;
    }

    // The messages the index holds on a link word's link and direction.
    std::vector<const TmcMessage*> On(uint16_t word) {
        std::vector<const TmcLocationIndex::LinkEntry*> found;
        // The low 14 bits are the link and bit 14 is the direction. Bit 15 is masked off, so
        // 0xC005 looks up link 5 in direction 1.
        db->index().FindLocations(test::kTmcTile, word & 0x3FFF, (word & 0x4000) ? 1 : 0, &found);
        std::vector<const TmcMessage*> out;
        for (const auto* e : found) out.push_back(e->message);
        return out;
    }

    // Every message of the service's store.
    std::vector<const TmcMessage*> Messages(uint16_t service = test::kTmcService) {
        std::vector<const TmcMessage*> out;
        TmcMessageStore* s = Store(service);
        // The order follows the buckets and their chains, not the order of adding. Tests with
        // several messages therefore pick theirs by location or direction.
        for (uint16_t b : s->activeBuckets()) {
            for (const TmcMessage* m = s->bucketHead(b); m != nullptr; m = m->next) out.push_back(m);
        }
        return out;
    }

    // Joins the words of all link groups and sorts them, so a test can compare the set of links
    // without depending on the order of resolution. Bit 15 is kept, unlike in On.
    static std::vector<uint16_t> Words(const TmcMessage& m) {
        std::vector<uint16_t> out;
        for (const TmcLinkGroup& g : m.linkGroups) {
            EXPECT_EQ(g.tile, static_cast<uint32_t>(test::kTmcTile));
            out.insert(out.end(), g.words.begin(), g.words.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<uint16_t> Sorted(std::vector<uint16_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    Events ev;
    test::TempDir dir;
    ContainerFile file{1};
    MapDb map;
    RoadView roads;
    TmcLocationTable locations;
    TmcTextTable texts;
    std::unique_ptr<TmcMessageDb> db;
    test::TmcRoadLinks links;
    uint32_t now = 0;
};

TEST_F(TmcDb, LongerExtentReresolvesAndARepetitionOnlyRefreshesTimes) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 1)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    ASSERT_EQ(Messages().size(), 1u);
    const TmcMessage* m = Messages()[0];
    // Direction 0 walks the positive offsets and takes list 1.
    EXPECT_EQ(Words(*m), Sorted({links.west[2]}));
    EXPECT_EQ(m->farLocation, 1003);
    EXPECT_EQ(m->x, 300);
    EXPECT_EQ(m->y, 30);
    EXPECT_EQ(On(links.west[2]), std::vector<const TmcMessage*>{m});
    // Copied now because the next message updates this same object in place.
    const uint32_t firstExpiry = m->expiryTime;

    auto longer = Decoded(ev.jam2, 1002, 0, 3);
    int p = -1;
    ASSERT_TRUE(db->GetStore(test::kTmcService, &p));
    // The lock is already held here, so the call goes straight to the database; Add would try to
    // lock again.
    ASSERT_EQ(db->AddMessage(p, now + 60, *longer), 1);
    // jam2 has the update class, location and direction of jam, so it takes over the stored
    // message instead of adding a second. The pointer m stays valid.
    ASSERT_EQ(Messages(), std::vector<const TmcMessage*>{m});
    EXPECT_EQ(m->extent(), 3);
    EXPECT_EQ(Words(*m), Sorted({links.west[2], links.west[3], links.west[4]}));
    EXPECT_EQ(m->farLocation, 1005);
    EXPECT_EQ(m->x, 500);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(On(links.west[static_cast<size_t>(k)]).size(), 1u) << k;
    // One entry for each of the three links: west[2], which was there before, was not entered
    // twice.
    EXPECT_EQ(db->index().linkCount(), 3);
    EXPECT_GT(m->expiryTime, firstExpiry);

    auto again = Decoded(ev.jam2, 1002, 0, 3);
    ASSERT_EQ(db->AddMessage(p, now + 120, *again), 1);
    EXPECT_EQ(Messages(), std::vector<const TmcMessage*>{m});
    EXPECT_EQ(m->receivedTime, now + 120);
    EXPECT_EQ(Words(*m), Sorted({links.west[2], links.west[3], links.west[4]}));
    EXPECT_EQ(db->index().linkCount(), 3);
}

TEST_F(TmcDb, ExtentStopsAtTheEndOfTheChain) {
    Start();
    // 1005 has one more location on its positive side: extent 5 covers
    // 1005 and 1006 and ends there.
    ASSERT_EQ(Add(Decoded(ev.jam, 1005, 0, 5)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    const TmcMessage* m = Messages().at(0);
    EXPECT_EQ(Words(*m), Sorted({links.west[5], links.west[6]}));
    EXPECT_EQ(m->farLocation, 1006);
    // Direction 1 walks the negative offsets and takes list 0.
    ASSERT_EQ(db->AddMessage(0, now, *Decoded(ev.jam, 1003, 1, 2)), 1);
    // The two messages lie in different buckets, so the one just added is found by its location.
    const TmcMessage* n = Messages().at(0)->location == 1003 ? Messages()[0] : Messages()[1];
    // On this chain location 1000 + k has west[k] in list 1 and east[k - 1] in list 0. The extent
    // of 2 covers 1003 and 1002, which gives east[2] and east[1].
    EXPECT_EQ(Words(*n), Sorted({links.east[2], links.east[1]}));
    EXPECT_EQ(n->farLocation, 1001);
}

TEST_F(TmcDb, ANeighbourMissingFromTheTableEndsTheExtent) {
    Start();
    // The table of service 992 lacks 1003, which the first service has. Of the extent of 4 only
    // 1001 and 1002 can be resolved.
    ASSERT_EQ(Add(Decoded(ev.jam, 1001, 0, 4), test::kTmcService992), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    const TmcMessage* m = Messages(test::kTmcService992).at(0);
    EXPECT_EQ(Words(*m), Sorted({links.west[1], links.west[2]}));
    // The far end is the next code even when the table lacks it; the
    // position stays on the last location found.
    EXPECT_EQ(m->farLocation, 1003);
    EXPECT_EQ(m->x, 200);
}

TEST_F(TmcDb, LinkGroupWordsAreSortedForTheIndex) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, test::kTmcLonePoint, 0, 1)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    const TmcMessage* m = Messages().at(0);
    ASSERT_EQ(m->linkGroups.size(), 1u);
    // The map lists these links as 6, 4, 5. The group is compared directly, because the Words
    // helper would sort it and hide a wrong order.
    EXPECT_EQ(m->linkGroups[0].words, Sorted({links.west[6], links.west[4], links.west[5]}));
    EXPECT_EQ(db->index().linkCount(), 3);
    Store()->Purge(0);
    EXPECT_EQ(db->index().linkCount(), 0);
}

TEST_F(TmcDb, BothDirectionsCoverShiftedLocationsInTheOtherList) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.both, 1002, 0, 3)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    const TmcMessage* m = Messages().at(0);
    EXPECT_EQ(m->directionality(), 2);
    // Locations 0..2 (1002..1004) in list 1, 1..3 (1003..1005) in list 0.
    for (size_t k = 2; k <= 4; ++k) {
        EXPECT_EQ(On(links.west[k]), std::vector<const TmcMessage*>{m}) << k;
        EXPECT_EQ(On(links.east[k]), std::vector<const TmcMessage*>{m}) << k;
    }
    // east[1] belongs to 1002 in list 0, which the shift leaves out, and west[5] to 1005 in list
    // 1, which lies past the three covered locations.
    EXPECT_TRUE(On(links.east[1]).empty());
    EXPECT_TRUE(On(links.west[5]).empty());
    EXPECT_EQ(db->index().linkCount(), 6);
    EXPECT_EQ(m->farLocation, 1005);
    EXPECT_EQ(m->x, 500);
}

TEST_F(TmcDb, SilentEventsCancelAndPurgeClearsTheIndex) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, 1001, 0, 1)), 1);
    ASSERT_EQ(Add(Decoded(ev.other, 1003, 0, 1)), 1);
    ASSERT_EQ(Add(Decoded(ev.jam2, 1004, 1, 1)), 1);
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 1)), 1);
    ASSERT_EQ(Add(Decoded(ev.jam, 1001, 0, 1), test::kTmcService992), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    ASSERT_EQ(db->messageCount(), 5);
    int p = -1;
    ASSERT_TRUE(db->GetStore(test::kTmcService, &p));

    // On one location: the equal message only.
    ASSERT_EQ(db->AddMessage(p, now, *Decoded(ev.silent, 1002, 0, 0)), 1);
    EXPECT_EQ(Store()->messageCount(), 3);
    EXPECT_TRUE(On(links.west[2]).empty());

    // On every location: the update class, in this service only.
    ASSERT_EQ(db->AddMessage(p, now, *Decoded(ev.silent, 0xFFFF, 0, 0)), 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0]->location, 1003);
    EXPECT_EQ(Store(test::kTmcService992)->messageCount(), 1);
    EXPECT_EQ(Store()->activeBuckets(), std::vector<uint16_t>{1003});
    EXPECT_EQ(db->index().linkCount(), 2);  // 1003's link and the other service's

    Store()->Purge(0);
    EXPECT_EQ(Store()->messageCount(), 0);
    EXPECT_TRUE(Store()->activeBuckets().empty());
    EXPECT_TRUE(On(links.west[3]).empty());
    EXPECT_EQ(db->messageCount(), 1);
}

TEST_F(TmcDb, RefusedMessages) {
    Start();
    uint16_t unlisted = 1;
    // Steps up from code 1 to the first one the table does not list; the index is needed only as
    // an output argument.
    for (uint16_t index = 0; FindAlertCEvent(unlisted, &index);) ++unlisted;
    // A result of -1 comes from the Add helper when the service has no store, and 0 from the
    // database when it refuses the message itself.
    struct Case {
        const char* what;
        uint16_t code, location, service;
        int result;
    };
    const Case cases[] = {
        {"reserved location", ev.jam, 0xF800, test::kTmcService, 0},
        {"last reserved location", ev.jam, 0xFFFE, test::kTmcService, 0},
        {"location 0", ev.jam, 0, test::kTmcService, 0},
        {"location not in the table", ev.jam, 1099, test::kTmcService, 0},
        {"location of the other service only", ev.jam, 1003, test::kTmcService992, 0},
        {"event not listed", unlisted, 1001, test::kTmcService, 0},
        {"unknown service", ev.jam, 1001, 5 << 6 | 2, -1},
        {"service 990 without 992 in its place", ev.jam, 1001, 15 << 6 | 31, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These calls must come before the lock is taken below, since Add locks on its own.
        EXPECT_EQ(Add(Decoded(c.code, c.location, 0, 1), c.service), c.result);
    }
    std::lock_guard<std::mutex> hold(db->lock());
    EXPECT_EQ(db->messageCount(), 0);
    EXPECT_EQ(db->index().linkCount(), 0);
    EXPECT_EQ(db->AddMessage(99, now, *Decoded(ev.jam, 1001, 0, 1)), 0);
    // A decoded candidate must name a listed event by its index.
    TmcMessage badIndex;
    badIndex.source = kTmcSourceRds;
    // Indexes start at 0, so the count is the first value out of range.
    badIndex.event = kAlertCEventCount;
    badIndex.location = 1001;
    EXPECT_EQ(db->AddMessage(0, now, badIndex), 0);
    EXPECT_EQ(db->messageCount(), 0);
    EXPECT_EQ(db->AddMessage(-1, now, *Decoded(ev.jam, 1001, 0, 1)), 0);
}

TEST_F(TmcDb, Service990IsHandledAs992) {
    Start();
    std::lock_guard<std::mutex> hold(db->lock());
    int p990 = -1, p992 = -1, pFound = -1;
    ASSERT_TRUE(db->GetStore(990, &p990));
    ASSERT_TRUE(db->GetStore(992, &p992));
    // A service id is the country shifted up by 6 bits plus the table number: 15 and 30 give 990,
    // while 15 and 32 give 992.
    ASSERT_TRUE(db->FindStore(15, 30, &pFound));
    EXPECT_EQ(p990, p992);
    EXPECT_EQ(pFound, p992);
    EXPECT_EQ(db->serviceIds().at(static_cast<size_t>(p992)), 992);
    // Three lookups under two ids have made one store, not two.
    EXPECT_EQ(db->usedStores().size(), 1u);
    ASSERT_EQ(db->StoreAt(p990)->serviceId(), 992);

    ASSERT_EQ(db->AddMessage(p990, now, *Decoded(ev.jam, 1002, 1, 1)), 1);
    const TmcMessage* m = Messages(992).at(0);
    EXPECT_EQ(m->serviceId, 992);
    EXPECT_EQ(db->StoreOf(*m), db->StoreAt(p992));
    // This message is never stored. StoreOf has to map its 990 to 992 from the id alone, and
    // answers null for an id without a store.
    TmcMessage from990;
    from990.serviceId = 990;
    EXPECT_EQ(db->StoreOf(from990), db->StoreAt(p992));
    from990.serviceId = 5 << 6 | 2;
    EXPECT_EQ(db->StoreOf(from990), nullptr);
    // In 992's table 1002 ends the chain: list 0 of 1002, far end 1001.
    EXPECT_EQ(Words(*m), std::vector<uint16_t>{links.east[1]});
    EXPECT_EQ(m->farLocation, 1001);
}

TEST_F(TmcDb, RdsGroupsSingleThenMultiReplacesAndReresolves) {
    Start();
    ASSERT_EQ(AddGroups({SingleGroup(ev.jam, 1002, 0, 1, 3)}), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    const TmcMessage* single = Messages().at(0);
    EXPECT_EQ(single->IsSingleGroup(), 1);
    EXPECT_EQ(single->source, kTmcSourceRds);
    EXPECT_EQ(single->duration(), 3);
    EXPECT_EQ(single->extent(), 1);
    EXPECT_EQ(Words(*single), std::vector<uint16_t>{links.west[2]});

    // The same message in two groups (free format all zero) and extent 2.
    const std::vector<TmcGroupRecord> multi = {
        {1, static_cast<uint16_t>(2 << 11 | ev.jam), 1002},
        {1, 0x4000, 0},
    };
    int p = -1;
    ASSERT_TRUE(db->GetStore(test::kTmcService, &p));
    // The first byte lacks bit 3, so the two groups form one longer message. Event, location and
    // direction match the single one, which it replaces.
    ASSERT_EQ(db->AddRdsGroups(p, now, 2, multi.data()), 1);
    ASSERT_EQ(Messages().size(), 1u);
    // Fetched anew because the replacement is an object of another type; single must not be used
    // from here on.
    const TmcMessage* m = Messages()[0];
    EXPECT_EQ(m->IsSingleGroup(), 0);
    EXPECT_EQ(static_cast<const TmcMultiMessage*>(m)->groupCount, 2);
    EXPECT_EQ(Words(*m), Sorted({links.west[2], links.west[3]}));
    EXPECT_EQ(On(links.west[2]), std::vector<const TmcMessage*>{m});
    EXPECT_EQ(On(links.west[3]), std::vector<const TmcMessage*>{m});
    // The replaced message had an entry on west[2] too. A count of 2 shows that it was removed
    // from the index.
    EXPECT_EQ(db->index().linkCount(), 2);

    // A single group for a service-less position, and no groups at all.
    EXPECT_EQ(db->AddRdsGroups(99, now, 1, multi.data()), 0);
    EXPECT_EQ(db->AddRdsGroups(p, now, 0, multi.data()), 0);
    // An inter-road first group alone cannot name its location.
    const TmcGroupRecord interRoad{1, static_cast<uint16_t>(ev.jam), static_cast<uint16_t>(0xFC00 | test::kTmcService)};
    EXPECT_EQ(db->AddRdsGroups(p, now, 1, &interRoad), 0);
}

TEST_F(TmcDb, PointPassTakesMainWordsElseFollowsTheRoad) {
    Start();
    // An extent of 0 asks for the point itself, not for a stretch of the chain. The two directions
    // do not replace each other, so both messages stay.
    ASSERT_EQ(Add(Decoded(ev.jam, test::kTmcLonePoint, 1, 0)), 1);
    ASSERT_EQ(Add(Decoded(ev.jam, test::kTmcLonePoint, 0, 0)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    ASSERT_EQ(Messages().size(), 2u);
    // Both messages share one location, so only the direction tells them apart.
    const TmcMessage* toList0 = Messages()[0]->direction() == 1 ? Messages()[0] : Messages()[1];
    const TmcMessage* toList1 = Messages()[0]->direction() == 1 ? Messages()[1] : Messages()[0];
    // List 0 holds L1 east (bit 15) and L3 west: only the first counts.
    EXPECT_EQ(Words(*toList0), std::vector<uint16_t>{links.east[1]});
    EXPECT_TRUE(On(links.west[3]).empty());
    EXPECT_EQ(toList0->farLocation, test::kTmcLonePoint);
    EXPECT_EQ(toList0->x, 900);
    // List 1 holds L6, L4 and L5 west, none with bit 15: the road from L6
    // westwards runs on into L5, then L4, which ends the walk.
    EXPECT_EQ(Words(*toList1), std::vector<uint16_t>{links.west[4]});
    EXPECT_EQ(On(links.west[4]), std::vector<const TmcMessage*>{toList1});
    EXPECT_TRUE(On(links.west[5]).empty());
    EXPECT_TRUE(On(links.west[6]).empty());
}

TEST_F(TmcDb, PointWalkKeepsTheFirstLinkWithoutRoads) {
    // The database still gets a pointer to the closed view. Without roads the walk cannot leave
    // west[6], where it would otherwise run on to west[4].
    roads.Close();
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, test::kTmcLonePoint, 0, 0)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    EXPECT_EQ(Words(*Messages().at(0)), std::vector<uint16_t>{links.west[6]});
}

TEST_F(TmcDb, ClonesOutliveTheStoredMessages) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 2)), 1);
    ASSERT_EQ(Add(Decoded(ev.other, 1001, 1, 0), test::kTmcService992), 1);
    std::vector<std::unique_ptr<TmcMessage>> clones;
    {
        std::lock_guard<std::mutex> hold(db->lock());
        clones = db->CollectClones();
        // Purging while the clones are alive shows that they share nothing with the stored
        // messages: their links and far location are read afterwards.
        Store()->Purge(0);
        Store(test::kTmcService992)->Purge(0);
        EXPECT_EQ(db->messageCount(), 0);
    }
    ASSERT_EQ(clones.size(), 2u);
    const TmcMessage& a = clones[0]->location == 1002 ? *clones[0] : *clones[1];
    // A clone belongs to no bucket chain, so it must not point at a stored message.
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(a.serviceId, test::kTmcService);
    EXPECT_EQ(Words(a), Sorted({links.west[2], links.west[3]}));
    EXPECT_EQ(a.farLocation, 1004);
}

TEST_F(TmcDb, StoreCollectClonesStopsAtCapacity) {
    Start();
    for (uint16_t code = 1001; code <= 1004; ++code) ASSERT_EQ(Add(Decoded(ev.jam, code, 0, 0)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    std::vector<std::unique_ptr<TmcMessage>> out;
    // The limit cuts the result short without an error: three of the four messages come back, and
    // the return value counts them. The database's own collection below has no such limit.
    EXPECT_EQ(Store()->CollectClones(&out, 3), 3);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(db->CollectClones().size(), 4u);
}

TEST_F(TmcDb, ServiceTables) {
    Start();
    uint8_t countries[4] = {}, tables[4] = {};
    // Room for one entry is too little for two services, which gives -1 rather than a partial
    // answer.
    EXPECT_EQ(db->GetServiceTables(countries, tables, 1), -1);
    ASSERT_EQ(db->GetServiceTables(countries, tables, 4), 2);
    EXPECT_EQ(countries[0], 5);
    EXPECT_EQ(tables[0], 1);
    EXPECT_EQ(countries[1], 15);
    EXPECT_EQ(tables[1], 32);
    EXPECT_EQ(db->serviceIds(), (std::vector<uint16_t>{test::kTmcService, test::kTmcService992}));
}

TEST_F(TmcDb, AClosedLocationTableHasNoServices) {
    locations.Close();
    Start();
    std::lock_guard<std::mutex> hold(db->lock());
    int p = -1;
    EXPECT_FALSE(db->GetStore(test::kTmcService, &p));
    uint8_t c = 0, t = 0;
    // With no services a capacity of 0 is enough, so the result is a count of 0 and not the -1 of
    // a short buffer.
    EXPECT_EQ(db->GetServiceTables(&c, &t, 0), 0);
}

TEST_F(TmcDb, LocationKindsAndTexts) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 1)), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    TmcMessageStore* s = Store();
    const TmcMessage& m = *Messages().at(0);
    TmcMessage probe;
    // The probe is never stored; the kind is looked up from its location code, and a code missing
    // from the table gives -1.
    for (auto [code, kind] : {std::pair{1001, 0}, {2001, 1}, {3001, 2}, {1099, -1}}) {
        probe.location = static_cast<uint16_t>(code);
        EXPECT_EQ(s->GetLocationKind(probe), kind) << code;
    }
    std::u16string text;
    // The result is the length of the text in characters, or -1 if there is none.
    EXPECT_EQ(s->GetLocationName(m, 0, &text), 10);
    EXPECT_EQ(text, u"Point 1002");
    // With extent 1 from 1002 the far end is 1003.
    EXPECT_EQ(s->GetFarLocationName(m, 0, &text), 10);
    EXPECT_EQ(text, u"Point 1003");
    EXPECT_EQ(s->GetLocationNameByType(m, 0, &text), 5);
    EXPECT_EQ(text, u"North");
    EXPECT_EQ(s->GetNegNeighbourName(m, 0, &text), 5);
    EXPECT_EQ(text, u"South");
    EXPECT_EQ(s->GetPosNeighbourName(m, 0, &text), 9);
    EXPECT_EQ(text, u"Ring Road");
    EXPECT_EQ(s->GetRoadText(m, &text), 3);
    EXPECT_EQ(text, u"R 1");
    probe.location = 1099;
    probe.farLocation = 0xFFFF;
    EXPECT_EQ(s->GetLocationName(probe, 0, &text), -1);
    EXPECT_EQ(s->GetFarLocationName(probe, 0, &text), -1);
    EXPECT_EQ(s->GetRoadText(probe, &text), -1);
}

TEST_F(TmcDb, TextTableIsPublishedWhileTheDatabaseLives) {
    Start();
    EXPECT_EQ(GetTmcTextTable(), &texts);
    // TearDown resets the pointer again, which does nothing once it is null.
    db.reset();
    EXPECT_EQ(GetTmcTextTable(), nullptr);
}

TEST_F(TmcDb, ExpiryTimerDropsExpiredMessages) {
    Start(5);
    // Thirty days back puts the expiry in the past. Such a message is still accepted, and only the
    // timer removes it.
    const uint32_t past = now - 30 * 86400;
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 2), test::kTmcService, past), 1);
    ASSERT_EQ(Add(Decoded(ev.jam, 1001, 0, 0), test::kTmcService992, past), 1);
    EXPECT_TRUE(test::WaitUntil([this] {
        // Locked anew for each poll and released in between, or the timer could never get in to
        // drop the messages.
        std::lock_guard<std::mutex> hold(db->lock());
        return db->messageCount() == 0;
    }));
    std::lock_guard<std::mutex> hold(db->lock());
    EXPECT_EQ(db->index().linkCount(), 0);
    EXPECT_TRUE(Store()->activeBuckets().empty());
}

TEST_F(TmcDb, ExpireKeepsWhatIsStillValid) {
    Start();
    ASSERT_EQ(Add(Decoded(ev.jam, 1002, 0, 1)), 1);
    // Start was given no timer period, so this expired message stays until ExpireAll is called.
    ASSERT_EQ(Add(Decoded(ev.jam, 1003, 0, 1), test::kTmcService, now - 30 * 86400), 1);
    std::lock_guard<std::mutex> hold(db->lock());
    ASSERT_EQ(db->messageCount(), 2);
    // Read before the call below, while the message is known to exist, and used afterwards as the
    // exact time to expire it.
    const uint32_t validUntil = Messages()[0]->location == 1002 ? Messages()[0]->expiryTime : Messages()[1]->expiryTime;
    ASSERT_GT(validUntil, now);
    db->ExpireAll(now);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0]->location, 1002);
    // A message counts as expired at its expiry time itself, not one second later.
    db->ExpireAll(validUntil);
    EXPECT_EQ(db->messageCount(), 0);
}

// Adds on one thread, the expiry timer on its own, and readers of clones
// and of the index on a third; meant for ThreadSanitizer.
using TmcDbThreads = TmcDb;

TEST_F(TmcDbThreads, AddsExpiryAndReadersShareTheLock) {
    Start(1);
    const uint32_t past = now - 30 * 86400;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::vector<std::unique_ptr<TmcMessage>> clones;
            size_t onLink = 0;
            {
                // On gives pointers to stored messages, which the timer may delete as soon as the
                // lock is free. They are used up inside this block.
                std::lock_guard<std::mutex> hold(db->lock());
                clones = db->CollectClones();
                for (const TmcMessage* m : On(links.west[2])) onLink += m->linkGroups.size();
            }
            // Clones are read outside the lock.
            for (const auto& c : clones) onLink += c->linkGroups.size() + c->location;
            (void)onLink;
            ++reads;
        }
    });
    for (int k = 0; k < 300; ++k) {
        // The remainders vary location, direction, event and extent together. For k = 4 this is
        // 1005, direction 0, the other event and extent 2, added at the present time; three of
        // four adds lie in the past, so the timer has work throughout.
        const auto location = static_cast<uint16_t>(1001 + k % 6);
        auto m = Decoded(k % 2 != 0 ? ev.jam : ev.other, location, k % 2, 1 + k % 3);
        // The checks while the reader runs are not fatal ones: leaving the test before the join
        // would destroy a running thread, which ends the whole program.
        EXPECT_EQ(Add(std::move(m), test::kTmcService, k % 4 == 0 ? now : past), 1);
    }
    // The expiry timer removes what was added in the past.
    EXPECT_TRUE(test::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(db->lock());
        for (const TmcMessage* m : Messages()) {
            if (m->expiryTime <= now) return false;
        }
        return true;
    }));
    // Makes sure the reader really ran alongside before it is told to stop.
    EXPECT_TRUE(test::WaitUntil([&] { return reads.load() > 10; }));
    // Must be set before the join, since the reader loops until it sees it.
    done = true;
    reader.join();
}

}  // namespace
}  // namespace nav
