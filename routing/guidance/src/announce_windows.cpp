/*
 * Picks the distance phrase for a given distance by scanning one of six constant tables, chosen by
 * unit system and road kind. Windows within a table run from far to near without overlapping, so
 * at most one row fits, and gaps between them yield null.
 */
#include "nav/guidance/announce_windows.h"

namespace nav {

namespace {

// Initialisers follow the field order, so the larger bound comes before the smaller. At 1700 m the
// first row fits, and its 24 rules out phrases 20 to 23 as followers.
constexpr AnnounceWindow kFeetMotorway[] = {
    {1, 24, 1800, 1590}, {20, 24, 1500, 1440}, {21, 24, 1340, 1270}, {22, 27, 1180, 1110},
    {23, 27, 1020, 950}, {24, 34, 860, 790},   {25, 34, 700, 630},   {26, 34, 530, 470},
    {27, -1, 450, 390},  {28, -1, 370, 310},   {34, -1, 250, 100},
};
constexpr AnnounceWindow kYardsMotorway[] = {
    {1, 4, 1800, 1400}, {2, 7, 850, 780},   {3, 8, 768, 708},   {4, 34, 670, 610}, {5, 34, 568, 526},
    {6, 34, 495, 435},  {7, -1, 404, 344},  {8, -1, 313, 280},  {34, -1, 250, 100},
};
constexpr AnnounceWindow kMetresMotorway[] = {
    {10, 11, 2200, 1800}, {11, 34, 1170, 990}, {12, 34, 940, 890}, {13, 34, 840, 790}, {14, 34, 740, 690},
    {15, 34, 640, 590},   {16, 34, 540, 490},  {17, -1, 440, 390}, {18, -1, 340, 290}, {34, -1, 250, 100},
};
constexpr AnnounceWindow kFeetOther[] = {
    {26, 34, 530, 470}, {27, 34, 450, 390}, {28, 34, 370, 310}, {29, -1, 290, 270}, {30, -1, 260, 240},
    {31, -1, 230, 210}, {32, -1, 200, 180}, {33, -1, 170, 150}, {34, -1, 100, 30},
};
constexpr AnnounceWindow kYardsOther[] = {
    {4, 34, 670, 610}, {5, 34, 568, 526}, {6, 34, 495, 435}, {7, 34, 404, 344},
    {8, -1, 313, 253}, {9, -1, 222, 162}, {34, -1, 100, 30},
};
constexpr AnnounceWindow kMetresOther[] = {
    {15, 34, 640, 590}, {16, 34, 540, 490}, {17, 34, 440, 390},
    {18, -1, 340, 290}, {19, -1, 240, 190}, {34, -1, 100, 30},
};

}  // namespace

std::span<const AnnounceWindow> AnnounceWindows(int32_t units, bool motorway) {
    // One branch needs the explicit span because the two arrays differ in length and share no
    // common type otherwise.
    if (units == 2) return motorway ? std::span<const AnnounceWindow>(kFeetMotorway) : kFeetOther;
    if (units == 1) return motorway ? std::span<const AnnounceWindow>(kYardsMotorway) : kYardsOther;
    return motorway ? std::span<const AnnounceWindow>(kMetresMotorway) : kMetresOther;
}

const AnnounceWindow* FindAnnounceWindow(int32_t units, bool motorway, int32_t d) {
    const auto table = AnnounceWindows(units, motorway);
    // Testing before decrementing lets the unsigned index reach row 0 and stop.
    for (size_t k = table.size(); k-- > 0;)
        if (table[k].Fits(d)) return &table[k];
    return nullptr;
}

}  // namespace nav
