// Golden sheets: gfxsheet's pictures of fills, text and archive frames,
// compared pixel for pixel with those kept in tests/data/ui.
//
// Text pictures depend on the font files and on FreeType: their digests
// and the FreeType version the sheets were made with are kept in
// tests/data/ui/fonts.md5, and a text sheet fails with a message naming the
// difference when the installed ones are others. To make the sheets again
// (after a deliberate change), run this binary with NAV_UPDATE_GOLDENS=1.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/core/md5.h"
#include "nav/test/temp_dir.h"

// POSIX leaves it to the program to declare this. It is passed on so that gfxsheet runs with the
// test's own environment.
extern char** environ;

namespace nav {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(NAV_TEST_DATA_DIR) / "ui";
const fs::path kFonts = "/usr/share/fonts/truetype/dejavu";
// This order is also the order of the lines in fonts.md5, which is compared as one text; a change
// here needs the record made again.
const char* const kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                  "DejaVuSans-BoldOblique.ttf"};

// Only the exact value 1 turns updating on; an empty value, 0 or yes leaves the goldens as they
// are.
bool Updating() {
    const char* v = std::getenv("NAV_UPDATE_GOLDENS");
    return v != nullptr && std::string(v) == "1";
}

struct SheetRun {
    // Stays -1 when the program could not be started, and is also -1 when a signal ended it, so
    // neither can be taken for an exit code of its own.
    int exitCode = -1;
    std::string out;
};

// Runs gfxsheet to its end and returns what it printed. Standard output goes through a file rather
// than a pipe, so there is nothing to drain while the child runs.
SheetRun RunSheet(const std::vector<std::string>& args, const fs::path& outFile) {
    std::vector<char*> argv;
    std::string exe = NAV_GFXSHEET_EXE;
    argv.push_back(exe.data());
    // The argument list wants writable char pointers, so the strings are copied first. The
    // pointers are taken from the copy, which must stay alive and unchanged until the spawn has
    // returned.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only descriptor 1 is redirected. The file is cut to nothing first, since the sheets share
    // one output file and a shorter print would otherwise keep the tail of a longer one.
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    SheetRun r;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(outFile);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    return r;
}

// RGBA pixels of a PNG; empty when it cannot be read.
std::vector<uint8_t> PngPixels(const fs::path& path, uint32_t& w, uint32_t& h) {
    png_image image;
    // libpng's simplified interface wants the struct cleared and its version set before the first
    // call. The format has to be set before the size is computed, because PNG_IMAGE_SIZE depends
    // on it.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return pixels;
}

std::string FileDigest(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A word in place of a digest cannot match a recorded one, and it shows in the failure text
    // which font is absent.
    if (!in) return "missing";
    Md5 md5;
    char buf[4096];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and ends the loop, but its bytes still count: 5000
        // bytes arrive as 4096 and then 904.
        if (in.gcount() > 0) md5.Update(buf, static_cast<size_t>(in.gcount()));
    }
    return Md5ToHex(md5.Final());
}

// "<md5>  <file>" per font and "freetype <version>", as fonts.md5 holds them.
std::string InstalledFonts() {
    std::string s;
    for (const char* f : kFontFiles) s += FileDigest(kFonts / f) + "  " + f + "\n";
    FT_Library lib = nullptr;
    FT_Int major = 0, minor = 0, patch = 0;
    // If FreeType cannot be started, the version stays 0.0.0 and is compared like any other.
    if (FT_Init_FreeType(&lib) == 0) {
        FT_Library_Version(lib, &major, &minor, &patch);
        FT_Done_FreeType(lib);
    }
    s += "freetype " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "\n";
    return s;
}

// A file that cannot be opened reads as an empty text, so an absent fonts.md5 fails the comparison
// instead of passing unnoticed.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Sheet {
    // Serves as the test's name and as the stem of its picture and text files, so it must be
    // unique and made of letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::vector<std::string> args;  // {rings} and {card} are filled in
    bool text;                      // depends on the fonts
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the
// struct's bytes.
void PrintTo(const Sheet& sheet, std::ostream* os) { *os << sheet.name; }

// Rings of the fill sheets: a map-like patch with holes, rings across the
// sheet's edges, a self-crossing star and a concave shape.
const char* kRings =
    "10,10 70,12 64,60 12,52\n"
    "25,22 40,22 40,40 25,40\n"
    "48,30 58,30 54,44\n"
    "100,-20 150,30 120,70 90,40\n"
    "130,80 170,130 90,130\n"
    "20,70 60,110 10,90 55,80 25,115\n"
    "-15,60 5,62 6,118 -20,100\n";

const std::vector<Sheet>& Sheets() {
    static const std::vector<Sheet> kSheets = {
        {"fill_rings", {"--size", "160x120", "fill", "{rings}"}, false},
        {"fill_multi", {"--size", "160x120", "fill", "--multi", "{rings}"}, false},
        {"fill_pattern", {"--size", "160x120", "fill", "--multi", "--pattern", "{rings}"}, false},
        {"text_n_10", {"text", "--cell", "10,10", "The quick brown fox jumps over 0123456789"}, true},
        {"text_n_14", {"text", "--cell", "14,14", "The quick brown fox jumps over 0123456789"}, true},
        {"text_b_16", {"text", "--style", "B", "--cell", "16,16", "Bold: Straße Ürümqi Łódź Ça va?"}, true},
        {"text_i_20", {"text", "--style", "I", "--cell", "20,20", "Italic wayfinding 25 km/h"}, true},
        {"text_ib_24", {"text", "--style", "IB", "--cell", "24,24", "Bold italic: Avenue 1066"}, true},
        {"text_n_32", {"text", "--cell", "32,32", "Tavrin Ščedro ÅØ jgq"}, true},
        {"text_b_28_small", {"--size", "480x272", "text", "--style", "B", "--cell", "28,28", "1-bit at 28"}, true},
        {"text_halo_24", {"text", "--halo", "--style", "B", "--at", "20,40", "--cell", "24,24", "Halo Road 7"}, true},
        {"text_rect", {"text", "--rect", "10,10,150,16", "--cell", "24,24", "Clipped to a rectangle"}, true},
        {"text_angle_30", {"text", "--angle", "30", "--at", "300,300", "--cell", "16,16", "Rotated thirty"}, true},
        {"text_angle_90", {"text", "--angle", "90", "--at", "400,400", "--cell", "20,20", "Upwards Lane"}, true},
        {"text_angle_200", {"text", "--angle", "200", "--at", "500,200", "--cell", "16,16", "Upside down"}, true},
        {"text_angle_neg45", {"text", "--angle", "-45", "--at", "100,100", "--cell", "16,16", "Minus forty-five"}, true},
        {"text_angle_small", {"--size", "480x272", "text", "--angle", "60", "--at", "100,220", "--cell", "14,14", "1-bit rotated"}, true},
        {"image_close_800", {"--size", "100x80", "image", "--card", "{card}", "--800", "--at", "10,10", "MENU", "13"}, false},
        {"image_mark", {"--size", "140x50", "image", "--card", "{card}", "--at", "5,5", "LOGO", "1"}, false},
        {"image_mark_alpha", {"--size", "140x50", "image", "--card", "{card}", "--at", "5,5", "--alpha", "1/2", "LOGO", "1"}, false},
        {"image_tint", {"--size", "40x40", "image", "--card", "{card}", "--at", "4,4", "--tint", "FF8000,3/4", "MENU", "72"}, false},
        {"image_logo_gray", {"--size", "480x272", "image", "--card", "{card}", "--gray", "LOGO", "0"}, false},
        {"image_logo_800", {"image", "--card", "{card}", "--800", "LOGO", "6"}, false},
    };
    return kSheets;
}

class GoldenSheetTest : public ::testing::TestWithParam<Sheet> {
protected:
    static void SetUpTestSuite() {
        // One folder serves the whole suite: the rings file is written once here, and the card is
        // added to it when first needed.
        work_ = new test::TempDir;
        std::ofstream(*work_ / "rings.txt") << kRings;
    }
    // The card's archives, built for the sheets that draw from them.
    static fs::path Card() {
        const fs::path card = work_->path() / "card";
        // The folder's presence marks the card as built: the first sheet with {card} writes it,
        // and later ones in the same run reuse it.
        if (!fs::exists(card)) {
            std::string error;
            EXPECT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, card, &error)) << error;
        }
        return card;
    }
    static void TearDownTestSuite() {
        delete work_;
        work_ = nullptr;
    }
    static test::TempDir* work_;
};

test::TempDir* GoldenSheetTest::work_ = nullptr;

TEST_P(GoldenSheetTest, MatchesItsGolden) {
    const Sheet& sheet = GetParam();
    // Runs first, so that other fonts are named as the cause instead of showing up as thousands of
    // differing pixels. It is passed over when updating, since the record is about to be written
    // anew.
    if (sheet.text && !Updating()) {
        const std::string installed = InstalledFonts();
        const std::string recorded = ReadText(kData / "fonts.md5");
        ASSERT_EQ(installed, recorded)
            << "the installed DejaVu fonts or FreeType differ from those the golden text sheets "
               "were made with; check the text sheets by eye and make them again with "
               "NAV_UPDATE_GOLDENS=1";
    }
    std::vector<std::string> args;
    for (const std::string& a : sheet.args) {
        if (a == "{rings}") {
            args.push_back((work_->path() / "rings.txt").string());
        } else if (a == "{card}") {
            args.push_back(Card().string());
        } else {
            args.push_back(a);
        }
    }
    const fs::path png = work_->path() / (std::string(sheet.name) + ".png");
    // The output picture is the last argument gfxsheet gets, after the sheet's own ones.
    args.push_back(png.string());
    const SheetRun run = RunSheet(args, work_->path() / "out.txt");
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const fs::path goldenPng = kData / (std::string(sheet.name) + ".png");
    const fs::path goldenTxt = kData / (std::string(sheet.name) + ".txt");
    // Updating keeps the picture, the printed text and the font record, then returns without
    // comparing. Each updated sheet rewrites fonts.md5, which speaks for all text sheets, so make
    // them again together rather than one by one.
    if (Updating()) {
        fs::create_directories(kData);
        fs::copy_file(png, goldenPng, fs::copy_options::overwrite_existing);
        std::ofstream(goldenTxt, std::ios::binary) << run.out;
        std::ofstream(kData / "fonts.md5", std::ios::binary) << InstalledFonts();
        return;
    }
    EXPECT_EQ(run.out, ReadText(goldenTxt));
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    const std::vector<uint8_t> got = PngPixels(png, w, h);
    const std::vector<uint8_t> want = PngPixels(goldenPng, gw, gh);
    ASSERT_FALSE(want.empty()) << "no golden " << goldenPng;
    // The sizes must agree before the loop, which indexes both buffers by the golden's length. A
    // new picture that could not be read has size 0 by 0 and stops here.
    ASSERT_EQ(w, gw);
    ASSERT_EQ(h, gh);
    // first starts above any pixel index, so the first difference replaces it. At a width of 160,
    // a difference at byte 8000 is pixel 2000, reported as 80,12.
    size_t differ = 0, first = want.size();
    for (size_t i = 0; i < want.size(); i += 4) {
        if (std::memcmp(&got[i], &want[i], 4) != 0) {
            ++differ;
            first = std::min(first, i / 4);
        }
    }
    EXPECT_EQ(differ, 0u) << "first differing pixel " << first % w << "," << first / w;
}

// The sheet's name becomes the end of the test's name, so one sheet can be picked with a filter
// such as *fill_rings.
INSTANTIATE_TEST_SUITE_P(Sheets, GoldenSheetTest, ::testing::ValuesIn(Sheets()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GfxSheetCommandTest, ExitCodes) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir.path() / "card", &error)) << error;
    // Starts with the two bytes that open a JPEG, then breaks off, so decoding gets past the
    // signature before it fails. The space after \xD8 also ends the hex escape.
    std::ofstream(dir / "bad.jpg") << "\xFF\xD8 cut short";
    const std::string out = (dir / "o.png").string();
    const std::string card = (dir / "card").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* printed;
    };
    // Exit code 2 stands for a command line that is refused, such as a size of 0 or --gray
    // together with --alpha; 1 stands for work that failed, such as an unknown set or an
    // unreadable picture.
    const Case cases[] = {
        {{}, 2, ""},
        {{"paint", out}, 2, ""},
        {{"--size", "0x4", "fill", out}, 2, ""},
        {{"text", "--style", "X", "T", out}, 2, ""},
        {{"text", "only-text"}, 2, ""},
        {{"image", "--card", card, "NOSUCH", "0", out}, 1, "no set NOSUCH\n"},
        {{"image", "--card", card, "--gray", "--alpha", "1/2", "MENU", "13", out}, 2, ""},
        {{"decode", (dir / "bad.jpg").string(), out}, 1, "error: "},
        {{"decode", (dir / "none.bmp").string(), out}, 1, "error: "},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const SheetRun r = RunSheet(c.args, dir / "out.txt");
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only the beginning is compared, as long as the expected text: "error: " checks seven
        // characters and leaves the rest of the message free, and an empty text accepts any
        // output.
        EXPECT_EQ(r.out.substr(0, std::strlen(c.printed)), c.printed);
    }
}

}  // namespace
}  // namespace nav
