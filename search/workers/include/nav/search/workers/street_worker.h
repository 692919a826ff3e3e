// The street list worker: a list worker with the street context of the
// address search (map, city kind, region byte, city id). Its thread opens
// readers of its own on the map (character table, road names, area table
// for the city's areas, street table), and serves each request by
// searching the street table's name index in up to three passes:
//   1. streets whose name begins with the typed letters (first-word index
//      entries), at most the rows wanted;
//   2. while rows remain, streets with a later word that begins so;
//   3. while rows remain and the text has several words, the streets
//      matching every word that passes 1 and 2 did not post.
// Each pass that runs posts one page (pass 1 also with no streets, so the
// page's list is always cleared). A newer request or a cancel ends the
// running search after the area being searched; no further page is posted
// for it.
//
// Page messages: type and window id from the request, the payload one
// StreetPageMessage (a WorkerParcel) that the receiver owns; a message the
// queue drops frees it.
//
// Threads: construction, Start, Stop and destruction on the owner's
// thread; requests, Cancel, IsBusy and State on any thread but the
// worker's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/search/workers/search_worker.h"

namespace nav {
class MapDb;
}  // namespace nav

namespace nav::search {

inline constexpr uint32_t kStreetPageMessageType = 280;
// The most rows a page (and a request) can fill.
inline constexpr int32_t kStreetPageRows = 70;

// One page of streets, the payload of a street page message.
class StreetPageMessage final : public WorkerParcel {
public:
    uint8_t pass = 0;  // 1, 2 or 3
    // Street indexes in `indexes`, 0 to kStreetPageRows.
    uint8_t count = 0;
    // The request's text and its full length (up to kRequestTextUnits): the
    // receiver compares it with what is typed now.
    int32_t textLength = 0;
    std::u16string text;
    // Ascending street indexes of the street table, `count` of them.
    std::vector<int32_t> indexes;

    std::u16string_view Text() const { return text; }
};

// Takes the page out of a delivered street page message (payload
// cleared); null when it carries none.
std::unique_ptr<StreetPageMessage> TakeStreetPage(WndMsg* msg);

class StreetListThread;

class StreetWorker final {
public:
    StreetWorker();
    // Stops and joins the thread when it runs.
    ~StreetWorker();
    StreetWorker(const StreetWorker&) = delete;
    StreetWorker& operator=(const StreetWorker&) = delete;

    // Stores the context and starts the thread. cityKind: 0 a city of the
    // area table, 1 a postcode area, 2 another single area; region: bit 7
    // set when taken from the city, low 7 bits the region number; cityId
    // -1 for the whole region. The city's areas are the references of the
    // area entries that share its name, unless `areas` names them (the one
    // part the user chose). 0, or -1 when the thread could not be started
    // (or was started before).
    int32_t Start(MapDb* db, uint8_t cityKind, uint8_t region, int32_t cityId, std::vector<uint32_t> areas = {});

    // The list protocol of the search worker. An empty text is not
    // searched: nothing is posted for it.
    int32_t PostListRequest(int32_t rows, int32_t textLength, const char16_t* text, uint32_t target,
                            uint32_t messageType = kStreetPageMessageType) {
        return worker_.PostListRequest(rows, textLength, text, target, messageType);
    }
    int32_t Cancel() { return worker_.Cancel(); }
    bool IsBusy() { return worker_.IsBusy(); }
    int32_t State() { return worker_.State(); }
    void Stop() { worker_.Stop(); }

    uint8_t cityKind() const { return cityKind_; }
    uint8_t region() const { return region_; }
    int32_t cityId() const { return cityId_; }

    // Called on the worker's thread after each area of a search with the
    // area's position in the city's area list, before the search looks for
    // a newer request. For tests and measurements; set before Start.
    void SetAreaObserver(std::function<void(int32_t area)> observer);

private:
    MapDb* db_ = nullptr;
    uint8_t cityKind_ = 255;
    uint8_t region_ = 255;
    int32_t cityId_ = -1;
    std::function<void(int32_t)> areaObserver_;
    // Destroyed after the worker (declared first): the thread that uses it
    // has ended by then.
    std::unique_ptr<StreetListThread> thread_;
    SearchWorker worker_{WorkerKind::kStreetList};
};

}  // namespace nav::search
