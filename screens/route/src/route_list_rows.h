// The row colours of the route pages' lists of plans, own routes and the
// itinerary, kept in one place so that the three lists stay alike.
#pragma once

#include "nav/ui/list_box.h"
#include "nav/ui/toolkit.h"

namespace nav {

// Black, blue when pressed or selected; the derived rows grey on white.
inline void StyleRouteListRow(ListItem* row) {
    row->painterWords[1] = kBlack565;
    row->painterWords[2] = kBlue565;
    row->painterWords[3] = kBlue565;
    row->painterWords[4] = kGrey565;
    row->painterWords[5] = kWhite565;
}

}  // namespace nav
