// The tuning block of the map matcher and its parameter file.
#pragma once

#include <cstdint>
#include <string>

namespace nav {

struct MatchParams {
    uint8_t pdbLevel = 0;        // PDB_LEVEL
    uint16_t getRange = 60;      // GET_RANGE, metres
    uint16_t nHisMax = 1;        // N_HIS_MAX (no effect)
    uint16_t holdSpeed = 15000;  // HOLD_SPEED, metres per hour
    uint8_t stopLength = 5;      // STOP_LENGTH, metres
    int32_t passLength = 14;     // PASS_LENGTH, metres
    int32_t maxLength = 1000;    // MAX_LENGTH, metres
    uint16_t debugWaysNum = 256;  // DEBUG_WAYS_NUM (no effect)
    uint16_t idenAngleTh = 60;   // IDEN_ANGLE_TH, degrees
    int32_t idenDistTh = 60;     // IDEN_DIST_TH, metres
    double distRatio = 0.5;
    double angleRatio = 0.5;
    double oldRatioHead = 0.25;
    double newRatioHead = 0.75;
    int32_t maxRange = 800;       // MAX_RANGE, metres
    int32_t maxCheckTime = 600;   // MAX_CHECK_TIME (no effect)
    int32_t absoluteMaxAvg = 40;
    int32_t absoluteMinAvg = 30;
    int32_t shiftMaxLength = 800;  // metres
    int32_t shiftMaxTime = 600;    // seconds
    int32_t similarAngle = 35;     // degrees
    int32_t bigRelative = 43;
    int32_t midRelative = 32;
    int32_t smallRelative = 15;
    int32_t maxShiftSave = 5;
    uint16_t stopJudge = 2;
    int32_t stopRadius = 30;      // metres
    uint16_t stopSpeed = 10000;   // metres per hour
    double rangeFactor = 1.3;
    uint16_t nearEndLength = 25;  // metres
    int16_t wrongWayScore = -300;
    int32_t keepLinkLength = 20;  // metres
    int32_t equalEndLength = 13;  // metres
    std::string debugGpsFile;     // line 1 (no effect)

    friend bool operator==(const MatchParams&, const MatchParams&) = default;
};

// Reads the 26 ordered lines of the parameter file at path (a device path,
// resolved under the device root) into params, storing each value as it
// is read. 1 when all 26 were read and each lay in its sensible range
// (a road level, a positive threshold, a weight from 0 to 1, ...), else 0;
// the caller restores its copy on 0 so that the block holds all values or
// none.
int ReadMatchConfig(const std::string& path, MatchParams* params);

// The block with the file's values when the file is complete and sound,
// else the defaults passed in.
MatchParams LoadMatchParams(const std::string& path, const MatchParams& defaults = MatchParams{});

}  // namespace nav
