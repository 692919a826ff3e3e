/*
 * Lets another program steer the navigation through a request queue and a reply queue. Start opens
 * both and runs a server thread, which hands each message to HandleMessage and writes the answer
 * at once. An accepted destination is the exception: it is stored with its finished reply, other
 * code claims it through TakeUpDestination, and the reply goes out when ResetAndReport makes that
 * request the current route. The destination, route ids and flags are shared between the server
 * thread and those callers, so lock_ guards them.
 */
#include "nav/shell/client_queue.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "nav/core/civil_time.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

constexpr size_t kRequestNoPayload = 10;
constexpr size_t kRequestWithPayload = 30;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsCommand(uint16_t c) {
    switch (c) {
        case 'B': case 'C': case 'F': case 'R': case 'S': case 'T': case 'U': case 'V': case 'X':
            return true;
        default:
            return false;
    }
}

// The status of the checks: the checksum sits after the header or after
// the payload, as the payload length says; a message too short to hold it
// (or a checksum over bytes that never came) fails the sum.
uint16_t CheckRequest(const uint8_t* req, size_t len) {
    uint16_t status = kClientOk;
    if (len < 8) {
        status = kClientBadChecksum;
    } else {
        const uint16_t payload = Get16(req + 6);
        uint16_t stated = 0;
        bool sumKnown = true;
        if (payload == 0 || payload == kClientPayloadBytes) {
            const size_t at = payload == 0 ? 8 : 28;
            if (len >= at + 2) {
                stated = Get16(req + at);
            } else {
                sumKnown = false;
            }
        }
        // The sum covers everything but the last two bytes: 8 of 10 without a payload, 28 of 30
        // with one. BuildClientRequest places its checksum to match.
        if (len < 2 || !sumKnown || ClientChecksum(req, len - 2) != stated) {
            status = kClientBadChecksum;
        }
    }
    // Tested last so that a wrong magic number overrides a checksum failure: a message with both
    // faults is reported as a bad request.
    if (len >= 2 && Get16(req) != kClientMagic) status = kClientBadRequest;
    return status;
}

// Coordinates that a degree conversion can take: finite and on the globe.
bool IsUsableDestination(double x, double y) {
    // The limits are in millionths of a degree, so 180e6 is 180 degrees; callers multiply by
    // 0.000001 before converting.
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 180e6 && std::fabs(y) <= 90e6;
}

}  // namespace

// A plain byte sum modulo 65536: 258 bytes of 0xFF add up to 65790 and give 254.
uint16_t ClientChecksum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

size_t BuildClientRequest(char command, uint16_t sequence, const uint8_t* payload, uint8_t* out,
                          size_t outSize) {
    const size_t len = payload ? kRequestWithPayload : kRequestNoPayload;
    // A result of 0 means the buffer was too small and nothing was written to it.
    if (outSize < len) return 0;
    std::memset(out, 0, len);
    Put16(out, kClientMagic);
    Put16(out + 2, static_cast<uint8_t>(command));
    Put16(out + 4, sequence);
    Put16(out + 6, payload ? kClientPayloadBytes : 0);
    if (payload) std::memcpy(out + 8, payload, kClientPayloadBytes);
    Put16(out + len - 2, ClientChecksum(out, len - 2));
    return len;
}

int64_t SecondsSince1989(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second) {
    // Day 0 is 31 December 1989, so 1 January 1990 at 01:00:05 gives 86400 + 3600 + 5 = 90005. The
    // fields are not range-checked here; GetRemainingTime does that before calling.
    const int64_t days = civil::DaysFromCivil(year, month, day) - civil::DaysFromCivil(1989, 12, 31);
    return days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

ClientQueue::ClientQueue() = default;

ClientQueue::~ClientQueue() {
    // Closing the read end interrupts the server's wait; it sees the stop
    // request and ends before the queues and the state it uses go.
    loop_.RequestStop();
    in_.Close();
    if (loop_.running()) loop_.Join();
    // Closed only after the join, because the server thread may still be writing a reply until
    // then.
    out_.Close();
}

bool ClientQueue::Start() {
    if (!in_.Open(kRequestQueue, true) || !out_.Open(kReplyQueue, false)) {
        DebugPrintf("client queues: cannot open them");
        in_.Close();
        out_.Close();
        return false;
    }
    if (!loop_.Start([this] { ServerThreadProc(); })) {
        loop_.Join();
        in_.Close();
        out_.Close();
        return false;
    }
    return true;
}

bool ClientQueue::WriteReply(const uint8_t* bytes, size_t length) {
    return out_.Write(bytes, length);
}

void ClientQueue::ServerThreadProc() {
    uint8_t request[MsgQueue::kMaxMessage];
    uint8_t reply[32];
    while (!loop_.StopRequested()) {
        // A failed wait ends the thread only when the queue has been closed; otherwise the loop
        // waits again.
        if (!in_.WaitReadable(platform::kInfinite)) {
            if (!in_.IsOpen()) break;
            continue;
        }
        size_t len = 0;
        while (!loop_.StopRequested() && in_.Read(request, sizeof request, &len)) {
            size_t replyLen = 0;
            const ClientAction action = HandleMessage(request, len, reply, sizeof reply, &replyLen);
            if (action == ClientAction::kDestinationKept && destinationNotify_) destinationNotify_();
            // Neither case is answered here: a kept destination is answered later by
            // ResetAndReport, an ignored one not at all.
            if (action == ClientAction::kDestinationKept || action == ClientAction::kDestinationIgnored) {
                continue;
            }
            // The reply is written before the window action runs, so a client asking to quit gets
            // its answer before the shutdown begins.
            WriteReply(reply, replyLen);
            if (action != ClientAction::kNone && windowAction_) windowAction_(action);
        }
    }
}

ClientAction ClientQueue::HandleMessage(const uint8_t* request, size_t length, uint8_t* reply,
                                        size_t replySize, size_t* replyLength) {
    *replyLength = 0;
    // The longest reply is the one to 'U': 10 header bytes, 8 of payload and 2 of checksum. With
    // less room, this result together with length 0 makes the server thread send nothing.
    if (replySize < 20) return ClientAction::kDestinationIgnored;
    std::memset(reply, 0, 20);
    // The zero-filled copy lets the header fields be read even from a message shorter than the
    // header; fields that never came are echoed as 0.
    uint8_t req[MsgQueue::kMaxMessage] = {};
    const size_t len = length < sizeof req ? length : sizeof req;
    if (len > 0) std::memcpy(req, request, len);

    uint16_t status = CheckRequest(req, len);
    const uint16_t command = Get16(req + 2);
    if (status == kClientOk && !IsCommand(command)) status = kClientBadRequest;

    ClientAction action = ClientAction::kNone;
    size_t payload = 0;
    // Gives -1 when the current route did not come from a client. It takes lock_ itself, so call
    // it only while the lock is not held.
    auto routeId = [this]() {
        std::lock_guard lk(lock_);
        return clientRouteActive_ ? currentId_ : -1;
    };
    if (status == kClientOk) {
        switch (command) {
            case 'B': action = ClientAction::kHide; break;
            case 'F': action = ClientAction::kFront; break;
            case 'X': action = ClientAction::kQuit; break;
            case 'V':
                std::memcpy(reply + 10, kClientVersion, 4);
                payload = 4;
                break;
            case 'S': {
                const bool route = host_ != nullptr && host_->HasRoute();
                // A route that no client asked for reports id -1 with an OK status; without any
                // route the id is also -1, but the status says so.
                Put32(reply + 10, static_cast<uint32_t>(route ? routeId() : -1));
                if (!route) status = kClientNoRoute;
                payload = 4;
                break;
            }
            case 'T': {
                // Read before the route is cleared, so the reply names the route that was just
                // ended.
                const int32_t id = host_ != nullptr && host_->HasRoute() ? routeId() : -1;
                if (host_ != nullptr && host_->HasRoute()) {
                    host_->ClearRoute();
                    std::lock_guard lk(lock_);
                    clientRouteActive_ = false;
                }
                Put32(reply + 10, static_cast<uint32_t>(id));
                payload = 4;
                break;
            }
            case 'U': {
                const int32_t id = host_ != nullptr && host_->HasRoute() ? routeId() : -1;
                Put32(reply + 10, static_cast<uint32_t>(id));
                Put32(reply + 14, static_cast<uint32_t>(GetRemainingTime()));
                payload = 8;
                break;
            }
            case 'R': {
                double x = 0, y = 0;
                std::memcpy(&x, req + 8, 8);
                std::memcpy(&y, req + 16, 8);
                int32_t id = 0;
                std::memcpy(&id, req + 24, 4);
                // The length test matters because a valid 'R' without payload also gets this far:
                // its zero-filled fields would read as destination 0, 0, which passes the range
                // check.
                if (Get16(req + 6) != kClientPayloadBytes || !IsUsableDestination(x, y)) {
                    status = kClientBadRequest;
                    break;
                }
                // Held only to the end of this case, which lets the kept reply be stored under the
                // same lock further down.
                std::lock_guard lk(lock_);
                // While a destination is taken up, a new one is dropped, so the stored id and
                // reply still belong to the point already handed out.
                if (takenUp_) return ClientAction::kDestinationIgnored;
                destX_ = x;
                destY_ = y;
                requestedId_ = id;
                action = ClientAction::kDestinationKept;
                break;
            }
            default: break;
        }
    }
    Put16(reply, kClientMagic);
    Put16(reply + 2, command);
    Put16(reply + 4, Get16(req + 4));
    Put16(reply + 6, status);
    Put16(reply + 8, static_cast<uint16_t>(payload));
    const size_t total = kClientHeaderBytes + payload + 2;
    Put16(reply + total - 2, ClientChecksum(reply, total - 2));
    *replyLength = total;
    if (action == ClientAction::kDestinationKept) {
        // Kept together with the destination it answers; a newer request
        // replaces both, and the replaced one is never answered.
        std::lock_guard lk(lock_);
        std::memcpy(keptReply_, reply, sizeof keptReply_);
        pending_ = true;
    }
    return action;
}

bool ClientQueue::pending() { return Locked(pending_); }
bool ClientQueue::takenUp() { return Locked(takenUp_); }
bool ClientQueue::clientRouteActive() { return Locked(clientRouteActive_); }
int32_t ClientQueue::currentRouteId() { return Locked(currentId_); }
int32_t ClientQueue::requestedRouteId() { return Locked(requestedId_); }

// Only looks at the waiting destination: unlike TakeUpDestination it claims nothing, so a newer
// request can still replace it.
bool ClientQueue::PointFromClient(MapPoint* out) {
    double x = 0, y = 0;
    {
        std::lock_guard lk(lock_);
        if (!pending_) return false;
        x = destX_;
        y = destY_;
    }
    if (!IsUsableDestination(x, y)) return false;
    DegreesToMap(x * 0.000001, y * 0.000001, out);
    return true;
}

bool ClientQueue::TakeUpDestination(MapPoint* out) {
    std::lock_guard lk(lock_);
    // Test and claim happen under one lock, so two callers cannot both take the same destination.
    // The claim lasts until ClearTakenUp or ResetAndReport.
    if (!pending_ || takenUp_ || !IsUsableDestination(destX_, destY_)) return false;
    DegreesToMap(destX_ * 0.000001, destY_ * 0.000001, out);
    takenUp_ = true;
    return true;
}

void ClientQueue::ClearTakenUp() {
    std::lock_guard lk(lock_);
    // pending_ stays as it was, so the same destination can be taken up again, or replaced by a
    // newer request.
    takenUp_ = false;
}

void ClientQueue::ResetAndReport() {
    uint8_t reply[sizeof keptReply_];
    {
        std::lock_guard lk(lock_);
        // Clearing pending_ below makes a repeated call return here, so each kept reply is sent at
        // most once.
        if (!pending_) return;
        currentId_ = requestedId_;
        pending_ = false;
        takenUp_ = false;
        clientRouteActive_ = true;
        std::memcpy(reply, keptReply_, sizeof reply);
    }
    // Sent from a copy after the lock is released, so a slow queue write does not hold up the
    // other users of lock_.
    WriteReply(reply, sizeof reply);
}

// Returns the arrival time, not a duration: seconds since 31 December 1989, or -1 when unknown.
// With the clock at 90005 and 600 seconds to go, the result is 90605.
int32_t ClientQueue::GetRemainingTime() {
    if (host_ == nullptr || !host_->HasRoute() || state_ == nullptr) return -1;
    const int32_t year = state_->year.load(), month = state_->month.load(), day = state_->day.load();
    const int32_t hour = state_->hour.load(), minute = state_->minute.load(),
                  second = state_->second.load();
    if (year <= 0 || month <= 0 || day <= 0 || hour < 0 || minute < 0 || second < 0) return -1;
    // Second 60 is let through, which admits a leap second.
    if (month > 12 || day > 31 || hour > 23 || minute > 59 || second > 60) return -1;
    const int64_t now = SecondsSince1989(year, month, day, hour, minute, second);
    if (now <= 0) return -1;
    const int64_t remaining = host_->RemainingSeconds();
    if (remaining < 0) return -1;
    const int64_t arrival = now + remaining;
    // The reply field has 32 bits; arrivals beyond its signed range, from January 2058 on, are
    // reported as unknown instead of wrapping.
    return arrival > INT32_MAX ? -1 : static_cast<int32_t>(arrival);
}

}  // namespace nav
