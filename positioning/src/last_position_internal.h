// Between the last-position stores and their logger.
#pragma once

#include "nav/mapdb/map_point.h"

namespace nav {

// Appends one record to the pos ring (file store); point becomes the last
// logged position.
void LogPositionToFiles(double longitude, double latitude, MapPoint point);

// The flash store's last logged position.
MapPoint GetFlashLastLogged();
void SetFlashLastLogged(MapPoint point);

}  // namespace nav
