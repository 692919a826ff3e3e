// The external client's queue for the map screen's tests: installed as the
// program's own while a test runs, and a client's destination handed to it
// as the client sends one.
#pragma once

#include <cstdint>
#include <cstring>

#include "nav/shell/app_globals.h"
#include "nav/shell/client_queue.h"
#include "nav/shell/platform_profile.h"

namespace nav::test {

// `queue` is the program's, on a profile with the client queues, until
// this goes, whichever way the test ends.
class InstalledClientQueue {
public:
    explicit InstalledClientQueue(ClientQueue* queue)
        : queue_(pgClientQueue), feature_(gAppRecord.features.clientQueues) {
        pgClientQueue = queue;
        gAppRecord.features.clientQueues = 1;
    }
    ~InstalledClientQueue() {
        pgClientQueue = queue_;
        gAppRecord.features.clientQueues = feature_;
    }
    InstalledClientQueue(const InstalledClientQueue&) = delete;
    InstalledClientQueue& operator=(const InstalledClientQueue&) = delete;

private:
    ClientQueue* queue_;
    uint8_t feature_;
};

// A client's destination request ("R": x and y in degrees, the route id),
// handled by the queue as if it came over its message queue.
inline ClientAction SendClientDestination(ClientQueue& queue, double x, double y, int32_t id, uint16_t sequence) {
    uint8_t payload[20];
    std::memcpy(payload, &x, 8);
    std::memcpy(payload + 8, &y, 8);
    std::memcpy(payload + 16, &id, 4);
    uint8_t bytes[32], reply[32];
    const size_t n = BuildClientRequest('R', sequence, payload, bytes, sizeof bytes);
    size_t length = 0;
    return queue.HandleMessage(bytes, n, reply, sizeof reply, &length);
}

}  // namespace nav::test
