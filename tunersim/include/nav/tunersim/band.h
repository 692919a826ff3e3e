// A simulated FM band: stations with a signal level and, for those that
// carry RDS, a stream of groups they repeat.
//
// Band file, one station per line ('#' starts a comment):
//   <freq> <level 0..15> [<groups file>]
// freq in 0.1 MHz (875..1080); a relative groups file is found beside the
// band file. A station without a file has signal and no RDS.
//
// Groups file, one line each ('#' comments; numbers in hex have no 0x):
//   <t> <PI> <B> <C> <D> [<eA> <eB> <eC> <eD>]   one group: t in Unix
//                                                seconds (decimal, may
//                                                carry a fraction), blocks
//                                                as four hex digits, error
//                                                levels 0..3
//   tune <t> <freq>                              the receiver was tuned
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nav::tunersim {

struct RdsGroup {
    uint16_t block[4] = {};
    uint8_t error[4] = {};
};

// One line of a groups file.
struct GroupLine {
    bool tune = false;     // a "tune" line: frequency set, group unused
    double time = 0;       // Unix seconds
    uint16_t frequency = 0;
    RdsGroup group;
};

// Parses a groups file's text. False with error "<line>: <what>" on a bad
// line.
bool ParseGroupLines(const std::string& text, std::vector<GroupLine>* out, std::string* error);
// Reads and parses a file; false with error when it cannot be read (the
// error then starts with "cannot read").
bool LoadGroupFile(const std::string& path, std::vector<GroupLine>* out, std::string* error);
// Writes one group line ("<t> <PI> <B> <C> <D>", errors only when one is
// non-zero), time with one decimal.
std::string FormatGroupLine(double time, const RdsGroup& group);

struct SimStation {
    uint16_t frequency = 0;
    uint8_t level = 0;             // 0..15: the quality the driver should measure
    std::vector<RdsGroup> groups;  // empty: no RDS
};

struct Band {
    std::vector<SimStation> stations;  // by frequency, one per frequency

    // The station on a frequency, null when none.
    const SimStation* At(uint16_t frequency) const;
    // Parses a band file's text; files are read relative to baseDir. False
    // with error on a bad line or an unreadable groups file.
    static bool Parse(const std::string& text, const std::string& baseDir, Band* out, std::string* error);
    static bool Load(const std::string& path, Band* out, std::string* error);
};

}  // namespace nav::tunersim
