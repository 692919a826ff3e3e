// Device search and identification on disk images and on a /sys/block tree
// written in the test, the platform-kind table and the older systems'
// sector reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "card_image.h"
#include "nav/test/temp_dir.h"
#include "nav/cardbuilder/card_disk_writer.h"
#include "nav/updater/disk98.h"
#include "nav/updater/update_engine.h"

namespace nav::updater {
namespace {

namespace fs = std::filesystem;

using test::DevtImage;
using test::DevtPart;
using test::DevtWriteAt;
using test::DevtWriteImage;
using test::kDevtCardParts;
using test::kDevtMiB;

// Keeps the process-wide platform kind as the other tests expect it.
class DevtEngine : public ::testing::Test {
protected:
    // Both globals are saved before CheckOSVersion overwrites them. Version 6.1 gives kind 3 with
    // the NT flag set, so a test in this fixture starts as the NT family and must call
    // CheckOSVersion itself to act as an older system.
    void SetUp() override {
        savedKind_ = g_nOSKind;
        savedNt_ = g_bIsNT;
        ASSERT_EQ(CheckOSVersion(6, 1, {}), 1);
    }
    void TearDown() override {
        // The sector reader hangs on the process-wide pointer g_pDisk98, so one left behind by a
        // test that stopped halfway would still be there for the next test. It is dropped before
        // the saved kind comes back.
        DestroyDisk98Ctrl();
        g_nOSKind = savedKind_;
        g_bIsNT = savedNt_;
    }

    // The name may hold a subfolder, as in "dev/sda". The returned path is what a test puts into
    // the host's diskImages.
    std::string Image(const std::string& name, const DevtImage& img) { return DevtWriteImage(dir_ / name, img); }

    nav::test::TempDir dir_;
    int savedKind_ = 0;
    int savedNt_ = 0;
};

TEST(DevtVersion, AcceptsTheListedSystemsAndRefusesOthersWithTheirNumbers) {
    // kind is the value expected from GetOSKind and nt the one in g_bIsNT. Both are checked for
    // refused versions too, where they must be 0.
    struct Case {
        int major, minor, result, kind, nt;
        const char* shown;  // the numbers in the refusal; null when accepted
    };
    // The row order matters for the refusals: 6.2 comes right after 4.90, which leaves kind 2, so
    // the expected 0 shows that a refusal overwrites the kind and does not keep the last accepted
    // one. Versions 4.0 and 10.0 show that the major number alone does not decide.
    const Case cases[] = {
        {6, 1, 1, 3, 1, nullptr},
        {6, 0, 1, 3, 1, nullptr},
        {5, 2, 1, 3, 1, nullptr},
        {4, 10, 1, 1, 0, nullptr},
        {4, 90, 1, 2, 0, nullptr},
        {6, 2, 0, 0, 0, "[Major=6, Mimor=2]"},
        {4, 0, 0, 0, 0, "[Major=4, Mimor=0]"},
        {10, 0, 0, 0, 0, "[Major=10, Mimor=0]"},
    };
    // This test does not use the fixture, so it has to keep and restore the process-wide kind by
    // itself.
    const int savedKind = g_nOSKind, savedNt = g_bIsNT;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        std::vector<std::string> shown;
        EXPECT_EQ(CheckOSVersion(c.major, c.minor, [&](const std::string& t) { shown.push_back(t); }), c.result);
        EXPECT_EQ(GetOSKind(), c.kind);
        EXPECT_EQ(g_bIsNT, c.nt);
        if (c.shown) {
            ASSERT_EQ(shown.size(), 1u);
            // rfind with position 0 can only match at the start, which makes this a prefix test.
            // The numbers are looked for anywhere in the text below, so the list of systems
            // between them may change freely.
            EXPECT_EQ(shown[0].rfind("This Program running only follow versions.\nWindows 98\n", 0), 0u);
            EXPECT_NE(shown[0].find(std::string("This Windows Ver. ") + c.shown), std::string::npos) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
    g_nOSKind = savedKind;
    g_bIsNT = savedNt;
}

TEST_F(DevtEngine, SearchesImagesForTheCard) {
    DevtImage card;
    card.front = "FRONT001";
    card.rear = "REAR0001";

    // A one-sector disk whose fourth entry ends at sector 2: sector 1 reads
    // short, so the record can only come from the rear copy (sector 0).
    DevtImage oneSector;
    oneSector.size = 512;
    // All four entries are filled because a disk with an empty fourth entry is not taken for a
    // card. The last one ends at 1 + 1 = sector 2, and the rear copy lies two sectors before the
    // end, at sector 0.
    oneSector.parts = {DevtPart{0x0B, 1, 1}, DevtPart{0x0B, 1, 1}, DevtPart{0x0B, 1, 1}, DevtPart{0x0B, 1, 1}};
    oneSector.sector0 = "REARONLY";

    DevtImage three = card;
    // An entry is start and length behind a type byte, so all zeros makes it empty. The other
    // three entries stay as on a good card, which leaves the fourth as the reason for the refusal.
    three.parts[3] = {0, 0, 0};
    three.front = "THREE001";
    three.rear.clear();
    DevtImage extended = card;
    extended.parts[1].type = 0x05;
    DevtImage gpt = card;
    gpt.parts[0].type = 0xEE;
    DevtImage unsigned_ = card;
    // Only the boot signature differs from the good card; the table and both record copies are the
    // same, so a match here would mean the signature went unchecked.
    unsigned_.signature = false;

    DevtImage a = card, b = card;
    a.front = "SERIAL_A";
    b.front = "SERIAL_B";

    // The fourth entry ends at 5 GiB; the image is sparse.
    DevtImage big = card;
    // 2048 + 10483712 = 10485760 sectors, and 10485760 * 512 bytes is exactly 5 GiB, the size of
    // the file.
    big.parts[3] = {0x0B, 2048, 10483712};
    big.size = 5 * 1024 * kDevtMiB;
    big.front = "BIGCARD1";
    big.rear = "BIGREAR1";

    // The fourth entry ends 1024 bytes past 4 GiB. Summed in 32 bits the
    // end would wrap to sector 2 and "find" the rear copy in sector 0 of
    // this one-sector disk; its real rear copy lies beyond the disk.
    DevtImage wrapped = oneSector;
    // 1 + 8388609 = 8388610 sectors, while 4 GiB is 8388608 sectors. The sum must therefore be
    // kept in 64 bits once it is turned into bytes.
    wrapped.parts[3] = {0x0B, 1, 8388609};
    wrapped.sector0 = "WRAPPED1";

    DevtImage longSerial = card;
    // The serial starts at byte 24 of the record, so these 24 characters run through byte 47 and
    // put 'I' at byte 32. The text must then be cut after the eight characters in bytes 24 to 31.
    longSerial.front = "ABCDEFGHIJKLMNOPQRSTUVWX";

    // disk is the position in the image list, or -1 when nothing may be found. copy is 1 for the
    // front record and 2 for the rear one, and end is the end of the fourth entry in sectors.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, DevtImage>> images;  // empty DevtImage name: missing file
        int disk;
        const char* serial;
        int copy;
        uint64_t end;
    };
    // Refused and unopenable images still use up their number: with "three" at 0, the first good
    // card "a" is disk 1, and "b" after a missing file is disk 1 as well.
    const Case cases[] = {
        {"front copy, even when the rear differs", {{"card", card}}, 0, "FRONT001", 1, 16384},
        {"rear copy when the front is short", {{"one", oneSector}}, 0, "REARONLY", 2, 2},
        {"three entries", {{"three", three}}, -1, nullptr, 0, 0},
        {"extended entry", {{"ext", extended}}, -1, nullptr, 0, 0},
        {"GPT-protective entry", {{"gpt", gpt}}, -1, nullptr, 0, 0},
        {"no boot signature", {{"nosig", unsigned_}}, -1, nullptr, 0, 0},
        {"lower of two qualifying disks", {{"three", three}, {"a", a}, {"b", b}}, 1, "SERIAL_A", 1, 16384},
        {"a disk that cannot be opened is passed over", {{"", card}, {"b", b}}, 1, "SERIAL_B", 1, 16384},
        {"end past 4 GiB", {{"big", big}}, 0, "BIGCARD1", 1, 10485760},
        {"end past 4 GiB is not wrapped", {{"wrapped", wrapped}}, -1, nullptr, 0, 0},
        {"serial of 8 characters when byte 32 is not 0", {{"long", longSerial}}, 0, "ABCDEFGH", 1, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine is needed for each case, because one that has recorded a device does not
        // search again.
        CUpdateEngine engine;
        for (size_t i = 0; i < c.images.size(); ++i) {
            const auto& [name, img] = c.images[i];
            // The missing path is pushed like the others, so the images after it keep their place
            // in the list.
            engine.host().diskImages.push_back(name.empty() ? (dir_ / "missing.img").string()
                                                            : Image(name + ".img", img));
        }
        ::testing::internal::CaptureStderr();
        // Standard error is captured only around the search. The exact text is part of the
        // contract: one line when no card is found, nothing at all when one is.
        const int result = engine.FindDevice();
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.disk < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(engine.found, 0);
            EXPECT_EQ(engine.diskIndex, -1);
            // Without a device the serial is a null pointer and not an empty string, so callers
            // must test it before use.
            EXPECT_EQ(engine.GetSerialText(), nullptr);
            EXPECT_EQ(err, "cannot found device !!\n");
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_EQ(err, "");
        EXPECT_EQ(engine.found, 1);
        EXPECT_EQ(engine.diskIndex, c.disk);
        ASSERT_NE(engine.GetSerialText(), nullptr);
        EXPECT_STREQ(engine.GetSerialText(), c.serial);
        EXPECT_EQ(engine.recordCopy, c.copy);
        EXPECT_EQ(engine.endSector, c.end);
    }
}

// The process's own memory file stands for a disk whose sector 1 cannot be
// read (low addresses are unmapped) and whose rear copy lies past 4 GiB
// (wherever the record is placed in memory).
TEST_F(DevtEngine, ReadsTheRearCopyPast4GiB) {
    // The alignment makes the address a multiple of 512, so that address / 512 is an exact sector
    // number and the read begins at the first byte of the record.
    struct alignas(512) Sector {
        uint8_t bytes[512];
    };
    auto* record = new Sector{};
    std::memcpy(record->bytes + 24, "FARAWAY1", 8);
    const auto address = reinterpret_cast<uintptr_t>(record);
    const int fd = open("/proc/self/mem", O_RDONLY);
    // The extra 1024 bytes keep the record at least two sectors beyond 4 GiB. Where the process
    // places its heap is not under the test's control, so a low address skips the test instead of
    // failing it.
    if (fd < 0 || address < (uint64_t{1} << 32) + 1024) {
        if (fd >= 0) close(fd);
        delete record;
        GTEST_SKIP() << "no memory file, or the record does not lie past 4 GiB";
    }
    CUpdateEngine engine;
    // The end is given two sectors after the record, since the rear copy is read at end - 2. For
    // example, a record at byte 4294968320 is sector 8388610, the end passed is 8388612, and the
    // read goes back to 8388610.
    EXPECT_EQ(engine.ReadSystemInfo(fd, address / 512 + 2), 1);
    EXPECT_EQ(engine.recordCopy, 2);
    EXPECT_EQ(std::memcmp(engine.deviceRecord.data(), record->bytes, 512), 0);
    close(fd);
    delete record;
}

TEST_F(DevtEngine, ConstructionFindOnceAndReset) {
    CUpdateEngine engine;
    // The row constants are indexes into components, so moving a row in that table without its
    // constant would make the engine handle the wrong file. These samples pin the two together.
    const std::pair<int, const char*> rows[] = {
        {kRowProgram, "tavrin/app/tavrin.exe"},     {kRowBitmap800Inf, "tavrin/app/bitmap.800.inf"},
        {kRowLastLibrary, "tavrin/app/gpstmc.dll"}, {kRowUpidb, "upidb"},
        {kRowMap, "tavrin/db/navimap.zfs"},         {kRowPictures2Inf, "tavrin/app/prumimg.inf"}};
    for (const auto& [row, path] : rows) EXPECT_STREQ(engine.components[static_cast<size_t>(row)].path, path);
    for (const auto& c : engine.components) {
        EXPECT_NE(c.path[0], '\0');
        EXPECT_EQ(std::strchr(c.path, '\\'), nullptr) << c.path;
    }
    EXPECT_EQ(engine.found, 0);
    EXPECT_EQ(engine.diskIndex, -1);
    EXPECT_TRUE(engine.volumeRoot.empty());
    EXPECT_EQ(engine.GetSerialText(), nullptr);

    DevtImage card;
    card.front = "ONCEONLY";
    engine.host().diskImages = {Image("card.img", card)};
    ASSERT_EQ(engine.FindDevice(), 1);
    // Once a device is recorded the engine does not search again.
    engine.host().diskImages.clear();
    // The 0 tells only that this call found nothing new. The earlier result stays valid, as found
    // and the serial show, so the return value must not be read as "no device".
    EXPECT_EQ(engine.FindDevice(), 0);
    EXPECT_EQ(engine.found, 1);
    EXPECT_STREQ(engine.GetSerialText(), "ONCEONLY");

    // These fields are given values that differ from those of a new engine, so that the checks
    // after Reset can tell a cleared field from one that was never touched.
    engine.volumeRoot = "/somewhere";
    engine.totalBytes = 99;
    engine.abort = 1;
    for (auto& c : engine.components) {
        c.needsUpdate = 1;
        c.present = 1;
        std::strcpy(c.cardVersion, "1.0");
    }
    engine.Reset();
    EXPECT_EQ(engine.found, 0);
    EXPECT_EQ(engine.diskIndex, -1);
    EXPECT_TRUE(engine.volumeRoot.empty());
    EXPECT_EQ(engine.totalBytes, 0u);
    EXPECT_EQ(engine.abort.load(), 0);
    for (int row = 0; row < kComponentCount; ++row) {
        const auto& c = engine.components[static_cast<size_t>(row)];
        SCOPED_TRACE(row);
        EXPECT_EQ(c.needsUpdate, 0);
        // Reset brings present back to 0 for these five optional rows only; the remaining rows
        // must end at 1. The version text read from the card is left alone in both groups.
        const bool optional = row == kRowLogo || row == kRowLogo800 || row == kRowUpidb || row == kRowPictures1Inf ||
                              row == kRowPictures2Inf;
        EXPECT_EQ(c.present, optional ? 0 : 1);
        EXPECT_STREQ(c.cardVersion, "1.0");
    }
    // The record stays; only the identification is forgotten.
    EXPECT_EQ(std::memcmp(engine.deviceRecord.data() + 24, "ONCEONLY", 8), 0);
    EXPECT_EQ(engine.FindDevice(), 0);
}

TEST_F(DevtEngine, AnEngineLeftWithAWorkerStopsItOnItsEnd) {
    // The flag lives outside the inner block because the worker writes to it while the engine is
    // being destroyed.
    std::atomic<bool> stopped{false};
    {
        CUpdateEngine engine;
        // The loop ends only when abort is set, so the engine's destructor has to set it and then
        // join. Without the abort the join would hang, and without the join destroying a running
        // std::thread would end the process.
        engine.worker = std::thread([&] {
            while (!engine.abort.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
        });
    }
    // The worker sets the flag after leaving its loop, so seeing it here shows that the thread was
    // waited for and not just told to stop.
    EXPECT_TRUE(stopped.load());
}

TEST_F(DevtEngine, ImagesGiveTheCardRootAndTheirWritePermission) {
    DevtImage card;
    card.front = "WRITABLE";
    const std::string path = Image("card.img", card);
    CUpdateEngine engine;
    engine.host().diskImages = {path};
    engine.host().cardRoot = (dir_ / "card").string();
    // Neither the volume nor the write permission is known before a search has identified the
    // card, even though the image and cardRoot are already set.
    EXPECT_EQ(engine.FindDriveLetter(), "");
    EXPECT_EQ(engine.IsWritable(), 0);
    ASSERT_EQ(engine.SearchDevice(), 1);
    // The folder does not exist yet. For disk images the configured root is returned as it stands,
    // and whether it can be written is left to IsWritable.
    EXPECT_EQ(engine.FindDriveLetter(), (dir_ / "card").string());
    EXPECT_EQ(engine.IsWritable(), 1);
    // Only the card folder is the card's volume.
    EXPECT_EQ(engine.IsDeviceVolume((dir_ / "card").string() + "/"), 1);
    EXPECT_EQ(engine.IsDeviceVolume((dir_ / "stick").string()), 0);
    EXPECT_EQ(engine.IsDeviceVolume(""), 0);
    // The chosen volume must take writes as well as the card.
    engine.volumeRoot = (dir_ / "card").string();
    EXPECT_EQ(engine.IsWritable(), 0);  // not there
    fs::create_directories(engine.volumeRoot);
    EXPECT_EQ(engine.IsWritable(), 1);
    if (geteuid() != 0) {  // the superuser may write any file
        ASSERT_EQ(chmod(engine.volumeRoot.c_str(), 0555), 0);
        EXPECT_EQ(engine.IsWritable(), 0);
        ASSERT_EQ(chmod(engine.volumeRoot.c_str(), 0755), 0);
        // The folder is made writable again first, so that the read-only image alone is what turns
        // the answer to 0. Both the card and the chosen volume have to accept writes.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        EXPECT_EQ(engine.IsWritable(), 0);
    }
    engine.volumeRoot.clear();
    // The search itself never opens the disk for writing.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Reset makes the engine search again; without it the recorded device would stop a new search
    // before the read-only image was opened.
    engine.Reset();
    EXPECT_EQ(engine.SearchDevice(), 1);
}

// A host with five disks: a fixed one, a removable one with 4096-byte
// sectors, a removable one that cannot be opened and two cards.
class DevtHostTree : public DevtEngine {
protected:
    void SetUp() override {
        DevtEngine::SetUp();
        // The disks differ in the properties the search filters on: sda is fixed and sdb has
        // 4096-byte sectors. Neither is counted, so disk numbers start at sdc.
        AddDisk("sda", "0", "512", "8:0");
        AddDisk("sdb", "1", "4096", "8:16");
        AddDisk("sdc", "1", "512", "8:32");  // no device file
        AddDisk("sdd", "1", "512", "8:48", {{"sdd1", "8:49"}, {"sdd2", "8:50"}});
        AddDisk("sde", "1", "512", "8:64", {{"sde1", "8:65"}});
        DevtImage fixed, wide, d, e;
        // sda and sdb also carry a complete card image. If either filter failed, the search would
        // succeed with FIXED001 or WIDE0001 and the wrong serial would show it.
        fixed.front = "FIXED001";
        wide.front = "WIDE0001";
        d.front = "CARD_SDD";
        e.front = "CARD_SDE";
        Image("dev/sda", fixed);
        Image("dev/sdb", wide);
        Image("dev/sdd", d);
        Image("dev/sde", e);
        // All three paths lead into the temporary folder, which keeps the tests away from the real
        // disks and mounts of the machine. The mountinfo file is not written here; a test that
        // needs one writes its own.
        engine_.host().sysBlock = (dir_ / "sys/block").string();
        engine_.host().devDir = (dir_ / "dev").string();
        engine_.host().mountInfo = (dir_ / "mountinfo").string();
    }

    // Lays out one disk the way Linux shows it under /sys/block: one value per file, ended by a
    // newline, and a subfolder with its own device number for each partition.
    void AddDisk(const std::string& name, const std::string& removable, const std::string& sector,
                 const std::string& dev, const std::vector<std::pair<std::string, std::string>>& parts = {}) {
        const std::string base = "sys/block/" + name + "/";
        dir_.WriteFile(base + "removable", removable + "\n");
        dir_.WriteFile(base + "queue/logical_block_size", sector + "\n");
        dir_.WriteFile(base + "dev", dev + "\n");
        dir_.WriteFile(base + "ro", "0\n");
        for (const auto& [part, number] : parts) {
            dir_.WriteFile(base + part + "/dev", number + "\n");
            dir_.WriteFile(base + part + "/partition", "1\n");
        }
        fs::create_directories(dir_ / "dev");
    }

    CUpdateEngine engine_;
};

TEST_F(DevtHostTree, TakesTheFirstRemovableDiskThatIsTheCard) {
    ASSERT_EQ(engine_.SearchDevice(), 1);
    // sdc, sdd, sde are disks 0, 1 and 2; sdc cannot be opened.
    EXPECT_EQ(engine_.diskIndex, 1);
    EXPECT_STREQ(engine_.GetSerialText(), "CARD_SDD");
    EXPECT_EQ(HostDiskPath(engine_.host(), 2), (dir_ / "dev/sde").string());
    // Past the last counted disk the path is empty, which marks the end of the numbering.
    EXPECT_EQ(HostDiskPath(engine_.host(), 3), "");

    EXPECT_EQ(engine_.IsWritable(), 1);
    // The flag is changed after the search and must still count, so IsWritable reads it at the
    // time of the call.
    dir_.WriteFile("sys/block/sdd/ro", "1\n");
    EXPECT_EQ(engine_.IsWritable(), 0);
}

TEST_F(DevtHostTree, FindsTheVolumeOfTheIdentifiedDisk) {
    ASSERT_EQ(engine_.SearchDevice(), 1);
    // The folders are real because a mount point that no longer exists is passed over; "gone" in
    // the second case is left out on purpose.
    fs::create_directories(dir_ / "mnt/other");
    fs::create_directories(dir_ / "mnt/my card");
    fs::create_directories(dir_ / "mnt/bind");
    const std::string mnt = (dir_ / "mnt").string();
    struct Case {
        const char* name;
        std::string mountinfo;
        std::string expected;
    };
    // The identified disk is sdd, with partitions 8:49 and 8:50. A line counts by its device
    // number or, as with 0:99 in the last case, by its source path. The /sub line is skipped
    // because its root is not "/". In the chosen line \040 is the octal escape for a space, and
    // two optional fields stand before the dash, so the fields after it have no fixed position.
    const Case cases[] = {
        {"nothing of the card mounted",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
         "40 22 8:65 / " +
             mnt + "/other rw - vfat /dev/sde1 rw\n",
         ""},
        {"a garbled line, a lost mount point and a bind mount before the card's volume",
         "garbage\n"
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
         "40 22 8:49 / " +
             mnt +
             "/gone rw - vfat /dev/sdd1 rw\n"
             "41 22 8:49 /sub " +
             mnt +
             "/bind rw - vfat /dev/sdd1 rw\n"
             "42 22 8:50 / " +
             mnt + "/my\\040card rw,nosuid shared:5 master:1 - vfat /dev/sdd2 rw\n",
         mnt + "/my card"},
        {"the whole disk mounted, found by its source",
         "43 22 0:99 / " + mnt + "/other rw - vfat " + engine_.host().devDir + "/sdd rw\n", mnt + "/other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same engine is used for all cases, which works only because the mount table is read
        // anew on each call.
        dir_.WriteFile("mountinfo", c.mountinfo);
        EXPECT_EQ(engine_.FindDriveLetter(), c.expected);
    }
    // The older systems learn the volume elsewhere.
    ASSERT_EQ(CheckOSVersion(4, 90, {}), 1);
    // The table still lists the card's volume from the last case, so the empty answer comes from
    // the system kind and not from a missing mount.
    EXPECT_EQ(engine_.FindDriveLetter(), "");
}

TEST_F(DevtHostTree, OnlyTheIdentifiedDisksOwnMountsAreItsVolumes) {
    fs::create_directories(dir_ / "mnt/card");
    fs::create_directories(dir_ / "mnt/stick");
    fs::create_directories(dir_ / "mnt/card/sub");
    const std::string mnt = (dir_ / "mnt").string();
    // Both cards are mounted at once, sde1 on stick and sdd2 on card. Only the device number
    // separates them, so a check that accepted just any removable volume would take the stick.
    dir_.WriteFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "40 22 8:65 / " + mnt + "/stick rw - vfat /dev/sde1 rw\n"
                                "41 22 8:50 / " + mnt + "/card rw - vfat /dev/sdd2 rw\n");
    // Nothing is the card's before it is identified.
    EXPECT_EQ(engine_.IsDeviceVolume(mnt + "/card"), 0);
    ASSERT_EQ(engine_.SearchDevice(), 1);
    struct Case {
        std::string root;
        int expected;
    };
    // Paths are compared by the place they name, so a trailing slash or "/./" makes no difference.
    // The folder has to be the mount point itself: card/sub is on the card but is still refused.
    const Case cases[] = {
        {mnt + "/card", 1},
        {mnt + "/card/", 1},
        {mnt + "/./card", 1},
        // The other card's volume (sde) and a folder inside the card.
        {mnt + "/stick", 0},
        {mnt + "/card/sub", 0},
        {"/", 0},
        {"", 0},
    };
    // The older systems name the same disk by the same number.
    for (const auto& [major, minor] : {std::pair{6, 1}, std::pair{4, 90}}) {
        ASSERT_EQ(CheckOSVersion(major, minor, {}), 1);
        for (const auto& c : cases) {
            EXPECT_EQ(engine_.IsDeviceVolume(c.root), c.expected) << major << "." << minor << " " << c.root;
        }
    }
    // Back to the NT family, because the loop above ends with version 4.90 set.
    ASSERT_EQ(CheckOSVersion(6, 1, {}), 1);
    // Unmounted since: the folder is no longer the card's.
    dir_.WriteFile("mountinfo", "40 22 8:65 / " + mnt + "/stick rw - vfat /dev/sde1 rw\n");
    EXPECT_EQ(engine_.IsDeviceVolume(mnt + "/card"), 0);
}

// ---- The older systems' sector reader ---------------------------------------------------------

class DevtReader : public DevtEngine {
protected:
    std::vector<std::string> messages_;
};

TEST_F(DevtReader, OpensByTheFourthEntryAndReadsWholeSectors) {
    DevtImage empty4;
    empty4.parts[3] = {0, 0, 0};
    DevtImage card;
    card.front = "SECTOR01";
    EngineHost host;
    host.diskImages = {Image("empty4.img", empty4), Image("card.img", card), (dir_ / "missing").string()};
    host.message = [this](const std::string& t) { messages_.push_back(t); };
    KpDisk98Ctrl reader(host);
    // Without a handle IsOpen asks about the reader itself, which is ready before any drive is
    // open; with a handle it asks about that drive.
    EXPECT_EQ(reader.IsOpen(), 1);

    // This file exists and can be opened. It is refused because its fourth entry is empty, which
    // leaves no size to work with, and diskSize stays 0.
    EXPECT_EQ(reader.OpenDrive(0), -1);
    EXPECT_EQ(reader.diskSize(), 0u);
    EXPECT_EQ(reader.OpenDrive(2), -1);
    const int h = reader.OpenDrive(1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(reader.IsOpen(h), 1);
    EXPECT_EQ(reader.IsOpen(h + 1), 0);
    EXPECT_EQ(reader.drive(), 1);
    EXPECT_EQ(reader.diskSize(), 16384u);

    struct Seek {
        int64_t offset;
        int origin;
        int64_t result;
    };
    // Origin 1 counts from the start and 2 from the current position; others give -1. The rows
    // build on each other: from 512, a step of 1023 bytes is one whole sector and lands on 1024.
    // The jump to 1 << 40 stops at sector 16384, and -1024 from there gives sector 16382.
    const Seek seeks[] = {
        {512, 1, 512},
        {1023, 2, 1024},   // whole sectors, rounded toward zero
        {-5 * 512, 2, 0},  // before the start: sector 0
        {-100, 1, 0},
        {int64_t{1} << 40, 1, 16384 * 512},  // beyond the end: the end
        {-1024, 2, (16384 - 2) * 512},
        {0, 3, -1},
        {0, 0, -1},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(std::to_string(s.offset) + " from " + std::to_string(s.origin));
        EXPECT_EQ(reader.Seek(h, s.offset, s.origin), s.result);
    }
    EXPECT_EQ(reader.Seek(h + 1, 0, 1), -1);

    // The fill value differs from the bytes expected in the image, so bytes that Read leaves
    // untouched can be recognised.
    std::vector<uint8_t> buf(1024, 0xEE);
    int64_t got = -1;
    ASSERT_EQ(reader.Seek(h, 512, 1), 512);
    // 1023 / 512 is 1, so a single sector is read and got reports 512 bytes, not the length asked
    // for. The call still counts as a success.
    ASSERT_EQ(reader.Read(h, buf.data(), 1023, &got), 1);
    EXPECT_EQ(got, 512);
    EXPECT_EQ(std::memcmp(buf.data() + 24, "SECTOR01", 8), 0);
    EXPECT_EQ(buf[512], 0xEE);        // the remainder is not read
    EXPECT_EQ(reader.position(), 1);  // reading does not move

    // Sector 16383 is the last one. Reading 1024 bytes from it would need sector 16384 too, so the
    // whole request is refused with a message, while 512 bytes still fit.
    ASSERT_EQ(reader.Seek(h, int64_t{16383} * 512, 1), int64_t{16383} * 512);
    EXPECT_EQ(reader.Read(h, buf.data(), 1024, &got), 0);
    EXPECT_EQ(reader.Read(h, buf.data(), 512, &got), 1);
    ASSERT_EQ(messages_, std::vector<std::string>{"attempted reading over the disk size."});

    reader.CloseDrive(h);
    EXPECT_EQ(reader.IsOpen(h), 0);
    EXPECT_EQ(reader.Seek(h, 0, 1), -1);
}

TEST_F(DevtReader, ReadsPast4GiBAndReportsFailedSectors) {
    // The fourth entry covers 6 GiB of a sparse 5 GiB file: a sector past
    // 4 GiB reads back what was written there; one past the file fails.
    DevtImage big;
    // 2048 + 12580864 = 12582912 sectors, or 6 GiB, while the file ends at sector 10485760.
    // Sectors between the two pass the reader's size check but have no data behind them.
    big.parts[3] = {0x0B, 2048, 12580864};
    big.size = 5 * 1024 * kDevtMiB;
    const std::string path = Image("big.img", big);
    const uint64_t marked = 9000000;  // 4.29 GiB
    {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        DevtWriteAt(fd, marked * 512, "FAR SECTOR");
        close(fd);
    }
    EngineHost host;
    host.diskImages = {path};
    host.message = [this](const std::string& t) { messages_.push_back(t); };
    KpDisk98Ctrl reader(host);
    const int h = reader.OpenDrive(0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(reader.diskSize(), 12582912u);
    // The byte offset is 4608000000. Cut to 32 bits it would become sector 611392, where the text
    // was not written, so the comparison below would fail.
    ASSERT_EQ(reader.Seek(h, static_cast<int64_t>(marked * 512), 1), static_cast<int64_t>(marked * 512));
    std::array<uint8_t, 512> sector{};
    int64_t got = 0;
    ASSERT_EQ(reader.Read(h, sector.data(), 512, &got), 1);
    EXPECT_EQ(std::memcmp(sector.data(), "FAR SECTOR", 10), 0);
    EXPECT_TRUE(messages_.empty());

    // Sector 11000000 is below the 12582912 of the table, so the seek is accepted and only the
    // read fails. Its message differs from the one for reading beyond the disk size.
    ASSERT_GT(reader.Seek(h, int64_t{11000000} * 512, 1), 0);
    EXPECT_EQ(reader.Read(h, sector.data(), 512, &got), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{"Disk Read error"});
}

TEST_F(DevtReader, TheEngineReadsThroughItOnTheOlderSystems) {
    DevtImage card;
    card.front = "WIN98CRD";
    const std::string path = Image("card.img", card);
    {
        CUpdateEngine engine;
        // Before the card: disks the reader opens (their fourth entry is
        // not empty) that are not the card all the same, for their table.
        DevtImage unsigned_ = card;
        unsigned_.signature = false;
        DevtImage extended = card;
        extended.parts[1].type = 0x05;
        // This image keeps its fourth entry empty, so the reader does not open it. With the two
        // disks after it, the card becomes disk 3.
        engine.host().diskImages = {Image("three.img",
                                          [] {
                                              DevtImage three;
                                              three.parts[3] = {0, 0, 0};
                                              return three;
                                          }()),
                                    Image("nosig.img", unsigned_), Image("ext.img", extended), path};
        engine.host().cardRoot = (dir_ / "card").string();
        // No reader yet: nothing can be opened.
        ASSERT_EQ(CheckOSVersion(4, 10, {}), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(engine.SearchDevice(), 0);
        ::testing::internal::GetCapturedStderr();

        ASSERT_EQ(CreateDisk98Ctrl(engine.host()), 1);
        KpDisk98Ctrl* const reader = g_pDisk98;
        ASSERT_NE(reader, nullptr);
        // A second call succeeds but keeps the existing reader, so pointers to it remain valid.
        EXPECT_EQ(CreateDisk98Ctrl(engine.host()), 1);
        EXPECT_EQ(g_pDisk98, reader);

        ASSERT_EQ(engine.SearchDevice(), 1);
        EXPECT_EQ(engine.diskIndex, 3);
        EXPECT_STREQ(engine.GetSerialText(), "WIN98CRD");
        EXPECT_EQ(engine.endSector, 16384u);
        // cardRoot is set, yet the older systems do not get the volume from here. The test
        // therefore sets volumeRoot by hand further down.
        EXPECT_EQ(engine.FindDriveLetter(), "");
        EXPECT_EQ(engine.IsWritable(), 1);
        // The lock cannot be read here, but the chosen volume is written
        // all the same: it must take writes.
        engine.volumeRoot = (dir_ / "card").string();
        EXPECT_EQ(engine.IsWritable(), 0);  // not there
        fs::create_directories(engine.volumeRoot);
        EXPECT_EQ(engine.IsWritable(), 1);
        if (geteuid() != 0) {  // the superuser may write any file
            ASSERT_EQ(chmod(engine.volumeRoot.c_str(), 0555), 0);
            EXPECT_EQ(engine.IsWritable(), 0);
            ASSERT_EQ(chmod(engine.volumeRoot.c_str(), 0755), 0);
        }
    }
    // The engine's end takes the reader with it.
    EXPECT_EQ(g_pDisk98, nullptr);

    // The NT family has no reader.
    ASSERT_EQ(CheckOSVersion(6, 1, {}), 1);
    // Success does not mean that a reader exists: on the NT family the call returns 1 and leaves
    // g_pDisk98 null, so users of the pointer have to check it.
    EXPECT_EQ(CreateDisk98Ctrl(EngineHost{}), 1);
    EXPECT_EQ(g_pDisk98, nullptr);
}

}  // namespace
}  // namespace nav::updater

namespace nav::updater {
namespace {

// The card builder's disk image, as the engine finds it.
TEST_F(DevtEngine, FindsTheCardBuildersDiskImage) {
    struct Case {
        cardbuilder::CardDiskOptions options;
        const char* serial;
        int copy;
        uint64_t endSector;
    };
    // Five characters are fewer than the eight the record holds, and the serial must come back as
    // exactly SHORT, without padding.
    cardbuilder::CardDiskOptions shortSerial;
    shortSerial.serial = "SHORT";
    cardbuilder::CardDiskOptions big;
    // 64 MiB is 131072 sectors of 512 bytes, the expected end of the fourth entry, so the builder
    // has to fit the partition table to the chosen size.
    big.sizeMiB = 64;
    big.serial = "BIG00064";
    for (const Case& c : {Case{{}, "TAVRIN01", 1, 16384}, Case{shortSerial, "SHORT", 1, 16384},
                          Case{big, "BIG00064", 1, 131072}}) {
        // The rounds share one file name, so the builder must replace an existing image
        // completely; the size check would notice a file that kept its old length.
        const fs::path image = dir_ / "built.img";
        std::string error;
        ASSERT_TRUE(cardbuilder::WriteCardDisk(image, c.options, &error)) << error;
        EXPECT_EQ(fs::file_size(image), c.options.sizeMiB * kDevtMiB);
        CUpdateEngine engine;
        engine.host().diskImages = {image.string()};
        ASSERT_EQ(engine.FindDevice(), 1) << c.serial;
        EXPECT_STREQ(engine.GetSerialText(), c.serial);
        EXPECT_EQ(engine.recordCopy, c.copy);
        EXPECT_EQ(engine.endSector, c.endSector);
    }

    const fs::path image = dir_ / "bad.img";
    std::string error;
    // An empty serial, one of nine characters and one with a space mark the limits: one to eight
    // characters, with no blank inside.
    for (const std::string& serial : {std::string(), std::string("NINECHARS"), std::string("A B")}) {
        cardbuilder::CardDiskOptions bad;
        bad.serial = serial;
        EXPECT_FALSE(cardbuilder::WriteCardDisk(image, bad, &error)) << serial;
    }
    cardbuilder::CardDiskOptions small;
    // The serial keeps its default, which was accepted above, so the size of 4 MiB is the only
    // reason left for the refusal.
    small.sizeMiB = 4;
    EXPECT_FALSE(cardbuilder::WriteCardDisk(image, small, &error));
}

}  // namespace
}  // namespace nav::updater
