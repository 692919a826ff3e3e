// The external client channel over any messages, as the server thread
// handles them, with the user interface taking up destinations between
// them. The input: a flags byte (bit 0 a route host, bit 1 it has a route,
// bit 2 a clock), the remaining seconds (u32, read signed), the clock
// (year u16, then month, day, hour, minute, second one byte each), then
// messages, each a byte of what the interface does next, a u16 length
// (up to 300: the queue delivers at most 256) and its bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_point.h"
#include "nav/shell/client_queue.h"

namespace {

class Host final : public nav::ClientRouteHost {
public:
    bool route = false;
    int64_t remaining = 0;
    bool HasRoute() override { return route; }
    void ClearRoute() override { route = false; }
    int64_t RemainingSeconds() override { return remaining; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::fuzz::InputReader in({data, size});
    const uint8_t flags = in.U8();
    Host host;
    host.route = (flags & 2) != 0;
    host.remaining = static_cast<int32_t>(in.U32());
    nav::SharedState state;
    state.year = in.U16();
    state.month = in.U8();
    state.day = in.U8();
    state.hour = in.U8();
    state.minute = in.U8();
    state.second = in.U8();

    nav::ClientQueue queue;
    if (flags & 1) queue.SetRouteHost(&host);
    if (flags & 4) queue.SetSharedState(&state);
    for (int n = 0; n < 64; ++n) {
        const uint8_t ui = in.U8();
        const auto message = in.Take(in.U16() % 301);
        if (message.empty() && ui == 0) break;
        uint8_t reply[32];
        size_t replyLength = 99;
        const nav::ClientAction action =
            queue.HandleMessage(message.data(), message.size(), reply, sizeof reply, &replyLength);
        if (action == nav::ClientAction::kDestinationIgnored) {
            if (replyLength != 0) __builtin_trap();
        } else if (replyLength < nav::kClientHeaderBytes + 2 || replyLength > sizeof reply) {
            __builtin_trap();
        }
        nav::MapPoint point;
        switch (ui % 6) {
            case 1: queue.TakeUpDestination(&point); break;
            case 2: queue.ClearTakenUp(); break;
            case 3:
                if (queue.TakeUpDestination(&point)) queue.ResetAndReport();
                break;
            case 4: queue.PointFromClient(&point); break;
            case 5: host.route = !host.route; break;
            default: break;
        }
        queue.pending();
        queue.currentRouteId();
        queue.requestedRouteId();
        queue.GetRemainingTime();
    }
    return 0;
}
