// Point-of-interest sets in a device folder: scan modes, names, icons,
// opening and closing.
#include "nav/mapdb/poi_sets.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// The path as the device sees it. The fixture writes to the same folder as tavrin/upidb below its
// temporary root.
constexpr const char* kFolder = "\\tavrin\\upidb";
// These are full file names with their extension. They are matched without regard to case, so
// BRISEL_EU.UPI counts as listed.
constexpr std::array<std::string_view, 2> kGuideFiles = {"Halvek_UK.upi", "Brisel_EU.upi"};

// A small set container: one section naming the set.
std::vector<uint8_t> SetBytes(const std::string& name) {
    // The section is the bare bytes of the name with no terminator, so a test can tell from the
    // first bytes of the first page which set was opened.
    cardbuilder::ContainerWriter w;
    const std::vector<uint8_t> section(name.begin(), name.end());
    w.AddSection(section);
    return w.Build();
}

// Red changes by column, green by row and blue along the diagonal, so a shifted, flipped or
// channel-swapped icon shows up. Each channel wraps at 256: Colour(40, 1) has red 280 - 256 = 24,
// green 11 and blue 123, which is 0x180B7B.
uint32_t Colour(int x, int y) {
    return static_cast<uint32_t>((x * 7 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | ((x + y) * 3 & 0xFF));
}

void AppendLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, which together with AppendLe16 gives the four bytes from lowest to
// highest.
void AppendLe32(std::vector<uint8_t>& b, uint32_t v) {
    AppendLe16(b, v & 0xFFFF);
    AppendLe16(b, v >> 16);
}

// A 24-bit uncompressed BMP of Colour(x, y) (y = 0 the top row), written
// from the format: file header, 40-byte information header, rows from the
// bottom up (or, with a negative height, from the top down), each padded
// to four bytes.
std::vector<uint8_t> Bmp24(int width, int height, bool topDown = false) {
    // Rounds the row up to a multiple of four: 10 pixels take 30 bytes and are stored in 32.
    const uint32_t rowBytes = static_cast<uint32_t>((width * 3 + 3) & ~3);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // The pixels start at 54, after 14 bytes of file header and 40 of information header. An 8 by
    // 8 picture has 54 + 24 * 8 = 246 bytes.
    AppendLe32(b, 54 + rowBytes * static_cast<uint32_t>(height));
    AppendLe32(b, 0);
    AppendLe32(b, 54);
    AppendLe32(b, 40);
    AppendLe32(b, static_cast<uint32_t>(width));
    // A negative height is written as its two's complement, so -300 becomes 0xFFFFFED4.
    AppendLe32(b, static_cast<uint32_t>(topDown ? -height : height));
    AppendLe16(b, 1);
    AppendLe16(b, 24);
    AppendLe32(b, 0);
    AppendLe32(b, rowBytes * static_cast<uint32_t>(height));
    AppendLe32(b, 2835);
    AppendLe32(b, 2835);
    AppendLe32(b, 0);
    AppendLe32(b, 0);
    for (int k = 0; k < height; ++k) {
        // k counts rows as the file stores them and y is the row in the picture. From the bottom
        // up, k = 0 is the last picture row.
        const int y = topDown ? k : height - 1 - k;
        // Padding is counted from the start of the row, because the 54 header bytes leave the
        // buffer's own size off a multiple of four.
        const size_t start = b.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t c = Colour(x, y);
            // Pixels are stored as blue, green, red, which is the colour value with its lowest
            // byte first.
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
        }
        while (b.size() - start < rowBytes) b.push_back(0);
    }
    return b;
}

// Keeps the top five bits of red, six of green and five of blue. 0x180B7B gives 0x1800, 0x0040 and
// 0x000F, together 0x184F.
uint16_t Rgb565(uint32_t c) {
    const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, bl = c & 0xFF;
    return static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | bl >> 3);
}

class PoiSetsTest : public ::testing::Test {
protected:
    // The root is set for the whole process, not for one object, so TearDown has to clear it
    // before the next test sets its own folder.
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }

    void Set(const std::string& file, const std::string& content = "set") {
        root_.WriteFile("tavrin/upidb/" + file, SetBytes(content));
    }
    // An icon belongs to a set by having the same name with the extension bmp.
    void Icon(const std::string& file, int width, int height) {
        root_.WriteFile("tavrin/upidb/" + file, Bmp24(width, height));
    }
    std::vector<std::string> Names(const PoiSetList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) out.emplace_back(list.name(i));
        return out;
    }

    test::TempDir root_;
};

TEST_F(PoiSetsTest, ScanModesWithMixedCaseGuideSets) {
    Set("Halvek_UK.upi");
    Set("camping.upi");
    Set("BRISEL_EU.UPI");
    Set("Fuel.Upi");
    root_.WriteFile("tavrin/upidb/readme.txt", "not a set");
    // A folder must not be listed, even when its name ends like a set's.
    std::filesystem::create_directories(root_ / "tavrin/upidb/folder.upi");
    PoiSetList list;
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kUnlistedSets, kGuideFiles), 2);
    // Names come without the extension and sorted by byte, so the capital F stands before the
    // small c.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Fuel", "camping"}));
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kListedSets, kGuideFiles), 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"BRISEL_EU", "Halvek_UK"}));  // byte order
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 4);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"BRISEL_EU", "Fuel", "Halvek_UK", "camping"}));
    // With an empty list the filtering modes keep nothing.
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kListedSets, {}), 0);
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kUnlistedSets, {}), 0);
    // No folder, no sets.
    EXPECT_EQ(list.Scan("\\tavrin\\nothing", PoiSetList::kAllSets, {}), 0);
}

TEST_F(PoiSetsTest, NamesThatWouldLeaveTheFolderAreNotListed) {
    Set("good.upi");
    Set("..upi");    // the name "."
    Set("...upi");   // the name ".."
    Set(".upi");     // no name at all
    Set("a\\b.upi");  // a separator on the device
    PoiSetList list;
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"good"}));
    PoiIcon icon;
    // LoadIcon is static and takes the name from its caller, so a name that climbs out of the
    // folder reaches it without passing Scan.
    EXPECT_EQ(PoiSetList::LoadIcon(kFolder, "..\\..\\secret", &icon), -1);
    EXPECT_EQ(icon.present, 0);
}

TEST_F(PoiSetsTest, AtMost255Sets) {
    // With four digits each, the byte order is also the order of the numbers. The content is no
    // container, yet the files are listed: Scan doesn't open sets.
    for (int i = 0; i < 260; ++i) root_.WriteFile("tavrin/upidb/s" + std::to_string(1000 + i) + ".upi", "x");
    PoiSetList list;
    EXPECT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 255);
    // The first 255 names in sorted order are kept, s1000 to s1254.
    EXPECT_EQ(list.name(254), "s1254");
}

TEST_F(PoiSetsTest, OpenReopenCloseAndDisplayNames) {
    Set("brisel_eu.upi", "guide");
    Set("camping.upi", "camping");
    PoiSetList list;
    ASSERT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 2);
    EXPECT_EQ(list.GetDisplayName(), "");
    ASSERT_EQ(list.OpenSet(kFolder, 0), 0);
    EXPECT_EQ(list.currentIndex(), 0);
    // The file is written in small letters here, so the display name is found without regard to
    // case. A set without a special name, such as camping below, shows its file name.
    EXPECT_EQ(list.GetDisplayName(), "Brisel Europe");
    ContainerFile* first = list.openSet();
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> page(first->pageSize());
    ASSERT_EQ(first->ReadSectionPage(0, 0, 1, page.data()), 1);
    EXPECT_EQ(std::string(page.begin(), page.begin() + 5), "guide");

    // Opening the current set again opens no file: it works even with
    // the file gone, and the container is the same.
    std::filesystem::remove(root_ / "tavrin/upidb/brisel_eu.upi");
    EXPECT_EQ(list.OpenSet(kFolder, 0), 0);
    EXPECT_EQ(list.openSet(), first);
    EXPECT_EQ(list.OpenSetByName(kFolder, "BRISEL_EU"), 0);
    EXPECT_EQ(list.openSet(), first);

    // Opening by name returns the set's index, while OpenSet returns 0 for success.
    EXPECT_EQ(list.OpenSetByName(kFolder, "Camping"), 1);
    EXPECT_EQ(list.GetDisplayName(), "camping");
    EXPECT_NE(list.openSet(), nullptr);
    // The guide set's file is gone: its error, and no set current.
    EXPECT_EQ(list.OpenSet(kFolder, 0), -105);
    // The camping set that was open before is closed too: a failed open doesn't go back to the
    // previous set.
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_EQ(list.openSet(), nullptr);
    // The list has two sets, so 2 is the first index past its end.
    EXPECT_EQ(list.OpenSet(kFolder, 2), -1);
    EXPECT_EQ(list.OpenSet(kFolder, -1), -1);
    EXPECT_EQ(list.OpenSetByName(kFolder, "fuel"), -1);

    ASSERT_EQ(list.OpenSet(kFolder, 1), 0);
    list.Clear();  // the open set stays
    EXPECT_EQ(list.count(), 0);
    EXPECT_NE(list.openSet(), nullptr);
    // The name comes from the open set, as the list is already empty.
    EXPECT_EQ(list.GetDisplayName(), "camping");
    list.Free();
    EXPECT_EQ(list.openSet(), nullptr);
    EXPECT_EQ(list.currentIndex(), -1);
}

TEST_F(PoiSetsTest, RescannedListDoesNotKeepAStaleCurrentIndex) {
    Set("b.upi", "b");
    PoiSetList list;
    ASSERT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 1);
    ASSERT_EQ(list.OpenSet(kFolder, 0), 0);
    Set("a.upi", "a");  // sorts first now
    ASSERT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 2);
    // Index 0 now means a.upi, though b.upi was opened under the same index. If the index alone
    // decided that a set is already open, this would give b's container again.
    ASSERT_EQ(list.OpenSet(kFolder, 0), 0);
    std::vector<uint8_t> page(list.openSet()->pageSize());
    ASSERT_EQ(list.openSet()->ReadSectionPage(0, 0, 1, page.data()), 1);
    EXPECT_EQ(page[0], 'a');
}

TEST_F(PoiSetsTest, DamagedContainerGivesItsError) {
    std::vector<uint8_t> bytes = SetBytes("x");
    bytes[0] ^= 0xFF;  // magic
    root_.WriteFile("tavrin/upidb/bad.upi", bytes);
    // Both files are listed and fail only when opened. A wrong first byte and 100 zero bytes give
    // the same error, which differs from the -105 of a missing file.
    root_.WriteFile("tavrin/upidb/short.upi", std::vector<uint8_t>(100, 0));
    PoiSetList list;
    ASSERT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 2);
    EXPECT_EQ(list.OpenSet(kFolder, 0), -101);
    EXPECT_EQ(list.OpenSetByName(kFolder, "short"), -101);
    EXPECT_EQ(list.openSet(), nullptr);
}

TEST_F(PoiSetsTest, IconOfAWidePicture) {
    Set("wide.upi");
    Icon("WIDE.BMP", 300, 20);  // the extension in capitals, as FAT keeps it
    Set("plain.upi");
    Icon("plain.bmp", 16, 12);
    Set("none.upi");
    PoiSetList list;
    // The pictures lie in the same folder but don't count as sets.
    ASSERT_EQ(list.Scan(kFolder, PoiSetList::kAllSets, {}), 3);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"none", "plain", "wide"}));
    EXPECT_EQ(list.icon(0).present, 0);
    EXPECT_TRUE(list.icon(0).pixels.empty());

    const PoiIcon& wide = list.icon(2);
    ASSERT_EQ(wide.present, 1);
    EXPECT_EQ(wide.width, 44);  // 300 mod 256
    EXPECT_EQ(wide.height, 20);
    // The pixels are packed without row padding, 880 in all.
    ASSERT_EQ(wide.pixels.size(), 44u * 20u);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 44; ++x) {
            // The icon is the left edge of the picture: column x of the icon is column x of the
            // file, and row 0 is the top.
            ASSERT_EQ(wide.pixels[static_cast<size_t>(y * 44 + x)], Rgb565(Colour(x, y))) << x << "," << y;
        }
    }
    const PoiIcon& plain = list.icon(1);
    ASSERT_EQ(plain.width, 16);
    ASSERT_EQ(plain.height, 12);
    EXPECT_EQ(plain.pixels.front(), Rgb565(Colour(0, 0)));   // top left
    EXPECT_EQ(plain.pixels.back(), Rgb565(Colour(15, 11)));  // bottom right

    // The open set carries a copy of its icon.
    ASSERT_EQ(list.OpenSetByName(kFolder, "wide"), 2);
    // The list was not scanned again, so the reference wide still holds here.
    EXPECT_EQ(list.currentIcon().pixels, wide.pixels);
    list.CloseSet();
    EXPECT_EQ(list.currentIcon().present, 0);

    // A damaged picture gives no icon.
    std::vector<uint8_t> bad = Bmp24(8, 8);
    // Leaves the headers and 6 of the 192 pixel bytes.
    bad.resize(60);
    root_.WriteFile("tavrin/upidb/plain.bmp", bad);
    PoiIcon icon;
    EXPECT_EQ(PoiSetList::LoadIcon(kFolder, "plain", &icon), -1);
    EXPECT_EQ(icon.present, 0);
}

// Heights above 255 keep their low byte: the rows the file stores first,
// upright.
TEST_F(PoiSetsTest, IconOfATallPicture) {
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        root_.WriteFile("tavrin/upidb/tall.bmp", Bmp24(10, 300, topDown));
        PoiIcon icon;
        ASSERT_EQ(PoiSetList::LoadIcon(kFolder, "tall", &icon), 0);
        ASSERT_EQ(icon.width, 10);
        ASSERT_EQ(icon.height, 44);
        // The height of 300 keeps 300 - 256 = 44 rows. A file stored from the bottom up begins
        // with the lowest rows, so its icon shows picture rows 256 to 299; one stored from the top
        // down shows 0 to 43.
        const int first = topDown ? 0 : 300 - 44;  // picture row of the icon's top row
        for (int y = 0; y < 44; ++y) {
            for (int x = 0; x < 10; ++x) {
                ASSERT_EQ(icon.pixels[static_cast<size_t>(y * 10 + x)], Rgb565(Colour(x, first + y)));
            }
        }
    }
}

// The demo card's sets as the card builder writes them: the screens'
// two lists split them, every set opens and has its icon.
TEST_F(PoiSetsTest, DemoCardSets) {
    std::string error;
    // The builder writes its upidb folder directly below the root, so the scans here use a shorter
    // path than kFolder.
    ASSERT_TRUE(cardbuilder::WriteDemoPoiSets(root_.path(), &error)) << error;
    PoiSetList user, guides;
    ASSERT_EQ(user.Scan("\\upidb", PoiSetList::kUnlistedSets, kGuideFiles), 1);
    EXPECT_EQ(user.name(0), "Campsites");
    ASSERT_EQ(guides.Scan("\\upidb", PoiSetList::kListedSets, kGuideFiles), 2);
    EXPECT_EQ(Names(guides), (std::vector<std::string>{"Brisel_EU", "Halvek_UK"}));
    for (PoiSetList* list : {&user, &guides}) {
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(list->name(i));
            EXPECT_EQ(list->icon(i).present, 1);
            EXPECT_EQ(list->icon(i).width, 24);
            EXPECT_EQ(list->icon(i).height, 24);
            ASSERT_EQ(list->OpenSet("\\upidb", i), 0);
            std::vector<uint8_t> page(list->openSet()->pageSize());
            ASSERT_EQ(list->openSet()->ReadSectionPage(0, 0, 1, page.data()), 1);
            // Each demo set's first section begins with the set's own name, which shows that the
            // index opened the right file.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()), list->name(i).size()), list->name(i));
        }
    }
    // The result is the index in the guides list, where Brisel_EU comes first.
    ASSERT_EQ(guides.OpenSetByName("\\upidb", "halvek_uk"), 1);
    EXPECT_EQ(guides.GetDisplayName(), "Halvek UK");
}

TEST(PoiNamesTest, EqualIgnoringCase) {
    EXPECT_TRUE(EqualIgnoringCase("Halvek_UK.upi", "HALVEK_uk.UPI"));
    // The capital and the small letter differ in their second UTF-8 byte, 0x84 against 0xA4, so
    // folding only ASCII letters would not be enough.
    EXPECT_TRUE(EqualIgnoringCase("\xC3\x84rger", "\xC3\xA4RGER"));  // Ärger, äRGER
    EXPECT_FALSE(EqualIgnoringCase("abc", "abcd"));
    EXPECT_FALSE(EqualIgnoringCase("a_b", "a-b"));
    EXPECT_TRUE(EqualIgnoringCase("", ""));
}

}  // namespace
}  // namespace nav
