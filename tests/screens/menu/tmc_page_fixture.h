// What the traffic page tests share: the traffic tests' TMC card (a
// straight road A..H of seven links with points 1001..1006 on junctions
// B..G, see tests/traffic/tmc_fixture.h) with chosen links marked as plain
// roads, a manager started on it whose current messages the test may plant
// instead, a message whose category, severity and text the test sets, and
// a route along the road.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../traffic/tmc_fixture.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/test/road_card.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav::test::tmcpage {

// The card opened; its links' geometry attribute bytes are all 0 (plain
// roads). A road number given replaces the linear location's "R 1".
class TmcPageCard {
public:
    bool Open(const std::string& roadNumber = "") {
        const RoadSketch sketch = TmcRoadSketch();
        const char* j = "ABCDEFGH";
        links_ = TmcLinksOf(sketch);
        for (size_t k = 0; k < 7; ++k) {
            east_[k] = sketch.Drive(j[k], j[k + 1]);
            west_[k] = sketch.Drive(j[k + 1], j[k]);
        }
        cardbuilder::MapHeaderFields header;
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer = GraphToCard(sketch.g, nullptr, nullptr, header);
        cardbuilder::TmcSpec spec = TmcCardSpec(links_);
        if (!roadNumber.empty()) spec.stringsA[0] = roadNumber;
        writer.SetLayerSection(32, cardbuilder::BuildTmcLocationSection(spec));
        writer.SetLayerSection(33, cardbuilder::BuildTmcTextSection(TmcCardTexts()));
        const std::filesystem::path path = dir_.path() / "tmc.zfs";
        std::string why;
        if (!writer.WriteFile(path, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        // The card has no character table: a reader of one that an earlier
        // test of the process registered would refuse it.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        const int opened = OpenTmcMap(path, &file_, &db_);
        if (opened != 0) ADD_FAILURE() << "the TMC card does not open: " << opened;
        return opened == 0;
    }

    MapDb& db() { return db_; }
    // Link k driven from west to east, and back.
    const LinkRef& East(int k) const { return east_[static_cast<size_t>(k)]; }
    const LinkRef& West(int k) const { return west_[static_cast<size_t>(k)]; }

private:
    TempDir dir_;
    ContainerFile file_{1};
    MapDb db_;
    TmcRoadLinks links_;
    std::array<LinkRef, 7> east_{};
    std::array<LinkRef, 7> west_{};
};

// A one-tile map whose links carry the given geometry attribute bytes,
// on the tile where the TMC card's road lies: a road view on it answers
// the road's links with those bytes (link k: attributes[k]).
class AttributeCard {
public:
    bool Open(const std::vector<uint8_t>& attributes) {
        cardbuilder::MapHeaderFields header;
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer(header, {});
        writer.AddTile(AttributeLinksTile(attributes));
        return map_.OpenWritten(writer) && view_.Open(&map_.db()) == 0;
    }
    ~AttributeCard() { view_.Close(); }

    RoadView& view() { return view_; }

private:
    OpenRoadMap map_;
    RoadView view_;
};

// A message whose category, severity and display text the test chooses.
class ScriptedTmcMessage final : public TmcMessage {
public:
    int GetEventCategory() const override { return category; }
    int GetSeverity() const override { return severity; }
    int GetDisplayText(uint8_t, std::u16string* out, int) const override {
        *out = text;
        return static_cast<int>(text.size());
    }
    std::unique_ptr<TmcMessage> Clone() const override {
        auto c = std::make_unique<ScriptedTmcMessage>();
        c->CopyFrom(*this);
        c->x = x;
        c->y = y;
        c->farLocation = farLocation;
        c->category = category;
        c->severity = severity;
        c->text = text;
        return c;
    }

    int category = 0;
    int severity = 0;
    std::u16string text;
};

// A message of the card's service at a location (extent, direction and
// urgency in the flag word).
inline std::unique_ptr<ScriptedTmcMessage> Scripted(uint16_t location, MapPoint at, int category, int severity,
                                                    std::u16string text, int extent = 0, int urgency = 0) {
    auto m = std::make_unique<ScriptedTmcMessage>();
    m->serviceId = kTmcService;
    m->location = location;
    m->x = at.x;
    m->y = at.y;
    m->flags = static_cast<uint32_t>(extent) << tmcflag::kExtentShift |
               static_cast<uint32_t>(urgency) << tmcflag::kUrgencyShift;
    m->category = category;
    m->severity = severity;
    m->text = std::move(text);
    return m;
}

// The real manager on the card. While `planted` holds messages, the
// current messages are clones of those instead of the database's.
class FakeTmcMgr final : public TmcMgr {
public:
    std::vector<std::unique_ptr<TmcMessage>> GetActiveMessages() override {
        ++activeCalls;
        if (planted.empty()) return TmcMgr::GetActiveMessages();
        std::vector<std::unique_ptr<TmcMessage>> clones;
        for (const auto& m : planted) clones.push_back(m->Clone());
        return clones;
    }

    // A receiver-module event of the card's service.
    bool Add(uint16_t location, uint16_t event, int direction = 0, int extent = 0) {
        GpsTmcEvent e;
        e.location = location;
        e.event = event;
        e.direction = static_cast<uint8_t>(direction);
        e.extent = static_cast<uint8_t>(extent);
        e.country = 5;
        e.table = 1;
        return AddRdsMessage(e, now);
    }

    std::vector<std::unique_ptr<TmcMessage>> planted;
    int activeCalls = 0;
    uint32_t now = 1700000000;
};

// A route over the links with one instruction of the given length per
// link, owning a request from its first to its last link through vias at
// the link indexes given, with one excluded link.
inline Route* RouteOver(const std::vector<LinkRef>& links, const std::vector<int32_t>& lengths,
                        const std::vector<int32_t>& viaAt = {}) {
    Route* route = new Route;
    route->links = links;
    for (const int32_t length : lengths) {
        RouteInstruction in;
        in.length = length;
        route->instructions.push_back(in);
    }
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOrigin(links.front(), 50);
    rq->SetDestination(links.back(), 37);
    route->waypointLinkIndex.push_back(0);
    for (size_t v = 0; v < viaAt.size(); ++v) {
        rq->InsertVia(links[static_cast<size_t>(viaAt[v])], 50, static_cast<int>(v));
        route->waypointLinkIndex.push_back(viaAt[v]);
    }
    route->waypointLinkIndex.push_back(static_cast<int32_t>(links.size()) - 1);
    rq->AddExcludedLink(LinkRef{9, 9, 9});
    route->request.reset(rq);
    return route;
}

}  // namespace nav::test::tmcpage
