// The tuner factory: which driver and device each platform code gets, a
// device that does not open giving no driver, the port tuner's two modes,
// the module-link platforms starting the link, and each driver kind opened
// on the simulated tuner.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/platform/gps_tmc_library.h"
#include "nav/platform/serial_port.h"
#include "nav/traffic/gps_tmc_link.h"
#include "nav/traffic/rds_com_tuner.h"
#include "nav/traffic/rds_port_tuner.h"
#include "nav/traffic/sirf_tmc_tuner.h"
#include "nav/traffic/tea599x_tuner.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/test/temp_dir.h"
#include "nav/tunersim/tuner_sim.h"

namespace {

using nav::CreateRDSMgr;
using nav::RDSMgr;
using nav::TunerDriverKind;

struct ChoiceCase {
    int platform;
    TunerDriverKind kind;
    const char* device;
    uint32_t baud;
};

const ChoiceCase kChoices[] = {
    {1, TunerDriverKind::kPortRegisters, "RDS1:", 0},
    {5, TunerDriverKind::kPortRegisters, "RDS1:", 0},
    {10, TunerDriverKind::kPortRegisters, "RDS1:", 0},
    {13, TunerDriverKind::kPortRegisters, "RDS1:", 0},
    {2, TunerDriverKind::kWords, "FMT1:", 0},
    {6, TunerDriverKind::kSerial, "COM4:", 38400},
    {7, TunerDriverKind::kSerial, "COM4:", 38400},
    {9, TunerDriverKind::kModuleLink, "", 0},
    {11, TunerDriverKind::kModuleLink, "", 0},
    {12, TunerDriverKind::kModuleLink, "", 0},
    {-5, TunerDriverKind::kPortCommands, "COM8:", 0},
    {-4, TunerDriverKind::kGpsModule, "COM9:", 38400},
    // Platforms without a tuner.
    {0, TunerDriverKind::kNone, "", 0},
    {3, TunerDriverKind::kNone, "", 0},
    {4, TunerDriverKind::kNone, "", 0},
    {8, TunerDriverKind::kNone, "", 0},
    {14, TunerDriverKind::kNone, "", 0},
    {-1, TunerDriverKind::kNone, "", 0},
    {-2, TunerDriverKind::kNone, "", 0},
    {-3, TunerDriverKind::kNone, "", 0},
    {-6, TunerDriverKind::kNone, "", 0},
    {-7, TunerDriverKind::kNone, "", 0},
};

TEST(TunerFactory, EveryPlatformCodeGetsItsDriverAndDevice) {
    for (const ChoiceCase& c : kChoices) {
        SCOPED_TRACE("platform " + std::to_string(c.platform));
        const nav::TunerChoice choice = nav::ChooseTunerDriver(c.platform);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_STREQ(choice.device, c.device);
        EXPECT_EQ(choice.baudRate, c.baud);
    }
}

// With no device behind any name, every driver fails to open: no driver
// comes back (and the sanitizer sees the failed one deleted). The port
// tuner's two modes are chosen before it opens.
TEST(TunerFactory, DeviceThatDoesNotOpenGivesNoDriver) {
    nav::platform::ClearSerialPortMappings();
    const uint8_t pairs[] = {12, 10};
    for (const ChoiceCase& c : kChoices) {
        if (c.kind == TunerDriverKind::kModuleLink) continue;
        SCOPED_TRACE("platform " + std::to_string(c.platform));
        EXPECT_EQ(CreateRDSMgr(c.platform, nullptr, 1, pairs), nullptr);
        if (c.kind == TunerDriverKind::kPortCommands) {
            EXPECT_FALSE(nav::RDSPortTuner::RegisterAccess());
            EXPECT_TRUE(nav::RDSPortTuner::ByteRecords());
        }
        if (c.kind == TunerDriverKind::kPortRegisters) {
            EXPECT_TRUE(nav::RDSPortTuner::RegisterAccess());
            EXPECT_FALSE(nav::RDSPortTuner::ByteRecords());
        }
    }
}

// A library that starts at once and remembers how.
class StartingLibrary final : public nav::platform::GpsTmcLibrary {
public:
    int InitV4(WindowSink window, int port, int baudRate, int bufferSize) override {
        ++inits;
        args = {port, baudRate, bufferSize};
        if (window) window(1, 2, 3);
        return 0;
    }
    void DefineValidLtns(const uint16_t*, int) override {}
    int ReadTmcData(int64_t, uint8_t*, uint64_t) override { return 0; }
    int GetTunerFrequency(int*) override { return 0; }
    int GetRdsHealth() override { return 0; }
    int GetRdsStation(uint16_t*, char16_t*) override { return 0; }
    void Uninit() override {}

    int inits = 0;
    std::vector<int> args;
};

TEST(TunerFactory, ModuleLinkPlatformsStartTheLinkAndAnswerNull) {
    for (const int platform : {9, 11, 12}) {
        SCOPED_TRACE("platform " + std::to_string(platform));
        StartingLibrary library;
        nav::platform::SetGpsTmcLibrary(&library);
        std::vector<uint32_t> posted;
        std::mutex m;
        RDSMgr* driver = CreateRDSMgr(platform, nullptr, 0, nullptr, [&](uint32_t msg, uint64_t, int64_t) {
            std::lock_guard lk(m);
            posted.push_back(msg);
        });
        EXPECT_EQ(driver, nullptr);
        EXPECT_EQ(nav::WaitGpsTmcOpen(), 1);
        nav::CloseGpsTmc();
        nav::platform::SetGpsTmcLibrary(nullptr);
        EXPECT_EQ(library.inits, 1);
        EXPECT_EQ(library.args, (std::vector<int>{6, 38400, 7936}));
        // The library reports to the window the factory was given.
        EXPECT_EQ(posted, std::vector<uint32_t>{1});
    }
}

// Each kind of driver opens on its simulated device and reports its first
// tuning state through the observer given before it opened.
struct OpenCase {
    int platform;
    nav::tunersim::SimKind sim;
    const char* name;
};

template <typename T>
bool IsA(RDSMgr* driver) {
    return dynamic_cast<T*>(driver) != nullptr;
}

TEST(TunerFactory, EachDriverKindOpensOnItsSimulatedDevice) {
    const OpenCase cases[] = {
        {6, nav::tunersim::SimKind::kSerial, "serial"},
        {-4, nav::tunersim::SimKind::kSirf, "module"},
        {1, nav::tunersim::SimKind::kPort, "port"},
        {-5, nav::tunersim::SimKind::kPortCmd, "port-cmd"},
        {2, nav::tunersim::SimKind::kWords, "words"},
    };
    // Queue names carry the device root: a root of our own keeps the word
    // tuner's queues apart from those of tests running beside this one.
    nav::test::TempDir root;
    ASSERT_TRUE(nav::platform::DeviceFs::SetRoot(root.path()));
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        nav::tunersim::Band band;
        band.stations.push_back({1000, 12, {}});
        std::string error;
        auto sim = nav::tunersim::TunerSim::Start(c.sim, band, {}, &error);
        ASSERT_NE(sim, nullptr) << error;
        std::mutex m;
        std::condition_variable told;
        int reports = 0;
        const uint8_t pairs[] = {12, 10};
        RDSMgr* driver = CreateRDSMgr(c.platform, nullptr, 1, pairs, {}, [&](int, uint16_t, uint32_t) {
            {
                std::lock_guard lk(m);
                ++reports;
            }
            told.notify_all();
        });
        ASSERT_NE(driver, nullptr);
        switch (nav::ChooseTunerDriver(c.platform).kind) {
            case TunerDriverKind::kSerial: EXPECT_TRUE(IsA<nav::RDSComTuner>(driver)); break;
            case TunerDriverKind::kGpsModule: EXPECT_TRUE(IsA<nav::SirfTmcTuner>(driver)); break;
            case TunerDriverKind::kWords: EXPECT_TRUE(IsA<nav::TEA599XTuner>(driver)); break;
            case TunerDriverKind::kPortRegisters:
            case TunerDriverKind::kPortCommands: EXPECT_TRUE(IsA<nav::RDSPortTuner>(driver)); break;
            default: ADD_FAILURE() << "no driver kind";
        }
        {
            // The paced tuner runs as fast as the machine allows; the
            // guard only ends a hung run.
            std::unique_lock lk(m);
            EXPECT_TRUE(told.wait_for(lk, std::chrono::minutes(2), [&] { return reports > 0; }));
        }
        delete driver;
        sim.reset();
    }
    nav::platform::DeviceFs::ClearRoot();
}

}  // namespace
