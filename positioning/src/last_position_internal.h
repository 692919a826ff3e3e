// Between the last-position stores and their logger.
#pragma once

#include "nav/mapdb/map_point.h"
#include "nav/positioning/positioning_config.h"

namespace nav {

inline const LastPositionConfig& Cfg() { return GetLastPositionConfig(); }

// Appends one record to the pos ring (file store); point becomes the last
// logged position.
void LogPositionToFiles(double longitude, double latitude, MapPoint point);

// The flash store's last logged position.
MapPoint GetFlashLastLogged();
void SetFlashLastLogged(MapPoint point);

}  // namespace nav
