// Writes the RDS group streams a TMC station broadcasts, from a station
// and message list, for recordings and bands.
//
// Script, one item per line ('#' comments; numbers decimal or 0x hex; a
// value with spaces is written in double quotes):
//   station pi=<PI> ltn=<n> sid=<n> [afi=0|1] [freq=<f>] [gap=<g>]
//           [ps=<8 chars>] [provider=<8 chars>] [af=<f>,...]
//       the one station that sends: 0A groups with the programme service
//       name and method-A alternative frequencies (af, in 0.1 MHz), 3A
//       system information variants 0 and 1, 8A tuning variants 4 and 5
//       (the provider name). freq: the stream starts with a "tune" line.
//       gap: how many other groups go between two 0A groups (default 3).
//   other pi=<PI> [freq=<f>] [ltn=<n> sid=<n>]
//       another network: tuning variant 6 (its frequency), 8 (its PI) and,
//       with a service (country = the PI's), 9
//   msg loc=<n> event=<n> [dir=0|1] [ext=<n>] [dur=<n>] [div=0|1]
//       [add=<label>:<value>,...]
//       one user message: single-group without add, else multi-group with
//       the labelled fields (labels 0..15, values by the label's width; a
//       non-zero dur goes first as label 0; div only on single groups),
//       at most four groups of 28 bits after the first
//   repeat=<n>     (a line of its own) how often the station repeats each
//                  message that follows in a cycle (default 2)
// The station sends one cycle after another: 3A v0, 3A v1, the tuning
// groups, then every message repeat times (a multi-group message as a
// whole), with 0A groups between them. Faults change single groups: an
// error level on one block (its content kept, as after a correction), a
// version-B copy after the group, or the group's time slot left empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/tunersim/band.h"

namespace nav::tunersim {

struct EncodeFaults {
    uint32_t seed = 1;
    int errorPercent = 0;     // groups given an error level (1..3) in one block
    int versionBPercent = 0;  // groups sent as version B copies beside the real ones
    int lostPercent = 0;      // groups left out
};

// Turns a script into groups: `cycles` cycles at 11.4 groups a second from
// startUnix. False with error "<line>: <what>" for a bad script line.
bool EncodeRdsScript(const std::string& script, int cycles, double startUnix, const EncodeFaults& faults,
                     std::vector<GroupLine>* out, std::string* error);

// Label widths of ALERT-C optional content (bits), label 0..15.
int AlertCLabelBits(int label);

}  // namespace nav::tunersim
