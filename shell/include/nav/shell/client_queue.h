// The external client channel: another program of the same user drives the
// navigator through a pair of point-to-point message queues. It writes
// requests into "ClientToNaviQueue" and reads the answers from
// "NaviToClientQueue".
//
// Message (both directions, little-endian, at most 256 bytes): magic 0x00F0,
// command letter, sequence (echoed), then in a request the payload length
// (0 or 20) and in a reply the status and the payload length, the payload,
// and a 16-bit byte sum of everything before it. The one request payload
// is a destination: x and y as doubles in millionths of a degree and a
// 32-bit route id.
//
// The channel can quit the program, hide it and replace the user's route,
// so it exists only when the platform profile enables it, and its queues
// are owner-only (the queue layer refuses any other).
//
// Threads: the server thread reads the requests and answers at once, except
// a destination, which waits until the user interface takes it up and its
// route is installed (TakeUpDestination, ResetAndReport). What both threads
// share is kept under one small lock, so a newer destination never mixes
// with the one being taken up. The engine is reached only through its own
// locked operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "nav/core/msg_queue.h"
#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"

namespace nav {

struct SharedState;

// What the channel asks of the navigation engine.
class ClientRouteHost {
public:
    virtual ~ClientRouteHost() = default;
    virtual bool HasRoute() = 0;
    virtual void ClearRoute() = 0;
    // Remaining travel time of the installed route in seconds; negative
    // when unknown.
    virtual int64_t RemainingSeconds() = 0;
};

// The server's action after a request.
enum class ClientAction : int {
    kNone = 0,
    kQuit = 1,
    kFront = 2,
    kHide = 3,
    kDestinationKept = 4,     // reply deferred until the route is taken up
    kDestinationIgnored = 5,  // no reply at all
};

inline constexpr uint16_t kClientMagic = 0x00F0;
inline constexpr size_t kClientHeaderBytes = 10;  // reply header; request: 8 + checksum
inline constexpr size_t kClientPayloadBytes = 20;
inline constexpr uint8_t kClientVersion[4] = {0, 0, 93, 0};

enum ClientStatus : uint16_t {
    kClientOk = 0,
    kClientBadRequest = 1,  // magic, command or destination not understood
    kClientBadChecksum = 3,
    kClientNoRoute = 5,
};

// 16-bit sum of the bytes, carries dropped.
uint16_t ClientChecksum(const uint8_t* bytes, size_t count);
// A request as a client writes it; payload null or kClientPayloadBytes.
size_t BuildClientRequest(char command, uint16_t sequence, const uint8_t* payload,
                          uint8_t* out, size_t outSize);
// Seconds from 1989-12-31 00:00:00 to the date and time (calendar time,
// no zone); the clock's fields as the shared state keeps them.
int64_t SecondsSince1989(int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, int32_t second);

class ClientQueue final {
public:
    static constexpr const char* kRequestQueue = "ClientToNaviQueue";
    static constexpr const char* kReplyQueue = "NaviToClientQueue";

    ClientQueue();
    // Wakes and joins the server thread before the queues go.
    ~ClientQueue();
    ClientQueue(const ClientQueue&) = delete;
    ClientQueue& operator=(const ClientQueue&) = delete;

    // Before Start; each may be null.
    void SetRouteHost(ClientRouteHost* host) { host_ = host; }
    void SetSharedState(const SharedState* state) { state_ = state; }
    // Called on the server thread after the reply of "X", "F" or "B".
    void SetWindowAction(std::function<void(ClientAction)> action) { windowAction_ = std::move(action); }
    // Called on the server thread when a destination became pending.
    void SetDestinationNotify(std::function<void()> notify) { destinationNotify_ = std::move(notify); }

    // Opens both queues and starts the server thread. False when a queue
    // cannot be opened or the thread not started.
    bool Start();

    // Checks and executes one request; builds its reply (the buffer holds
    // at least 20 bytes) unless the action is kDestinationIgnored. A kept
    // destination is pending when this returns.
    ClientAction HandleMessage(const uint8_t* request, size_t length, uint8_t* reply,
                               size_t replySize, size_t* replyLength);

    // ---- User-interface side ---------------------------------------------
    bool pending();
    bool takenUp();
    bool clientRouteActive();
    int32_t currentRouteId();
    // The route id of the pending destination.
    int32_t requestedRouteId();
    // The pending destination as a map point; false when none is pending
    // or it lies beyond the map units.
    bool PointFromClient(MapPoint* out);
    // Marks the pending destination as shown to the user and answers its
    // point: false, changing nothing, when none is pending, one is already
    // taken up, or its point does not convert.
    bool TakeUpDestination(MapPoint* out);
    // A taken-up destination whose route failed: it stays pending.
    void ClearTakenUp();
    // The taken-up destination's route is installed: the requested id
    // becomes the current one, the flags are set accordingly and the kept
    // reply goes out. Only while a destination is pending.
    void ResetAndReport();
    // Expected arrival in seconds from 1989-12-31 00:00:00; -1 without a
    // route or without a usable clock.
    int32_t GetRemainingTime();

private:
    void ServerThreadProc();
    bool WriteReply(const uint8_t* bytes, size_t length);
    // A field the server thread writes, read under the lock.
    template <typename T>
    T Locked(const T& field) {
        std::lock_guard lk(lock_);
        return field;
    }

    ClientRouteHost* host_ = nullptr;
    const SharedState* state_ = nullptr;
    std::function<void(ClientAction)> windowAction_;
    std::function<void()> destinationNotify_;

    std::mutex lock_;  // what follows, up to the queues
    double destX_ = 0;
    double destY_ = 0;
    int32_t requestedId_ = 0;
    int32_t currentId_ = -1;
    bool pending_ = false;
    bool takenUp_ = false;
    bool clientRouteActive_ = false;
    uint8_t keptReply_[12] = {};

    MsgQueue in_;
    MsgQueue out_;
    ServiceLoop loop_;
};

}  // namespace nav
