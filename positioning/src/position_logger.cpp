// The position logger: appends a position whenever the vehicle has moved
// 50 m, to the file store or the flash store.
#include <cmath>

#include "nav/mapdb/geodesy.h"
#include "nav/positioning/gps_fix.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/positioning/last_position.h"
#include "last_position_internal.h"

namespace nav {

namespace {

// Distances are compared squared, which saves the square root: 50 * 50 and 10000 * 10000.
constexpr double kMinStepSquaredM2 = 2500.0;      // 50 m
constexpr double kRegridSquaredM2 = 1e8;          // 10 km
constexpr uint32_t kFixWaitMs = 250;

// Degrees to whole 1e-5 degrees, cut toward zero: 2.000019 gives 200001. The negated test also
// catches not-a-number, which goes to INT32_MIN.
int32_t CutE5(double degrees) {
    const double v = std::trunc(degrees * 1e5);
    if (!(v >= -2147483648.0)) return INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

bool ShuttingDown() {
    const std::atomic<uint8_t>* flag = Cfg().shuttingDown;
    return flag != nullptr && flag->load() != 0;
}

}  // namespace

PositionTrail::PositionTrail(LastPositionStore store) : store_(store) {
    SetOrigin(store == LastPositionStore::kFiles ? GetLastLoggedPosition() : GetFlashLastLogged());
}

// The metres per map unit depend on the place, so the scale is kept together with the point it was
// taken at.
void PositionTrail::SetOrigin(MapPoint origin) {
    origin_ = origin;
    MapToGrid(origin, metresPerUnit_);
}

// Measures from the last logged point, not the last offered one, so slow travel adds up: fixes at
// 20, 40 and 60 m give 400, 1600 and 3600, and the third is logged. Returns true only when it
// logged.
bool PositionTrail::Offer(const GpsFix& fix) {
    if (fix.valid == 0) return false;
    MapPoint p;
    DegreesToMap(fix.longitude, fix.latitude, &p);
    const MapPoint last =
        store_ == LastPositionStore::kFiles ? GetLastLoggedPosition() : GetFlashLastLogged();
    auto squared = [&](MapPoint a, MapPoint b) {
        // Widened to double before subtracting, so distant points cannot overflow the integer
        // difference.
        const double dx = (static_cast<double>(a.x) - b.x) * metresPerUnit_[0];
        const double dy = (static_cast<double>(a.y) - b.y) * metresPerUnit_[3];
        return dx * dx + dy * dy;
    };
    if (squared(p, last) < kMinStepSquaredM2) return false;
    if (store_ == LastPositionStore::kFiles) {
        LogPositionToFiles(fix.longitude, fix.latitude, p);
    } else {
        SaveFlashPosition(CutE5(fix.longitude), CutE5(fix.latitude));
        // The next Offer measures its 50 m from this point.
        SetFlashLastLogged(p);
    }
    // Tested after logging, so the new scale serves from the next fix on.
    if (squared(p, origin_) > kRegridSquaredM2) SetOrigin(p);
    return true;
}

PositionLogger::PositionLogger(GpsReceiver* receiver, LastPositionStore store)
    : receiver_(receiver), store_(store) {}

PositionLogger::~PositionLogger() { Stop(); }

bool PositionLogger::Start() {
    if (loop_.running() || receiver_ == nullptr) return false;
    return loop_.Start([this] { Run(); });
}

void PositionLogger::Stop() {
    if (loop_.running()) loop_.Stop();
}

// The files are opened before the trail is built, because its constructor already asks for the
// last logged position. If opening fails, the thread ends at once.
void PositionLogger::Run() {
    if (store_ == LastPositionStore::kFiles && !OpenLastPosFiles()) return;
    PositionTrail trail(store_);
    uint32_t sequence = 0;
    GpsFix fix;
    while (!loop_.StopRequested() && !ShuttingDown()) {
        // Bounded waits: the owner's Stop is seen within a quarter second,
        // before the receiver goes away.
        if (receiver_->WaitFix(1, &fix, &sequence, kFixWaitMs) != 1) continue;
        trail.Offer(fix);
    }
}

}  // namespace nav
