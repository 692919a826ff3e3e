// Taking up a client's destination: the route through the route worker,
// handed to the installer, then the client's deferred answer.
#include "client_take_up.h"
#include "engine_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "nav/cardbuilder/osm_card.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/shell/client_queue.h"
#include "nav/test/temp_dir.h"

namespace nav::app {
namespace {

class TestInstaller final : public RouteInstaller, public ClientRouteHost {
public:
    // Keeps the route even when it returns false, so a refused route still belongs to this object,
    // and a second install releases the first.
    bool InstallRoute(Route* route) override {
        installed.reset(route);
        return accept;
    }
    bool HasRoute() override { return installed != nullptr; }
    void ClearRoute() override { installed.reset(); }
    int64_t RemainingSeconds() override { return installed ? installed->travelTime : -1; }
    RoutePtr installed;
    bool accept = true;
};

class ClientTakeUpTest : public ::testing::Test {
protected:
    // Building the card is done once for the suite; SetUp only reopens the finished file for each
    // test.
    static void SetUpTestSuite() {
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir_->path() / "card", options, &stats, &error))
            << error;
    }
    static void TearDownTestSuite() { delete dir_; dir_ = nullptr; }

    void SetUp() override {
        ASSERT_EQ(file_.OpenHostFile(dir_->path() / "card" / "tavrin" / "db" / "navimap.zfs"), 0);
        RegisterMapHeaderPart();
        ASSERT_EQ(db_.Open(&file_, 8 << 20), 0);
        const MapHeader* header = GetMapHeader(&db_);
        ASSERT_NE(header, nullptr);
        NumberMapLayersFor(db_.layers(), *header, false);
        // The file header holds the origin in units of 1e-5 degree, so 798700 would stand for
        // 7.987.
        SetMapOrigin(file_.header().originLon * 1e-5, file_.header().originLat * 1e-5);
        tables_ = BuildRouteCostTables(nullptr);
        worker_ = std::make_unique<RouteWorker>([this](const RouteWorkerMessage& m) {
            // 210 is also the resultType given to ClientTakeUp in MakeTakeUp; the two must match,
            // or DeliverResult would wait in vain.
            if (m.type != 210) return;
            std::lock_guard lk(m_);
            results_.push_back(m.route);
            cv_.notify_all();
        });
        ContainerFile* files[1] = {&file_};
        ASSERT_TRUE(worker_->Start(files, 1, db_.layers(), tables_.get()));
        queue_.SetRouteHost(&installer_);

        MakeTakeUp(&installer_);
    }
    // The installer is fixed when ClientTakeUp is built, so changing it means building a new one.
    // The header needs no null check here because SetUp has already asserted it.
    void MakeTakeUp(RouteInstaller* installer) {
        takeUp_.reset();
        const MapHeader* header = GetMapHeader(&db_);
        ClientTakeUp::Wiring w;
        w.queue = &queue_;
        w.worker = worker_.get();
        w.installer = installer;
        w.db = &db_;
        w.position = [] {
            MapPoint p;
            // Longitude comes first here, while Send takes latitude first. The destination
            // 48.0152, 7.9875 used below lies about 1.1 km north of this point.
            DegreesToMap(7.9870, 48.0052, &p);
            return p;
        };
        w.vehicle.classCode = kNoVehicleClass;
        w.vehicle.format = static_cast<uint8_t>(header->mapType());
        w.windowId = 5;
        w.resultType = 210;
        takeUp_ = std::make_unique<ClientTakeUp>(w);
    }
    // Runs from user to used: the take-up holds pointers to the worker, queue and database. The
    // worker must go here, since the mutex, condition variable and results are declared after it
    // and would be destroyed before it. Routes still in results_ were never delivered, so they are
    // freed here.
    void TearDown() override {
        takeUp_.reset();
        worker_.reset();
        for (Route* r : results_) FreeRoute(r);
        db_.Close();
        file_.Close();
    }

    // Payload of 20 bytes: longitude and latitude as doubles in millionths of a degree, then the
    // 32-bit id. Longitude 7.9875 is sent as 7987500.
    void Send(double lat, double lon, int32_t id) {
        uint8_t payload[20];
        const double x = lon * 1e6, y = lat * 1e6;
        std::memcpy(payload, &x, 8);
        std::memcpy(payload + 8, &y, 8);
        std::memcpy(payload + 16, &id, 4);
        uint8_t req[32], reply[32];
        size_t len = BuildClientRequest('R', 7, payload, req, sizeof req), replyLen = 0;
        ASSERT_EQ(queue_.HandleMessage(req, len, reply, sizeof reply, &replyLen), ClientAction::kDestinationKept);
    }
    // The worker's result, handed on as the user-interface thread would.
    void DeliverResult() {
        std::unique_lock lk(m_);
        // The predicate also covers a result that arrived before the wait began. After 30 seconds
        // the assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(cv_.wait_for(lk, std::chrono::seconds(30), [this] { return !results_.empty(); }));
        Route* r = results_.front();
        // Once off the list the route is no longer freed by TearDown; ClientTakeUp receives it.
        results_.erase(results_.begin());
        // Unlocked first, so the worker's callback is not held up while the route is being
        // installed.
        lk.unlock();
        takeUp_->OnRouteResult(r);
    }
    int32_t StatusRouteId() { return Ask('S').id; }
    struct Answer {
        uint16_t status = 0;
        int32_t id = 0;
        int32_t arrival = 0;
    };
    // The reply of a request without payload.
    Answer Ask(char command) {
        uint8_t req[16], reply[32];
        size_t len = BuildClientRequest(command, 1, nullptr, req, sizeof req), replyLen = 0;
        queue_.HandleMessage(req, len, reply, sizeof reply, &replyLen);
        Answer a;
        // The answer's fields are read at fixed byte offsets: status at 6, route id at 10, arrival
        // at 14.
        std::memcpy(&a.status, reply + 6, 2);
        std::memcpy(&a.id, reply + 10, 4);
        std::memcpy(&a.arrival, reply + 14, 4);
        return a;
    }

    static inline test::TempDir* dir_ = new test::TempDir();
    ContainerFile file_{4};
    MapDb db_;
    std::unique_ptr<RouteCostTables> tables_;
    std::unique_ptr<RouteWorker> worker_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Route*> results_;
    ClientQueue queue_;
    TestInstaller installer_;
    std::unique_ptr<ClientTakeUp> takeUp_;
};

TEST_F(ClientTakeUpTest, RouteIsInstalledAndTheClientHearsItsId) {
    Send(48.0152, 7.9875, 42);
    ASSERT_TRUE(takeUp_->TakeUp());
    EXPECT_TRUE(queue_.takenUp());
    EXPECT_FALSE(takeUp_->TakeUp());  // one at a time
    testing::internal::CaptureStdout();
    DeliverResult();
    const std::string line = testing::internal::GetCapturedStdout();
    ASSERT_NE(installer_.installed, nullptr);
    EXPECT_EQ(installer_.installed->status, 0);
    EXPECT_GT(installer_.installed->linkCount(), 0);
    // Only the start of the line is compared, because the length in metres depends on the
    // calculated route.
    EXPECT_EQ(line.rfind("client route id=42 status=0 length_m=", 0), 0u) << line;
    EXPECT_FALSE(queue_.pending());
    EXPECT_TRUE(queue_.clientRouteActive());
    EXPECT_EQ(StatusRouteId(), 42);
}

TEST_F(ClientTakeUpTest, ARefusedRouteLeavesTheRequestPending) {
    installer_.accept = false;
    Send(48.0152, 7.9875, 43);
    // A refusal clears the taken-up mark but keeps the request, so the second TakeUp below works
    // without another Send.
    ASSERT_TRUE(takeUp_->TakeUp());
    testing::internal::CaptureStdout();
    DeliverResult();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(queue_.pending());
    EXPECT_FALSE(queue_.takenUp());
    EXPECT_FALSE(queue_.clientRouteActive());
    EXPECT_EQ(queue_.currentRouteId(), -1);
    // The user may try again.
    installer_.accept = true;
    ASSERT_TRUE(takeUp_->TakeUp());
    testing::internal::CaptureStdout();
    DeliverResult();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(queue_.currentRouteId(), 43);
}

TEST_F(ClientTakeUpTest, ADestinationFarFromAnyRoadIsNotTakenUp) {
    Send(10.0, 10.0, 44);
    // The refusal comes straight from TakeUp, so there is no worker result to wait for.
    EXPECT_FALSE(takeUp_->TakeUp());
    EXPECT_TRUE(queue_.pending());
    EXPECT_FALSE(queue_.takenUp());
}

// The navigation engine itself takes the client's route: the channel then
// reports it, its arrival, and clears it on the client's word.
TEST_F(ClientTakeUpTest, TheEngineGuidesAlongTheClientRouteUntilTheClientClearsIt) {
    NaviEngine engine;
    ASSERT_EQ(engine.Open(false, &db_, tables_.get(), kRouteTimeScale), 0);
    EngineClient client(&engine);
    // The queue and the take-up must both be pointed at the engine's client: one asks it about the
    // route, the other installs into it.
    queue_.SetRouteHost(&client);
    SharedState state;
    state.year = 2026;
    state.month = 12;
    state.day = 14;
    state.hour = 12;
    queue_.SetSharedState(&state);
    MakeTakeUp(&client);

    EXPECT_EQ(Ask('S').status, kClientNoRoute);
    EXPECT_EQ(Ask('U').arrival, -1);
    Send(48.0152, 7.9875, 42);
    ASSERT_TRUE(takeUp_->TakeUp());
    testing::internal::CaptureStdout();
    DeliverResult();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(engine.HasRoute());
    EXPECT_FALSE(queue_.pending());

    RouteStatus status;
    engine.GetRouteStatus(&status);
    ASSERT_GT(status.remainingTime, 0);
    EXPECT_EQ(Ask('S').status, kClientOk);
    EXPECT_EQ(Ask('S').id, 42);
    const Answer u = Ask('U');
    EXPECT_EQ(u.id, 42);
    // Arrival is the shared clock plus the remaining time: at 12:00:00 with 120 seconds left it
    // would be 12:02:00. Nothing moves the clock or the vehicle between the two readings, so they
    // must agree exactly.
    EXPECT_EQ(u.arrival, SecondsSince1989(2026, 12, 14, 12, 0, 0) + status.remainingTime);

    // The answer to the clearing request still carries the id of the route it ends; only later
    // requests report no route.
    const Answer t = Ask('T');
    EXPECT_EQ(t.status, kClientOk);
    EXPECT_EQ(t.id, 42);
    EXPECT_FALSE(engine.HasRoute());
    EXPECT_EQ(Ask('S').status, kClientNoRoute);
    EXPECT_EQ(Ask('U').arrival, -1);
    // The take-up points at the local client, so it is dropped before that client goes out of
    // scope.
    takeUp_.reset();
}

// With no engine behind it, the client must still answer each call: refuse, report no route, give
// -1 seconds, and let clearing pass without effect.
TEST(EngineClient, ARouteTheEngineCannotTakeIsRefused) {
    EngineClient none(nullptr);
    EXPECT_FALSE(none.InstallRoute(nullptr));
    EXPECT_FALSE(none.HasRoute());
    EXPECT_EQ(none.RemainingSeconds(), -1);
    none.ClearRoute();
}

}  // namespace
}  // namespace nav::app
