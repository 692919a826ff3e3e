/*
 * Lays out data cards in a temporary directory that serves as the device's root, then checks how
 * start-up picks the data folder, fills the paths in gAppRecord and prepares the save files. The
 * order matters: the root and the device are set first, FindDataFolder then fills the paths, and
 * EnsureAllSaveFiles works from the record they are in. SetDevice begins with a reset, so a search
 * has to be repeated after it. The remaining tests cover the host configuration, read from a file
 * and from command-line arguments.
 */
#include "nav/shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "nav/cardbuilder/card_layout.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

namespace fs = std::filesystem;
using platform::DeviceFs;

// Gives each test its own device root and starts it as platform 1 at 800x480; tests that need
// another device call SetDevice themselves.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeviceFs::SetRoot(root_.path()));
        SetDevice(1, 800, 480);
    }
    // Runs before root_ is destroyed, so DeviceFs lets go of the directory while it is still
    // there.
    void TearDown() override {
        DeviceFs::ClearRoot();
        gAppRecord.Reset();
        gPlatformCode = 0;
    }

    // The screen size must be in the record before the profile is loaded, as the profile depends
    // on it.
    void SetDevice(int32_t code, int width, int height) {
        gAppRecord.Reset();
        gPlatformCode = code;
        gAppRecord.screenWidth = width;
        gAppRecord.screenHeight = height;
        LoadPlatformProfile();
    }

    // A failed ASSERT leaves only this helper; the calling test goes on and is marked as failed.
    void MakeCard(const std::string& name) {
        std::string error;
        ASSERT_TRUE(cardbuilder::LayoutCard(root_ / name, {}, &error)) << error;
    }

    // Turns a device path into the host's path. An empty result means the path did not resolve,
    // which is what the callers test for.
    fs::path Host(const std::string& devicePath) {
        auto r = DeviceFs::Resolve(devicePath);
        return r.ok() ? r.host : fs::path();
    }

    test::TempDir root_;
};

TEST_F(StartupTest, FirstQualifyingRootInNameOrderWins) {
    // Created in reverse order so that the host's own order is unlikely to
    // match the defined one.
    MakeCard("Storage Card 2");
    MakeCard("Storage Card 1");
    fs::create_directories(root_ / "0 empty" / "tavrin" / "app");  // does not qualify
    // This file and the folder above both sort ahead of the cards, so the search has to pass over
    // them and go on.
    root_.WriteFile("000 a file", "x");

    // The folders of code 0 keep the save files on the card, as the paths below show. Those of
    // code 1, the device set up here, would move them to \Temp.
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(0)));
    const DataPaths& p = gAppRecord.paths;
    EXPECT_EQ(p.voiceArc, "\\Storage Card 1\\tavrin\\app\\voice.arc");
    EXPECT_EQ(p.mapZfs, "\\Storage Card 1\\tavrin\\db\\navimap.zfs");
    EXPECT_EQ(p.saveExt, "\\Storage Card 1\\tavrin\\save\\ext");
    EXPECT_EQ(p.pos, "\\Storage Card 1\\tavrin\\save\\pos");
    EXPECT_EQ(p.backupPos, "\\Storage Card 1\\tavrin\\save\\bpos");
    EXPECT_FALSE(Host(p.voiceArc).empty());
}

TEST_F(StartupTest, NoRootQualifies) {
    fs::create_directories(root_ / "Storage Card" / "tavrin" / "app");
    // One of the needed files alone is not enough, and after the failed search the paths stay
    // empty.
    root_.WriteFile("Storage Card/tavrin/app/voice.arc", "");
    EXPECT_FALSE(FindDataFolder(GetStorageFolders(1)));
    EXPECT_TRUE(gAppRecord.paths.voiceArc.empty());
}

TEST_F(StartupTest, BitmapArchivesCountOnlyOn800x480) {
    MakeCard("Card");
    struct Row {
        const char* remove;
        int w, h;
        bool qualifies;
    };
    // Both bitmap archives are needed at 800x480, and the smaller sizes here do without the one
    // removed. The string and voice archives and the map are needed at 480x272 too.
    const Row rows[] = {
        {nullptr, 800, 480, true},
        {"Card/tavrin/app/bitmap.800.arc", 800, 480, false},
        {"Card/tavrin/app/bitmap.800.arc", 480, 272, true},
        {"Card/tavrin/app/bitmap.arc", 800, 480, false},
        {"Card/tavrin/app/bitmap.arc", 320, 240, true},
        {"Card/tavrin/app/string.arc", 480, 272, false},
        {"Card/tavrin/db/navimap.zfs", 480, 272, false},
        {"Card/tavrin/app/voice.arc", 480, 272, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.remove ? r.remove : "-") + " " + std::to_string(r.w));
        MakeCard("Card");  // restores what the last row removed
        if (r.remove) fs::remove(root_ / r.remove);
        // The size has to be set before the check, which takes it from the record and not from an
        // argument.
        SetDevice(1, r.w, r.h);
        // Takes the bare name of the root, without the leading backslash that device paths have.
        EXPECT_EQ(IsDataFolder("Card"), r.qualifies);
    }
    // A directory where a file is expected does not count.
    MakeCard("Card");
    fs::remove(root_ / "Card/tavrin/db/navimap.zfs");
    // The name exists again but as a folder, so a plain test for existence would wrongly accept
    // the card.
    fs::create_directory(root_ / "Card/tavrin/db/navimap.zfs");
    EXPECT_FALSE(IsDataFolder("Card"));
}

TEST_F(StartupTest, ScreenSizeSelectsBitmapAndJunctionPaths) {
    MakeCard("SD");
    SetDevice(6, 480, 272);
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(6)));
    // Refers to the global record, so after the second search the same p shows the paths for
    // 800x480.
    const DataPaths& p = gAppRecord.paths;
    EXPECT_EQ(p.bitmapArc, "\\SD\\tavrin\\app\\bitmap.arc");
    EXPECT_EQ(p.bitmapInf, "\\SD\\tavrin\\app\\bitmap.inf");
    EXPECT_EQ(p.junctionFolder, "\\SD\\tavrin\\app\\junction");
    EXPECT_EQ(p.logo, "\\SD\\logo.jpg");
    // On platform 6 these come from its fixed storage folder and not from the card that was found:
    // \ResidentFlash2\APP plus the file's name.
    EXPECT_EQ(p.saveExt, "\\ResidentFlash2\\APP\\ext");
    EXPECT_EQ(p.pos, "\\ResidentFlash2\\APP\\pos");

    // Same card, other size: bitmap.arc becomes bitmap.800.arc, junction becomes junction800 and
    // logo.jpg becomes logo.800.jpg.
    SetDevice(6, 800, 480);
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(6)));
    EXPECT_EQ(p.bitmapArc, "\\SD\\tavrin\\app\\bitmap.800.arc");
    EXPECT_EQ(p.bitmapInf, "\\SD\\tavrin\\app\\bitmap.800.inf");
    EXPECT_EQ(p.junctionFolder, "\\SD\\tavrin\\app\\junction800");
    EXPECT_EQ(p.logo, "\\SD\\logo.800.jpg");
}

TEST_F(StartupTest, PlacementRuleOfPlatformMinus5) {
    MakeCard("SDMMC");
    struct Row {
        int32_t code;
        const char* warnDb;
        const char* golfInf;
        const char* upi;
        const char* update;
        const char* logo;
        const char* program;
        const char* systemInf;
    };
    // Code -5 keeps under tavrin\db what codes 3 and 1 keep at the card's root. The program and
    // system.inf follow another split: -5 and 3 have them directly in tavrin, while 1 has them in
    // app and db. The two choices must not be merged into one condition.
    const Row rows[] = {
        {-5, "\\SDMMC\\tavrin\\db\\warn.db", "\\SDMMC\\tavrin\\db\\golf.inf",
         "\\SDMMC\\tavrin\\db\\upidb", "\\SDMMC\\tavrin\\db\\update",
         "\\SDMMC\\tavrin\\db\\logo\\logo.800.jpg", "\\SDMMC\\tavrin\\tavrin.exe",
         "\\SDMMC\\tavrin\\system.inf"},
        {3, "\\SDMMC\\warn.db", "\\SDMMC\\golf.inf", "\\SDMMC\\upidb", "\\SDMMC\\update",
         "\\SDMMC\\logo.800.jpg", "\\SDMMC\\tavrin\\tavrin.exe", "\\SDMMC\\tavrin\\system.inf"},
        {1, "\\SDMMC\\warn.db", "\\SDMMC\\golf.inf", "\\SDMMC\\upidb", "\\SDMMC\\update",
         "\\SDMMC\\logo.800.jpg", "\\SDMMC\\tavrin\\app\\tavrin.exe",
         "\\SDMMC\\tavrin\\db\\system.inf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        SetDevice(r.code, 800, 480);
        ASSERT_TRUE(FindDataFolder(GetStorageFolders(r.code)));
        const DataPaths& p = gAppRecord.paths;
        EXPECT_EQ(p.warnDb, r.warnDb);
        EXPECT_EQ(p.golfInf, r.golfInf);
        EXPECT_EQ(p.upiFolder, r.upi);
        EXPECT_EQ(p.updateFolder, r.update);
        EXPECT_EQ(p.logo, r.logo);
        EXPECT_EQ(p.programFile, r.program);
        EXPECT_EQ(p.systemInf, r.systemInf);
        // Always at the card's root.
        EXPECT_EQ(p.itisXml, "\\SDMMC\\itis.xml.gz");
        EXPECT_EQ(p.musicFolder, "\\SDMMC\\music");
        // The matcher's tuning: one place on every platform.
        EXPECT_EQ(p.matchConfig, "\\SDMMC\\tavrin\\pconfig.ini");
        // On this code the position files go to the flash disk, while the save files stay on the
        // card.
        if (r.code == -5) {
            EXPECT_EQ(p.pos, "\\My Flash Disk\\pos");
            EXPECT_EQ(p.saveExt, "\\SDMMC\\tavrin\\save\\ext");
        }
    }
}

TEST_F(StartupTest, EveryPathSlotIsFilled) {
    MakeCard("SD");
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(1)));
    for (int slot = kFirstPathSlot; slot <= kLastPathSlot; ++slot) {
        // The slot's pointer is used without a null check; AppRecordTest is where every slot in
        // the range is shown to have a field.
        EXPECT_FALSE(gAppRecord.PathBySlot(slot)->empty()) << slot;
    }
}

TEST_F(StartupTest, NonAsciiRootNamesSurviveWhole) {
    // Holds a two-byte and a three-byte UTF-8 sequence, so a conversion that cuts or changes
    // either one gives a path that no longer leads to the card.
    const std::string name = "Speicherkarte \xC3\xA4\xE2\x82\xAC";  // "ä€"
    MakeCard(name);
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(1)));
    EXPECT_EQ(gAppRecord.paths.mapZfs, "\\" + name + "\\tavrin\\db\\navimap.zfs");
    EXPECT_FALSE(Host(gAppRecord.paths.mapZfs).empty());
}

TEST_F(StartupTest, SaveFolderCreatedOnlyOnPlatforms3And8) {
    MakeCard("SD");
    for (int32_t code : {1, 3, 8}) {
        SCOPED_TRACE(code);
        // The folder may be there from the card's layout or from the code before, so it is removed
        // to show who makes it.
        fs::remove_all(root_ / "SD/tavrin/save");
        SetDevice(code, 480, 272);
        // The check has a side effect: on codes 3 and 8 it creates the save folder while it looks
        // at the card.
        ASSERT_TRUE(IsDataFolder("SD"));
        EXPECT_EQ(fs::is_directory(root_ / "SD/tavrin/save"), code != 1);
    }
}

TEST_F(StartupTest, EnsureSaveFilesPadsShortFilesAndKeepsTheirBytes) {
    std::vector<uint8_t> head(100);
    // Bytes 0 to 99 all differ, so moved or overwritten content would show in the comparison
    // below.
    for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<uint8_t>(i);
    root_.WriteFile("save/ext", head);
    ASSERT_TRUE(EnsureSaveFiles("\\save\\ext", kSaveFileBytes));
    std::vector<uint8_t> bytes = test::ReadFileBytes(root_ / "save/ext");
    // Must stop the test on a wrong size, because the padding check starts at begin() + 100 and
    // needs at least that many bytes.
    ASSERT_EQ(bytes.size(), kSaveFileBytes);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + 100, bytes.end(), [](uint8_t b) { return b == 0xFF; }));

    // A missing file is created full of 0xFF.
    ASSERT_TRUE(EnsureSaveFiles("\\save\\pos", kPositionFileBytes));
    bytes = test::ReadFileBytes(root_ / "save/pos");
    ASSERT_EQ(bytes.size(), kPositionFileBytes);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; }));

    // No folder to put it in: reported, nothing made.
    EXPECT_FALSE(EnsureSaveFiles("\\nowhere\\ext", kSaveFileBytes));
}

TEST_F(StartupTest, EnsureSaveFilesLeavesExactAndLongerFilesAlone) {
    std::vector<uint8_t> exact(kSaveFileBytes, 0x11);
    // Five bytes too long on purpose: the size is a minimum, so the file must not be cut down to
    // it.
    std::vector<uint8_t> longer(kSaveFileBytes + 5, 0x22);
    const fs::path e = root_.WriteFile("save/bext", exact);
    const fs::path l = root_.WriteFile("save/ext", longer);
    // Read-only files: opening them for writing would fail (unless we are
    // root), so a success here also shows they were not opened.
    const auto before = fs::last_write_time(e);
    chmod(e.c_str(), 0444);
    EXPECT_TRUE(EnsureSaveFiles("\\save\\bext", kSaveFileBytes));
    EXPECT_TRUE(EnsureSaveFiles("\\save\\ext", kSaveFileBytes));
    chmod(e.c_str(), 0644);
    EXPECT_EQ(test::ReadFileBytes(e), exact);
    // Root may write in spite of the file mode, so for such a run the unchanged time is what shows
    // that the file was left alone.
    EXPECT_EQ(fs::last_write_time(e), before);
    EXPECT_EQ(test::ReadFileBytes(l), longer);
}

TEST_F(StartupTest, EnsureAllSaveFilesMakesThePlatformFolders) {
    MakeCard("SD");
    SetDevice(6, 800, 480);
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(6)));
    EnsureAllSaveFiles();
    // The test never creates this folder, so EnsureAllSaveFiles has to make it, which
    // EnsureSaveFiles by itself does not do.
    EXPECT_EQ(fs::file_size(root_ / "ResidentFlash2/APP/ext"), kSaveFileBytes);
    EXPECT_EQ(fs::file_size(root_ / "ResidentFlash2/APP/bext"), kSaveFileBytes);
    EXPECT_EQ(fs::file_size(root_ / "ResidentFlash2/APP/pos"), kPositionFileBytes);
    EXPECT_EQ(fs::file_size(root_ / "ResidentFlash2/APP/bpos"), kPositionFileBytes);

    // The flash store of platform 2 keeps no position files.
    SetDevice(2, 800, 480);
    ASSERT_TRUE(FindDataFolder(GetStorageFolders(2)));
    EnsureAllSaveFiles();
    EXPECT_EQ(fs::file_size(root_ / "Device Storage/ext"), kSaveFileBytes);
    // Platform 2 really has this name as its position folder, so it would appear on the device if
    // the position files were prepared there as well.
    EXPECT_FALSE(fs::exists(root_ / "Save Folder is unused."));
}

TEST(HostConfigTest, ParsesFileAndCommandLine) {
    platform::HostConfig c;
    std::string error;
    // The text mixes a comment, an empty line, a CRLF ending and blanks around the equals sign. In
    // the message list the blanks are trimmed and the empty item after the last comma is dropped,
    // leaving two names.
    ASSERT_TRUE(platform::ParseHostConfig(
        "# device\n"
        "platform_type = PocketPC\r\n"
        "oem_info=TAVRIN-EMULATOR\n"
        "\n"
        "screen=480x272\n"
        "host_messages=A_MSG, B_MSG ,\n"
        "font_folder = /opt/fonts/dejavu\n",
        c, &error))
        << error;
    EXPECT_EQ(c.platformType, "PocketPC");
    EXPECT_EQ(c.oemInfo, "TAVRIN-EMULATOR");
    EXPECT_EQ(c.screenWidth, 480);
    EXPECT_EQ(c.screenHeight, 272);
    EXPECT_EQ(c.hostMessages, (std::vector<std::string>{"A_MSG", "B_MSG"}));
    EXPECT_EQ(c.fontFolder, "/opt/fonts/dejavu");

    // Applied on top of the values parsed above, so only the named ones change. Words without
    // dashes and unknown options are passed over, while an unknown key in the file is an error. An
    // option with nothing after the equals sign does set an empty string.
    ASSERT_TRUE(platform::ApplyHostArgs({"--screen=320x240", "positional", "--oem_info=",
                                         "--other=1", "--font_folder=fonts"},
                                        c, &error));
    EXPECT_EQ(c.screenWidth, 320);
    EXPECT_EQ(c.fontFolder, "fonts");
    EXPECT_EQ(c.oemInfo, "");

    // A size that is not supported, an unknown key and a line without an equals sign. Each is
    // refused with a message that gives the line's number.
    const char* bad[] = {"screen=800x600\n", "colour=blue\n", "platform_type\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        platform::HostConfig d;
        EXPECT_FALSE(platform::ParseHostConfig(text, d, &error));
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
    EXPECT_FALSE(platform::ApplyHostArgs({"--screen=1x1"}, c, &error));

    // The short small screen some devices have: the small layout with its
    // own height.
    ASSERT_TRUE(platform::ApplyHostArgs({"--screen=320x234"}, c, &error)) << error;
    EXPECT_EQ(c.screenWidth, 320);
    EXPECT_EQ(c.screenHeight, 234);
}

TEST(HostConfigTest, DefaultsDescribeASupportedTruckDeviceWithTmcAndClientQueues) {
    platform::HostConfig c;
    gAppRecord.Reset();
    // The defaults go straight into detection without SetHostConfig, so they must fit the tables
    // in the program: a default string that matches no row would give code 0 and fail below.
    gPlatformCode = DetectPlatformCode(c.platformType, c.oemInfo);
    gAppRecord.screenWidth = c.screenWidth;
    gAppRecord.screenHeight = c.screenHeight;
    LoadPlatformProfile();
    EXPECT_NE(gPlatformCode, 0);
    EXPECT_EQ(gAppRecord.features.tmc, 1);
    EXPECT_EQ(gAppRecord.features.truck, 1);
    EXPECT_EQ(gAppRecord.features.clientQueues, 1);
    gAppRecord.Reset();
    gPlatformCode = 0;
}

TEST_F(StartupTest, LoadHostConfigReadsTheDeviceRootFile) {
    root_.WriteFile("host.ini", "oem_info=TAVRIN-NAV-P9\nscreen=320x240\n");
    std::string error;
    // The file is read first and the arguments are applied over it: the width goes from 320 to
    // 480, while the OEM string, not named in the arguments, stays as the file gave it.
    ASSERT_TRUE(platform::LoadHostConfig({"--screen=480x272"}, &error)) << error;
    platform::HostConfig c = platform::GetHostConfig();
    EXPECT_EQ(c.oemInfo, "TAVRIN-NAV-P9");
    EXPECT_EQ(c.screenWidth, 480);
    // A size that is not two numbers makes the whole load fail, and it is not replaced by a
    // default.
    root_.WriteFile("host.ini", "screen=wide\n");
    EXPECT_FALSE(platform::LoadHostConfig({}, &error));
    // TearDown does not touch the host config, so the test puts the default one back itself.
    platform::SetHostConfig(platform::HostConfig{});
}

}  // namespace
}  // namespace nav
