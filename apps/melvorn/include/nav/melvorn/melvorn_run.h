// Melvorn as a program: its arguments, the single-instance guard, the
// loop that feeds the dialog (timer ticks, volumes that come and go, the
// window's input, the worker's reports), the command line's report and
// the screenshots.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nav::melvorn {

struct MelvornOptions {
    bool cli = false;
    std::vector<std::string> disks;
    std::string cardRoot;
    std::string package;
    int32_t tickMs = 1000;
    int32_t waitTicks = 30;
    std::string shot;
    int32_t osMajor = 6;
    int32_t osMinor = 1;
    bool md5 = false;
    std::vector<std::string> md5Files;
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoDevice = 3;

// False with the reason in `error` for arguments that make no run.
bool ParseMelvornArgs(const std::vector<std::string>& args, MelvornOptions* options, std::string* error);
const char* MelvornUsage();

// "<32 hex>  <FILE>" for each file, like md5sum; 1 when one could not be read.
int PrintFileDigests(const std::vector<std::string>& files, std::FILE* out);

// The file whose lock keeps a second copy from starting: in the user's
// runtime folder, else in /tmp with the user's number.
std::string InstanceLockPath();

// Runs the dialog to its end; the exit code.
int RunMelvorn(const MelvornOptions& options, std::FILE* out);

int MelvornMain(int argc, char** argv);

}  // namespace nav::melvorn
