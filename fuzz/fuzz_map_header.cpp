// The map header over any bytes: fixed fields, code properties, time zones
// and their rules, code lists with their conditions.
#include <cstddef>
#include <cstdint>

#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/time_domain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::MapHeader h;
    // Two edition pairs: one without map fix-ups and one with.
    for (const char* edition : {"Q7310E4F", ""}) {
        if (h.LoadBytes(data, size, "gb", edition) != 0) continue;
        for (int z = -1; z <= h.zoneCount() && z < 300; ++z) {
            nav::ZoneTimeDomain zone;
            if (h.GetTimeDomain(z, &zone) == 0) {
                nav::CivilTime t;
                nav::ZoneLocalTime(1784109600, zone, &t);
                nav::ZoneLocalTime(1774746000, zone, &t);
            }
            nav::TimeDomainRecord rec;
            h.GetLocalTimeRecord(z, &rec);
        }
        for (int c = -1; c <= h.codeCount() && c < 1100; ++c) {
            h.CodeHasExtraPart(c);
            h.CodeProperty(c);
        }
        nav::RestrictionEntry entries[64];
        nav::RestrictionCondition conditions[64];
        for (int list = -1; list <= h.codeListCount() && list < 64; ++list) {
            h.GetCodeList(list, 64, entries, conditions);
            h.GetCodeList(list, 3, entries, nullptr);
        }
        nav::RestrictionCondition c;
        for (uint32_t e = 0; e < 300; e += 7) h.GetCondition(e, &c);
    }
    return 0;
}
