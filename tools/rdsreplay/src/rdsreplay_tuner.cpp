// The modes of rdsreplay that receive: group lines through the decoder,
// a band through a tuner driver on the simulated tuner, the receiver
// module's link; and the encoder that writes group lines.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/rds_mgr.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/rds_encoder.h"
#include "nav/tunersim/tuner_sim.h"
#include "replay_common.h"

namespace rdsreplay {

namespace {

constexpr int64_t kDefaultStart = 1767225600;  // 2026-01-01 00:00 UTC
// How long a paced run may take in real time before the tool gives up
// waiting for the simulated clock (a driver that stopped waiting on its
// device no longer moves it).
constexpr uint32_t kRunRealLimitMs = 300000;

// The decoder with no hardware behind it: the reception control may ask,
// nothing happens.
class ReplayDecoder final : public nav::RDSMgr {
public:
    int SeekUp() override { return 0; }
    int SeekDown() override { return 0; }
    int SetFrequency(int) override { return 0; }
};

// Output lines from several threads (driver threads, the observer).
std::mutex gPrintMutex;
// Under gPrintMutex: the run is over, the driver's threads print no more.
bool gRunOver = false;

void PrintLine(const std::string& line) {
    std::lock_guard lk(gPrintMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

// A line of the driver's run.
void PrintRunLine(const std::string& line) {
    std::lock_guard lk(gPrintMutex);
    if (gRunOver) return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// The station table, the services and the count line.
void PrintTables(const nav::RdsStatus& s, const std::vector<bool>& fresh, uint32_t groups, uint32_t tmcGroups,
                 int handed) {
    for (size_t k = 0; k < s.stations.size(); ++k) {
        const nav::RdsStationRec& st = s.stations[k];
        char provider[9] = {};
        for (int i = 0; i < 8; ++i) {
            const uint8_t c = st.provider[i];
            provider[i] = c >= 0x20 && c < 0x7F && c != '"' ? static_cast<char>(c) : '.';
        }
        char line[200];
        std::snprintf(line, sizeof line, "station pi=%s freq=%u ltn=%d sid=%d afi=%d provider=\"%s\" fresh=%d",
                      Hex4(st.pi).c_str(), st.frequency, st.ltn(), st.sid(), st.afi() ? 1 : 0, provider,
                      fresh[k] ? 1 : 0);
        PrintLine(line);
    }
    for (const nav::TmcServiceRec& sv : s.services) {
        std::string af, on;
        for (const nav::AfEntry& e : sv.afs) af += (af.empty() ? "" : ",") + std::to_string(e.frequency);
        for (const nav::OtherNetworkEntry& e : sv.others) on += (on.empty() ? "" : ",") + Hex4(e.pi);
        char line[120];
        std::snprintf(line, sizeof line, "service cc=%u ltn=%u sid=%u accepted=%u af=", sv.country, sv.ltn, sv.sid,
                      sv.accepted);
        PrintLine(line + (af.empty() ? "-" : af) + " on=" + (on.empty() ? "-" : on));
    }
    char line[120];
    std::snprintf(line, sizeof line, "groups=%u tmc_groups=%u handed=%d", groups, tmcGroups, handed);
    PrintLine(line);
}

// What the decoder holds at now, copied while it is alive.
struct DecoderResult {
    nav::RdsStatus status;
    std::vector<bool> fresh;
    uint32_t groups = 0;
    uint32_t tmcGroups = 0;
};

DecoderResult CopyResult(const nav::RDSMgr& decoder, uint32_t now) {
    DecoderResult out;
    decoder.CopyStatus(&out.status);
    for (const nav::RdsStationRec& st : out.status.stations) out.fresh.push_back(decoder.IsReceptionCurrent(now, st));
    out.groups = decoder.groupsSeen();
    out.tmcGroups = decoder.tmcGroupsSeen();
    return out;
}

void FinishWithTables(const DecoderResult& d, Replay& r, ReplayTmcMgr& mgr) {
    PrintTables(d.status, d.fresh, d.groups, d.tmcGroups, mgr.handed.load());
    r.stored = mgr.stored.load();
    r.refused = mgr.refused.load();
    std::lock_guard lk(gPrintMutex);
    PrintSummary(r);
}

bool PlatformOf(const std::string& driver, int* platform, nav::tunersim::SimKind* kind) {
    static const struct {
        const char* name;
        int platform;
    } kDrivers[] = {{"serial", 6}, {"module", -4}, {"port", 1}, {"port-cmd", -5}, {"words", 2}};
    for (const auto& d : kDrivers) {
        if (driver == d.name) {
            *platform = d.platform;
            return nav::tunersim::ParseSimKind(driver, kind);
        }
    }
    return false;
}

// Band and events files: 1 when they cannot be read, else 2.
int LoadErrorCode(const std::string& error) { return error.find("cannot read") != std::string::npos ? 1 : 2; }

}  // namespace

int RunGroups(const TunerArgs& a, Replay& r, Card& card, const std::string& text) {
    std::vector<nav::tunersim::GroupLine> lines;
    std::string error;
    if (!nav::tunersim::ParseGroupLines(text, &lines, &error)) {
        std::fprintf(stderr, "rdsreplay: %s:%s\n", a.groups.c_str(), error.c_str());
        return 2;
    }
    const std::vector<uint8_t> pairs = card.mgr.GetServicePairs();
    ReplayDecoder decoder;
    decoder.BindTmcManager(&card.mgr, static_cast<int>(pairs.size() / 2), pairs.data());
    uint32_t now = 0;
    for (const nav::tunersim::GroupLine& l : lines) {
        SetReplayClockMs(static_cast<int64_t>(l.time * 1000));
        now = static_cast<uint32_t>(l.time);
        if (l.tune) {
            decoder.OnTuned(now, l.frequency);
        } else {
            const nav::tunersim::RdsGroup& g = l.group;
            decoder.OnRdsGroup(now, g.block[0], g.block[1], g.block[2], g.block[3], g.error[0], g.error[1], g.error[2],
                               g.error[3]);
        }
    }
    FinishWithTables(CopyResult(decoder, now), r, card.mgr);
    return 0;
}

int RunBand(const TunerArgs& a, Replay& r, Card& card) {
    int platform = 0;
    nav::tunersim::SimKind kind;
    if (!PlatformOf(a.driver, &platform, &kind)) {
        std::fprintf(stderr, "rdsreplay: unknown driver %s\n", a.driver.c_str());
        return 2;
    }
    nav::tunersim::Band band;
    std::string error;
    if (!nav::tunersim::Band::Load(a.band, &band, &error)) {
        std::fprintf(stderr, "rdsreplay: %s: %s\n", a.band.c_str(), error.c_str());
        return LoadErrorCode(error);
    }
    // The word tuner's queues are named after the device root: a root of
    // the run's own keeps them apart from other runs on the machine.
    char rootPattern[] = "/tmp/rdsreplay_XXXXXX";
    const char* root = mkdtemp(rootPattern);
    if (root == nullptr || !nav::platform::DeviceFs::SetRoot(root)) {
        std::fprintf(stderr, "rdsreplay: cannot make a device root\n");
        return 1;
    }
    struct RootRemover {
        std::string dir;
        ~RootRemover() {
            nav::platform::DeviceFs::ClearRoot();
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } rootRemover{root};
    const int64_t start = a.haveStart ? a.start : kDefaultStart;
    nav::tunersim::SimOptions options;
    options.paced = true;
    // Held at the start, the driver's threads wait for the switch-on and a
    // manual tune, so every run repeats. The word tuner's manual tune must
    // first see its opening seek stopped, which its reader confirms: that
    // one run is not held, and may differ in its timing.
    options.holdAtStart = !(a.manual >= 0 && kind == nav::tunersim::SimKind::kWords);
    options.startUnix = start;
    options.commandLog = [](const std::string& command) { PrintRunLine("cmd " + command); };
    std::unique_ptr<nav::tunersim::TunerSim> sim =
        nav::tunersim::TunerSim::Start(kind, std::move(band), std::move(options), &error);
    if (!sim) {
        std::fprintf(stderr, "rdsreplay: simulated tuner: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> pairs = card.mgr.GetServicePairs();
    auto observer = [start](int state, uint16_t frequency, uint32_t now) {
        char line[96];
        std::snprintf(line, sizeof line, "state=%s freq=%u t=%lld", nav::RdsTuningStateName(state), frequency,
                      static_cast<long long>(int64_t{now} - start));
        PrintRunLine(line);
    };
    nav::RDSMgr* driver =
        nav::CreateRDSMgr(platform, &card.mgr, static_cast<int>(pairs.size() / 2), pairs.data(), {}, observer);
    if (driver == nullptr) {
        sim.reset();
        PrintLine("driver=none");
        std::fflush(stdout);
        return 1;
    }
    if (a.manual >= 0) {
        driver->SetActive(false);
        driver->SetFrequency(a.manual);
    } else {
        driver->SetActive(true);
    }
    // The driver is held still at the end while the tool reads and prints
    // what it holds; the time it takes to stop after that is no part of
    // the run.
    if (!sim->RunUntil((start + a.seconds) * 1000, kRunRealLimitMs)) {
        std::fprintf(stderr, "rdsreplay: the driver did not come to rest (clock at %+.1f s)\n",
                     static_cast<double>(sim->NowMs() - start * 1000) / 1000);
    }
    {
        std::lock_guard lk(gPrintMutex);
        gRunOver = true;
    }
    FinishWithTables(CopyResult(*driver, static_cast<uint32_t>(sim->NowMs() / 1000)), r, card.mgr);
    sim->Resume();
    delete driver;
    sim.reset();
    return 0;
}

int RunLibrary(const TunerArgs& a, Replay& r, Card& card) {
    std::string text, error;
    if (!ReadWholeFile(a.library, &text)) {
        std::fprintf(stderr, "rdsreplay: %s: cannot open\n", a.library.c_str());
        return 1;
    }
    nav::tunersim::SimOptions options;
    options.paced = true;
    options.startUnix = a.haveStart ? a.start : kDefaultStart;
    if (!nav::tunersim::ParseModuleScript(text, &options.module, &error)) {
        std::fprintf(stderr, "rdsreplay: %s:%s\n", a.library.c_str(), error.c_str());
        return 2;
    }
    std::unique_ptr<nav::tunersim::TunerSim> sim =
        nav::tunersim::TunerSim::Start(nav::tunersim::SimKind::kLibrary, nav::tunersim::Band{}, std::move(options),
                                       &error);
    if (!sim) {
        std::fprintf(stderr, "rdsreplay: simulated module: %s\n", error.c_str());
        return 1;
    }
    // The window messages the module posts, handled here as the main
    // window would.
    struct Message {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    std::mutex queueMutex;
    std::deque<Message> queue;
    nav::TmcMgr* const previous = nav::pgTmcMgr;
    nav::pgTmcMgr = &card.mgr;
    nav::OpenGpsTmc([&](uint32_t message, uint64_t wParam, int64_t lParam) {
        std::lock_guard lk(queueMutex);
        queue.push_back({message, wParam, lParam});
    });
    // A paced module posts everything while it starts.
    nav::WaitGpsTmcOpen();
    for (;;) {
        Message m;
        {
            std::lock_guard lk(queueMutex);
            if (queue.empty()) break;
            m = queue.front();
            queue.pop_front();
        }
        intptr_t result = 0;
        nav::HandleGpsTmcMessage(m.message, m.wParam, m.lParam, &result);
    }
    nav::CloseGpsTmc();
    std::string ltns;
    for (uint16_t v : sim->definedLtns()) ltns += (ltns.empty() ? "" : ",") + Hex4(v);
    sim.reset();
    nav::pgTmcMgr = previous;
    PrintLine("ltns=" + (ltns.empty() ? std::string("-") : ltns));
    r.stored = card.mgr.stored.load();
    r.refused = card.mgr.refused.load();
    PrintSummary(r);
    return 0;
}

int RunEncode(int argc, char** argv) {
    std::string script, out;
    int cycles = 1;
    int64_t start = kDefaultStart;
    nav::tunersim::EncodeFaults faults;
    auto usage = [] {
        std::fputs(
            "usage: rdsreplay --encode SCRIPT [--cycles N] [--start UNIX] [--errors P] [--version-b P] [--lost P]\n"
            "                 [--seed S] [-o OUT]\n",
            stderr);
        return 2;
    };
    for (int k = 2; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if (k == 2 && a.rfind("-", 0) != 0) {
            script = a;
        } else if (a == "--cycles" && more) {
            if (!ParseField(argv[++k], 100000, &cycles) || cycles < 1) return usage();
        } else if (a == "--start" && more) {
            if (!ParseField(argv[++k], 0xFFFFFFFEu, &start)) return usage();
        } else if (a == "--errors" && more) {
            if (!ParseField(argv[++k], 100, &faults.errorPercent)) return usage();
        } else if (a == "--version-b" && more) {
            if (!ParseField(argv[++k], 100, &faults.versionBPercent)) return usage();
        } else if (a == "--lost" && more) {
            if (!ParseField(argv[++k], 100, &faults.lostPercent)) return usage();
        } else if (a == "--seed" && more) {
            if (!ParseField(argv[++k], 0xFFFFFFFFu, &faults.seed)) return usage();
        } else if (a == "-o" && more) {
            out = argv[++k];
        } else {
            return usage();
        }
    }
    if (script.empty()) return usage();
    std::string text, error;
    if (!ReadWholeFile(script, &text)) {
        std::fprintf(stderr, "rdsreplay: %s: cannot open\n", script.c_str());
        return 1;
    }
    std::vector<nav::tunersim::GroupLine> lines;
    if (!nav::tunersim::EncodeRdsScript(text, cycles, static_cast<double>(start), faults, &lines, &error)) {
        std::fprintf(stderr, "rdsreplay: %s:%s\n", script.c_str(), error.c_str());
        return 2;
    }
    std::string body;
    for (const nav::tunersim::GroupLine& l : lines) {
        if (l.tune) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "tune %.1f %u\n", l.time, l.frequency);
            body += buf;
        } else {
            body += nav::tunersim::FormatGroupLine(l.time, l.group) + "\n";
        }
    }
    if (out.empty()) {
        std::fwrite(body.data(), 1, body.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << body;
    file.close();
    if (!file) {
        std::fprintf(stderr, "rdsreplay: %s: cannot write\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace rdsreplay
