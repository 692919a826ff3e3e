// What the route-start and plan-calculation tests share: a small grid card
// with one height-limited link, the route worker as a script that keeps
// the request it is given until the test answers it, and the trace of what
// the fakes saw.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nav/ui/wnd_msg.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/route_card.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::test {

// A grid of `columns` x 2 junctions whose second east link along the bottom
// carries a height limit of 3.8 m that a truck may be let through (a
// waivable limit): the finished-route check finds it for a 4 m truck.
struct LimitedGridCard {
    explicit LimitedGridCard(int columns) {
        grid = MakeGrid(columns, 2);
        limitedLink = grid.East(1, 0);
        ok = card.Open(grid.g, &LimitedGridCard::LimitOnLink, this);
        tables = BuildRouteCostTables(nullptr);
    }
    static void LimitOnLink(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
        if (level != 0) return;
        const auto* self = static_cast<LimitedGridCard*>(arg);
        b->bitF.assign(b->lengths.size(), 0);
        b->bitF[static_cast<size_t>(self->limitedLink)] = 1;
        cardbuilder::NetDictionary d;
        d.linkNumbers = {static_cast<uint16_t>(0xC000 | self->limitedLink)};
        d.records = {3u | kLimitApplies | kLimitWarnOnly | kLimitWaivable | (380u << 16)};
        b->dictionary = d;
    }
    // Along the bottom row from the first link to the third, through the
    // limited one.
    std::vector<LinkRef> BottomLinks() const {
        return {grid.g.Ref(grid.East(0, 0), kDirStartToEnd), grid.g.Ref(grid.East(1, 0), kDirStartToEnd),
                grid.g.Ref(grid.East(2, 0), kDirStartToEnd)};
    }

    Grid grid;
    int limitedLink = -1;
    RouteCard card;
    std::unique_ptr<RouteCostTables> tables;
    bool ok = false;
};

// What the fakes saw, in order, as a table's rows expect it.
struct RouteTrace {
    std::vector<std::string> events;
    void Add(std::string e) { events.push_back(std::move(e)); }
};

// The worker as a script: it keeps the request it is given (a newer one
// replaces it, answered as cancelled) and answers when the test says, by
// posting the result to the window that asked.
class ScriptedRouteWorker : public RouteCalculator {
public:
    using Note = std::function<void(const RouteRequest&)>;
    explicit ScriptedRouteWorker(Note note = {}) : note_(std::move(note)) {}
    ~ScriptedRouteWorker() override { RouteRequest::Free(pending_); }

    int Request(int32_t kind, RouteRequest* request, uint16_t window, uint32_t type, uint16_t progress) override {
        ++requests;
        lastProgress = progress;
        if (note_) note_(*request);
        if (pending_ != nullptr) Post(TakeRoute(kRouteCancelled));
        pending_ = request;
        kind_ = kind;
        window_ = window;
        type_ = type;
        return 1;
    }
    int Cancel() override {
        ++cancels;
        return pending_ != nullptr ? 1 : 0;
    }
    int32_t GetPendingKind() override { return pending_ != nullptr ? kind_ : 0; }

    bool pending() const { return pending_ != nullptr; }
    // The request in hand, for the test to read; the worker keeps it.
    RouteRequest* request() const { return pending_; }
    uint16_t window() const { return window_; }
    int32_t lastKind() const { return kind_; }
    int requests = 0;
    int cancels = 0;
    uint16_t lastProgress = 0xFFFF;

protected:
    // A route answering the request in hand (which it then owns); null when
    // there is none.
    Route* TakeRoute(int32_t status) {
        if (pending_ == nullptr) return nullptr;
        Route* r = CreateRoute(pending_);
        pending_ = nullptr;
        r->status = status;
        return r;
    }
    // Drops the request in hand; false when there was none.
    bool DropPending() {
        if (pending_ == nullptr) return false;
        RouteRequest::Free(pending_);
        pending_ = nullptr;
        return true;
    }
    // Posts the route to the window that asked; false, with the route
    // freed, when the post is refused.
    bool Post(Route* r) {
        if (r == nullptr) return false;
        WndMsg msg;
        msg.type = type_;
        msg.windowId = window_;
        msg.SetPayload(r);
        if (WmPostMessage(&msg) == 0) {
            FreeRoute(r);
            return false;
        }
        return true;
    }

private:
    Note note_;
    RouteRequest* pending_ = nullptr;
    int32_t kind_ = 0;
    uint16_t window_ = 0;
    uint32_t type_ = 0;
};

}  // namespace nav::test
