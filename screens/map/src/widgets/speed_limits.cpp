/*
 * Works out the speed limit to show: the map's own limit if there is one, otherwise a default by
 * country and road class, with a legal limit for caravans and trucks replacing either where a
 * table has one. FindRoadSpeedLimit drives this: it may step one link on, reads the guidance,
 * place and road layers for that link, and fills SpeedLimitState. The legal tables turn a general
 * limit into a row and a vehicle into a column. They use the country's own unit, while the stored
 * result is km/h.
 */
#include "nav/screens/map/widgets/speed_limits.h"

#include <array>
#include <cstddef>
#include <span>

#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/text/units.h"

namespace nav {

namespace {

// ---- Default limits by country and road class 1..8 ----

struct DefaultRow {
    uint16_t country;  // 0 = any other
    std::array<uint8_t, 8> metric;
    std::array<uint8_t, 8> imperial;
};

// Germany's imperial class 4 (60 mph, above class 3) is kept as the tables
// have always shipped it.
constexpr std::array<DefaultRow, 7> kDefaults = {{
    {250, {130, 110, 90, 70, 50, 50, 30, 30}, {80, 70, 50, 40, 30, 20, 20, 20}},
    {276, {120, 100, 80, 60, 50, 50, 30, 30}, {70, 60, 50, 60, 30, 20, 20, 20}},
    {528, {120, 100, 100, 80, 50, 50, 30, 30}, {70, 60, 60, 50, 30, 20, 20, 20}},
    {56, {120, 90, 90, 90, 50, 50, 30, 30}, {70, 50, 50, 50, 30, 20, 20, 20}},
    {724, {120, 90, 90, 90, 50, 50, 30, 30}, {70, 50, 50, 50, 30, 20, 20, 20}},
    {380, {130, 110, 90, 90, 50, 50, 30, 30}, {80, 70, 50, 50, 30, 20, 20, 20}},
    {0, {130, 120, 100, 80, 60, 40, 30, 30}, {80, 70, 60, 50, 40, 30, 20, 20}},
}};

// ---- Legal limits ----

struct Row {
    // Rows must run in rising order of limit, with an ordinary row directly before its dual
    // carriageway twin, because LegalSpeedLimit searches downwards and then steps on by one.
    uint8_t limit;
    uint8_t kind;  // 1 ordinary road, 2 dual carriageway
};

constexpr Row kListA[] = {{10, 1}, {15, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}, {70, 1},
                          {80, 1}, {90, 1}, {90, 2}, {100, 2}, {110, 2}, {120, 2}, {130, 2}};
constexpr Row kListB[] = {{10, 1}, {15, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1},
                          {70, 1}, {80, 1}, {90, 1}, {100, 2}, {110, 2}, {120, 2}, {130, 2}};
constexpr Row kListC[] = {{10, 1}, {15, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1},
                          {70, 1}, {80, 1}, {90, 2}, {100, 2}, {110, 2}, {120, 2}, {130, 2}};
constexpr Row kListD[] = {{10, 1}, {15, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1},
                          {70, 1}, {90, 1}, {90, 2}, {100, 2}, {110, 2}, {120, 2}, {130, 2}};
constexpr Row kListUk[] = {{5, 1},  {10, 1}, {15, 1}, {20, 1}, {30, 1}, {40, 1},
                           {50, 1}, {60, 1}, {70, 1}, {70, 2}, {70, 2}};

// Columns 1..5 of the rows above the country's own-limit threshold (50,
// 40 in the United Kingdom), in row order.
using Column = std::array<uint8_t, 9>;

// A column has to cover the rows above ownUpTo: nine in kListA, eight in kListB, kListC and
// kListD, five in kListUk. Shorter columns are filled up with zeros, and a 0 would read as no
// legal limit.
struct LegalTable {
    uint16_t country;
    std::span<const Row> rows;
    uint8_t ownUpTo;  // rows of this limit or less give their own limit
    std::array<Column, 5> columns;
};

constexpr Column kAt = {50, 50, 70, 70, 70, 80, 80, 80, 80};
constexpr Column kCz = {50, 50, 80, 80, 80, 80, 80, 80, 80};
constexpr Column kBe1 = {50, 60, 60, 60, 90, 90, 90, 90, 90};
constexpr Column kEe = {50, 50, 80, 90, 90, 90, 90, 90, 90};
constexpr Column kDe4 = {50, 50, 60, 60, 80, 80, 80, 80, 80};
constexpr Column kRo1 = {50, 50, 70, 70, 80, 80, 90, 90, 90};
constexpr Column kRo2 = {50, 50, 80, 80, 80, 80, 110, 110, 110};
constexpr Column kFr = {50, 70, 80, 90, 90, 90, 90, 90};
constexpr Column kIt1 = {50, 50, 70, 70, 70, 80, 80, 80};
constexpr Column kIt2 = {50, 50, 80, 80, 80, 100, 100, 100};
constexpr Column kLv1 = {50, 50, 80, 80, 80, 80, 80, 80};
constexpr Column kLv2 = {50, 50, 80, 80, 90, 90, 90, 90};
constexpr Column kUk1 = {50, 50, 60, 60, 60};
constexpr Column kUk4 = {40, 40, 50, 50, 60};

constexpr std::array<Column, 5> Same(const Column& c) { return {c, c, c, c, c}; }

const std::array<LegalTable, 20> kLegal = {{
    {40, kListA, 50, Same(kAt)},
    {56, kListA, 50, {kBe1, Column{60, 70, 80, 90, 90, 90, 90, 90, 90}, Column{50, 70, 80, 90, 90, 90, 90, 90, 90}, kBe1, kBe1}},
    {203, kListA, 50, Same(kCz)},
    {208, kListA, 50, Same(kAt)},
    {233, kListA, 50, Same(kEe)},
    {246, kListA, 50, Same(kCz)},
    {250, kListB, 50, {kFr, kFr, kFr, kFr, Column{50, 60, 60, 80, 90, 90, 90, 90}}},
    {276, kListA, 50, {Column{50, 50, 80, 90, 90, 100, 100, 100, 100}, Column{50, 50, 80, 80, 80, 100, 100, 100, 100}, kCz, kDe4, kDe4}},
    {348, kListA, 50, Same(kCz)},
    {372, kListD, 50, Same(Column{50, 50, 80, 80, 80, 80, 80, 80})},
    {380, kListB, 50, {kIt1, kIt2, kIt2, kIt2, kIt1}},
    {428, kListC, 50, {kLv1, kLv2, kLv2, kLv1, kLv1}},
    {442, kListB, 50, Same(Column{50, 50, 75, 75, 75, 90, 90, 90})},
    {528, kListA, 50, {Column{50, 50, 80, 90, 90, 90, 90, 90, 90}, kCz, kCz, kCz, kCz}},
    {578, kListA, 50, Same(kCz)},
    {616, kListA, 50, Same(Column{50, 50, 70, 70, 80, 80, 80, 80, 80})},
    {620, kListC, 50, {Column{50, 50, 70, 80, 90, 90, 90, 90}, kLv2, kLv2, kLv2, kLv2}},
    {642, kListA, 50, {kRo1, kRo2, kRo2, kRo1, kRo1}},
    {724, kListC, 50, Same(Column{50, 50, 70, 80, 90, 90, 90, 90})},
    {826, kListUk, 40, {kUk1, kUk1, kUk1, kUk4, kUk4}},
}};

// Sweden and Switzerland share the Czech column; listed apart so the table
// reads by country.
const std::array<LegalTable, 2> kLegalMore = {{
    {752, kListA, 50, Same(kCz)},
    {756, kListA, 50, Same(kCz)},
}};

const LegalTable* FindLegal(int country) {
    for (const LegalTable& t : kLegal)
        if (t.country == country) return &t;
    for (const LegalTable& t : kLegalMore)
        if (t.country == country) return &t;
    return nullptr;
}

// The column index counts from the first row above the threshold. For country 40, limit 100 is row
// 11 of kListA and the first row above 50 is row 6, so entry 5 of kAt gives 80.
int ValueOf(const LegalTable& t, size_t row, int column) {
    const uint8_t limit = t.rows[row].limit;
    if (limit <= t.ownUpTo) return limit;
    size_t first = 0;
    while (first < t.rows.size() && t.rows[first].limit <= t.ownUpTo) ++first;
    return t.columns[static_cast<size_t>(column)][row - first];
}

}  // namespace

// Returns 0 when no legal limit applies: a vehicle without a column or a country without a table.
// Caravan classes 1 and 3 use columns 0 and 1, truck classes 1 to 3 use columns 2 to 4.
// generalLimit has to be in the table's unit, miles per hour for the United Kingdom.
int LegalSpeedLimit(VehicleEdition edition, int vehicleClass, int generalLimit, int country, bool dual,
                    bool motorway) {
    int column = -1;
    if (edition == VehicleEdition::kCaravan) {
        if (vehicleClass == 1) column = 0;
        else if (vehicleClass == 3) column = 1;
    } else if (edition == VehicleEdition::kTruck) {
        if (vehicleClass >= 1 && vehicleClass <= 3) column = vehicleClass + 1;
    }
    if (column < 0) return 0;
    const LegalTable* t = FindLegal(country);
    if (!t) return 0;
    const int n = static_cast<int>(t->rows.size());
    // The loop leaves r on the last row strictly below generalLimit. An exact match then moves up
    // to the first row of that limit, and a value between rows stays on the lower one: 85 is
    // looked up as 80 in kListA. If no row is lower, r ends at -1 and is reset to 0.
    int r = n - 1;
    while (r >= 0 && t->rows[static_cast<size_t>(r)].limit >= generalLimit) --r;
    if (r < 0) {
        r = 0;
    } else if (r + 1 < n && t->rows[static_cast<size_t>(r + 1)].limit == generalLimit) {
        ++r;
    }
    // Two rows share a limit where the carriageway matters: for country 56, caravan class 1 and
    // limit 90, the ordinary row gives 60 and the dual carriageway row gives 90.
    if (dual && r + 1 < n && t->rows[static_cast<size_t>(r)].limit == t->rows[static_cast<size_t>(r + 1)].limit &&
        t->rows[static_cast<size_t>(r)].kind == 1 && t->rows[static_cast<size_t>(r + 1)].kind == 2)
        ++r;
    // The last of the three rows for 70 is the motorway row; its kind equals that of the row
    // before, so it needs a test of its own. Truck class 2 gets 50 on a dual carriageway at 70,
    // and 60 here.
    if (dual && r < n - 1 && motorway && country == kCountryUk) r = n - 1;
    return ValueOf(*t, static_cast<size_t>(r), column);
}

int DefaultSpeedLimit(int country, int roadClass, bool imperial) {
    if (roadClass < 1 || roadClass > 8) return 0;
    const DefaultRow* row = &kDefaults.back();
    for (const DefaultRow& d : kDefaults)
        if (d.country == country) {
            row = &d;
            break;
        }
    return (imperial ? row->imperial : row->metric)[static_cast<size_t>(roadClass - 1)];
}

// Moves link on by one and returns 1 where NextRoadLink succeeds with an armCount of 0; otherwise
// link stays as it was. The new link takes its index from the arm and keeps the old direction
// bits.
int StepAlongRoad(RoadView& view, LinkRef* link, int direction) {
    if (view.LoadTile(link->column, link->row) != 0) return 0;
    const uint16_t dir = direction == 1 ? kDirStartToEnd : kDirEndToStart;
    LinkStepRecord rec;
    if (view.NextRoadLink(static_cast<uint16_t>(link->index() | dir), true, &rec) != 0 || rec.armCount != 0)
        return 0;
    *link = LinkRef{rec.column, rec.row,
                    static_cast<uint16_t>((rec.arms[0] & kLinkIndexMask) | (link->word & kDirMask))};
    return 1;
}

const char* SpeedLimitSourceName(SpeedLimitSource s) {
    switch (s) {
        case SpeedLimitSource::kTimed: return "timed";
        case SpeedLimitSource::kPlain: return "plain";
        case SpeedLimitSource::kDefault: return "default";
        case SpeedLimitSource::kLegal: return "legal";
        case SpeedLimitSource::kNone: break;
    }
    return "none";
}

namespace {

// The first condition record of the link in force now: its speed, or 0.
uint8_t TimedLimit(const SpeedLimitContext& ctx, const LinkRef& link) {
    GuidanceCondition rec;
    if (!ctx.guidance->FindCondition(link.index(), &rec)) return 0;
    const RoadNetLevel* level = ctx.roads->NetLevelForLink(link.index());
    // A damaged chain cannot run past the record table: each step moves to
    // a higher record number.
    do {
        const uint8_t speed = GuidanceInfoLayer::GetKind24Value(rec);
        // In a do-while, continue jumps to the loop condition, so NextCondition still advances
        // past a record without a speed.
        if (speed == 0) continue;
        // Without bit 0x8000 the record holds at any time. With it, its time domain must be active
        // now; a domain of 0xFFFF or a missing net level means the record is passed over.
        if (!(rec.descriptor & 0x8000)) return speed;
        int active = 0;
        if (level && rec.timeDomain != 0xFFFF &&
            level->IsTimeRestrictionActive(level->GetLinkValueA(link.word), rec.timeDomain, ctx.utcNow, 0,
                                           &active) == 1 &&
            active)
            return speed;
    } while (ctx.guidance->NextCondition(&rec));
    return 0;
}

}  // namespace

// Returns 1 with state filled, or 0 with just the source changed, to kNone. A link without a place
// also gives 0, since the country decides both the unit and the tables.
int FindRoadSpeedLimit(const SpeedLimitContext& ctx, const LinkRef& link, SpeedLimitState* state) {
    state->source = SpeedLimitSource::kNone;
    RoadView& roads = *ctx.roads;
    LinkRef at = link;
    if (roads.LoadTile(at.column, at.row) != 0) return 0;
    // Where the step succeeds, the limit is looked up for the next link instead of the given one,
    // and state->link reports which was used. The step may cross into another tile, hence the
    // second load.
    if (StepAlongRoad(roads, &at, 1) && roads.LoadTile(at.column, at.row) != 0) return 0;
    const uint32_t index = at.index();
    const bool dual = roads.IsLinkInBitSetB(index) != 0;
    const bool motorway = roads.IsLinkFlag0(index) != 0;

    uint8_t mapLimit = 0;
    SpeedLimitSource source = SpeedLimitSource::kPlain;
    if (ctx.guidance->LoadTile(at) == 0) {
        // Conditional limits are judged against utcNow, so they are skipped until the clock has
        // been set from GPS, and the plain limit for the link's direction is used.
        if (ctx.clockSetFromGps) mapLimit = TimedLimit(ctx, at);
        if (mapLimit != 0) source = SpeedLimitSource::kTimed;
        else mapLimit = ctx.guidance->GetSpeedLimit(index, at.word & kDirMask);
    }

    int32_t first = -1, second = -1;
    if (ctx.places->LoadTile(at) != 0) return 0;
    ctx.places->GetPlaces(index, &first, &second);
    if (first == -1 && second == -1) return 0;
    const uint8_t top = GetTopPlace(*ctx.placeTable, first != -1 ? first : second);
    const uint16_t country = ctx.placeTable->CountryCode(top);
    const bool mphCountry = ((ctx.placeTable->CountryFlags(top) >> 10) & 3) == 2;

    int vehicleClass = ctx.vehicleClass;
    // Caravan class 2 counts as class 3 in country 724 and as 0 elsewhere, which turns the legal
    // lookup off.
    if (ctx.edition == VehicleEdition::kCaravan && vehicleClass == 2) vehicleClass = country == 724 ? 3 : 0;

    int stored = 0;
    if (mapLimit != 0 && mapLimit != 254) {
        // The value stays in the country's unit through the legal lookup, because the United
        // Kingdom table is in miles per hour; conversion comes last.
        int value = mapLimit;
        if (vehicleClass != 0) {
            const int legal = LegalSpeedLimit(ctx.edition, vehicleClass, value, country, dual, motorway);
            if (legal != 0) {
                value = legal;
                source = SpeedLimitSource::kLegal;
            }
        }
        // "No general limit" has no miles-per-hour step: it stays the stripes.
        stored = mphCountry && value != kNoGeneralLimit ? MphToKmhStep5(value) : value;
        state->roadClass = roads.GetLinkClass(index);
    } else {
        if (roads.LoadTile(at.column, at.row) != 0) return 0;
        const int roadClass = roads.GetLinkClass(index);
        state->roadClass = roadClass;
        source = SpeedLimitSource::kDefault;
        stored = ctx.imperialDisplay ? MphToKmhStep5(DefaultSpeedLimit(country, roadClass, true))
                                     : DefaultSpeedLimit(country, roadClass, false);
        if (vehicleClass != 0) {
            // The United Kingdom table expects miles per hour. That country has no default row of
            // its own, so road class 3 passes in 60 from the last row; caravan class 1 on an
            // ordinary road then gets 50, which is converted to km/h.
            const int given = country == kCountryUk ? DefaultSpeedLimit(country, roadClass, true) : stored;
            const int legal = LegalSpeedLimit(ctx.edition, vehicleClass, given, country, dual, motorway);
            // Only a legal value is in miles per hour here: the stored
            // default is km/h already and must not be converted twice.
            if (legal != 0) {
                stored = country == kCountryUk ? MphToKmhStep5(legal) : legal;
                source = SpeedLimitSource::kLegal;
            }
        }
    }
    state->limitKmh = static_cast<uint8_t>(stored);
    state->country = country;
    state->source = source;
    state->mapLimit = mapLimit;
    state->link = at;
    state->dual = dual;
    state->motorway = motorway;
    if (ctx.listener != nullptr) ctx.listener->OnRoadLimit(country, state->limitKmh);
    return 1;
}

}  // namespace nav
