// gfxsheet: draws polygon fills, text, archive frames and decoded pictures
// on a white headless surface and writes it as PNG (each channel widened
// from RGB565 by v * 255 / max, as the program's screenshots are).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/core/bmp_image.h"
#include "nav/platform/byte_source.h"
#include "nav/platform/screen.h"
#include "nav/text/text.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/jpeg_decoder.h"
#include "nav/ui/surface.h"

namespace {

using nav::PixelPoint;

// Turns one command line into one PNG: main takes an optional --size, has the Sheet set up a white
// RGB565 buffer, then hands the other arguments to Fill, Text, Image or Decode. Each of these
// parses its own options, draws through the sheet's Surface into that buffer, prints what it
// measured and ends in Sheet::Save. Fonts and image archives reach the drawing code through the
// globals pgFontMgr and pgBitmapArchive, which a command points at a local object before drawing
// and sets back to null afterwards. Exit code 2 stands for bad arguments or bad fill input, 1 for
// work that failed.
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;

void Usage() {
    std::fputs(
        "usage: gfxsheet [--size WxH] COMMAND ...\n"
        "  fill [--multi] [--pattern] RINGS OUT.png\n"
        "      RINGS: a file with one ring a line, points x,y separated by blanks.\n"
        "      Each ring filled black with its outline, or with --multi all rings\n"
        "      together without outline (holes); --pattern tiles an 8 x 8 checker\n"
        "      frame instead. Prints filled=<changed pixels>.\n"
        "  text [--style N|B|I|IB] [--cell W,H] [--at X,Y] [--angle DEG] [--halo]\n"
        "       [--rect X,Y,W,H] TEXT OUT.png\n"
        "      TEXT (UTF-8) in black at X,Y (default 10,10) in the style at the\n"
        "      cell size (default 24,24 on an 800-wide surface, else 14,14);\n"
        "      --halo white with a black halo; --angle rotated counter-clockwise\n"
        "      (the regular face at the cell size); --rect clipped to the\n"
        "      rectangle, drawn at its top-left. Prints width= height= leading=,\n"
        "      with --angle also box= (the rotated box around X,Y).\n"
        "  image --card CARD [--800] [--at X,Y] [--gray | --alpha N/D |\n"
        "        --tint RRGGBB,N/D] SET FRAME OUT.png\n"
        "      A frame of the card's image archive (bitmap.800.arc with --800).\n"
        "      Prints kind= width= height=, or 'no set NAME' (exit 1).\n"
        "  decode FILE OUT.png\n"
        "      A JPEG or BMP picture at 0,0. Prints width= height=, or\n"
        "      'error: WHY' (exit 1).\n"
        "The surface is 800x480 unless --size says otherwise; fonts come from\n"
        "the DejaVu folder of the Debian font packages.\n",
        stderr);
}

// The first number must stop exactly at sep and the second at the end of the string, so with a
// comma "24,24" passes while "24" and "24,24px" fail. a and b are written only after both halves
// have parsed, so a malformed string leaves the caller's values alone. A sign is accepted, which
// lets points lie left of or above the sheet.
bool ParsePair(const std::string& s, char sep, int32_t& a, int32_t& b) {
    char* end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no digits; without the first test ",5" would
    // pass as 0,5.
    if (end == s.c_str() || *end != sep) return false;
    const char* second = end + 1;
    const long y = std::strtol(second, &end, 10);
    if (end == second || *end != '\0') return false;
    a = static_cast<int32_t>(x);
    b = static_cast<int32_t>(y);
    return true;
}

bool ParseInt(const std::string& s, int32_t& v) {
    char* end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0') return false;
    v = static_cast<int32_t>(x);
    return true;
}

// The parts are stored as they are read, so a failed call can leave v partly filled; Text returns
// at once in that case.
bool ParseQuad(const std::string& s, int32_t v[4]) {
    std::istringstream in(s);
    std::string part;
    for (int k = 0; k < 4; ++k) {
        if (!std::getline(in, part, ',') || !ParseInt(part, v[k])) return false;
    }
    // With "1,2,3,4,5" the fourth part ends at its comma and the peek sees the 5, so a fifth
    // number is refused.
    return in.peek() == EOF;
}

// The white surface and its pixels.
struct Sheet {
    int32_t width = 800;
    int32_t height = 480;
    std::vector<uint16_t> pixels;
    nav::TextContext text;
    nav::Surface surface;

    // Needs the final width and height, and must run before any drawing. The surface writes
    // straight into pixels, so resizing the vector later would leave it with a stale pointer.
    void Make() {
        pixels.assign(static_cast<size_t>(width) * height, kWhite);
        // The row length is given in bytes, two for each RGB565 pixel, while Present in Save is
        // passed the plain width.
        surface.Attach(&text, pixels.data(), width, height, width * 2, 0, 0);
    }
    bool Save(const std::string& path) const {
        auto screen = nav::platform::CreateHeadlessScreen(width, height);
        return screen->Present(pixels.data(), width, height, width) && screen->SavePng(path);
    }
    // Compares the final buffer with white, so a pixel painted by two overlapping rings counts
    // once.
    int64_t Changed() const {
        int64_t n = 0;
        for (uint16_t p : pixels) n += p != kWhite;
        return n;
    }
};

// Reads the rings into two flat arrays: points holds all rings end to end and sizes the length of
// each. Lines of 4 and 3 points give sizes {4, 3} and 7 points. The two must stay in step, as a
// ring's start is known only from the sizes before it.
int Fill(Sheet& sheet, const std::vector<std::string>& args) {
    bool multi = false, pattern = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (a == "--multi") {
            multi = true;
        } else if (a == "--pattern") {
            pattern = true;
        } else if (a.rfind("--", 0) == 0) {
            // A search from position 0 can match only at the very start, so this branch catches
            // unknown options and not file names with "--" inside.
            Usage();
            return 2;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 2) {
        Usage();
        return 2;
    }
    std::ifstream in(rest[0]);
    if (!in) {
        std::fprintf(stderr, "gfxsheet: cannot read %s\n", rest[0].c_str());
        return 2;
    }
    std::vector<PixelPoint> points;
    std::vector<uint16_t> sizes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        size_t n = 0;
        while (words >> word) {
            PixelPoint p;
            if (!ParsePair(word, ',', p.x, p.y)) {
                std::fprintf(stderr, "gfxsheet: bad point '%s'\n", word.c_str());
                return 2;
            }
            points.push_back(p);
            ++n;
        }
        // The counts are stored in 16 bits: 65536 points would wrap to 0 and shift the start of
        // the rings after it.
        if (n > 0xFFFF) {
            std::fprintf(stderr, "gfxsheet: a ring of more than 65535 points\n");
            return 2;
        }
        // A blank line adds no points and no size, so it does not produce an empty ring.
        if (n > 0) sizes.push_back(static_cast<uint16_t>(n));
    }

    // The checker pattern: an 8 x 8 frame of 4-pixel squares in an archive
    // held in memory.
    nav::BitmapArchive archive;
    int32_t slot = -1;
    if (pattern) {
        nav::cardbuilder::ArchiveSet set{"PATTERN", {}};
        nav::cardbuilder::ArchiveFrame frame;
        frame.width = frame.height = 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The sum is odd in the top right and bottom left squares: x=5, y=2 gives 1 + 0
                // and the lighter value, x=5, y=6 gives 1 + 1 and black. Neither value is white,
                // so Changed can count both.
                frame.pixels.push_back(((x / 4) + (y / 4)) % 2 ? 0x8410 : kBlack);
            }
        }
        set.frames.push_back(frame);
        std::vector<uint8_t> bytes;
        std::string error;
        if (!nav::cardbuilder::EncodeImageArchive({set}, &bytes, &error)) {
            std::fprintf(stderr, "gfxsheet: %s\n", error.c_str());
            return 1;
        }
        archive.OpenSource(std::make_unique<nav::platform::MemoryByteSource>(std::move(bytes)));
        // The fill calls below receive only a slot number, so the archive it belongs to has to be
        // installed here first and stay alive until they are done.
        nav::pgBitmapArchive = &archive;
        slot = archive.OpenSet("PATTERN");
    }
    const int32_t mode = pattern ? nav::kFillModeImage : 0;
    if (multi) {
        sheet.surface.FillMultiPolygon(static_cast<int32_t>(sizes.size()), sizes.data(),
                                       points.data(), kBlack, mode, slot, 0);
    } else {
        const PixelPoint* ring = points.data();
        for (uint16_t n : sizes) {
            sheet.surface.FillPolygon(n, ring, kBlack, mode, slot, 0);
            // Moves to the next ring in the flat array: after a first ring of 4 points the second
            // starts at points[4].
            ring += n;
        }
    }
    // The archive is local to this function, so the global must not keep pointing at it after the
    // return.
    nav::pgBitmapArchive = nullptr;
    std::printf("filled=%lld\n", static_cast<long long>(sheet.Changed()));
    return sheet.Save(rest[1]) ? 0 : 1;
}

int Text(Sheet& sheet, const std::vector<std::string>& args) {
    std::string style = "N";
    // main has already applied --size, so the default follows the real sheet width.
    const int32_t defaultCell = sheet.width == 800 ? 24 : 14;
    int32_t cellW = defaultCell, cellH = defaultCell, x = 10, y = 10, angle = 0;
    int32_t rect[4] = {0, 0, 0, 0};
    bool rotated = false, halo = false, clipped = false;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that lacks its value because it comes last fails its own branch, falls through
        // to the "--" test and prints the usage.
        const bool hasValue = i + 1 < args.size();
        if (a == "--style" && hasValue) {
            style = args[++i];
            if (style != "N" && style != "B" && style != "I" && style != "IB") {
                Usage();
                return 2;
            }
        } else if (a == "--cell" && hasValue) {
            if (!ParsePair(args[++i], ',', cellW, cellH)) {
                Usage();
                return 2;
            }
        } else if (a == "--at" && hasValue) {
            if (!ParsePair(args[++i], ',', x, y)) {
                Usage();
                return 2;
            }
        } else if (a == "--angle" && hasValue) {
            if (!ParseInt(args[++i], angle)) {
                Usage();
                return 2;
            }
            rotated = true;
        } else if (a == "--rect" && hasValue) {
            if (!ParseQuad(args[++i], rect)) {
                Usage();
                return 2;
            }
            clipped = true;
        } else if (a == "--halo") {
            halo = true;
        } else if (a.rfind("--", 0) == 0) {
            Usage();
            return 2;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 2) {
        Usage();
        return 2;
    }
    // The font setup is chosen from the sheet size, so the same text can come out differently with
    // another --size.
    nav::FontMgr fonts(nav::LayoutFontConfig(sheet.width, sheet.height));
    nav::pgFontMgr = &fonts;
    nav::Surface& s = sheet.surface;
    const std::string key = "VERA_SANS_" + style;
    const int32_t font = s.GetFont(key.c_str());
    s.SetFontSize(font, cellW, cellH);
    if (rotated) {
        // The cell size is given a second time for rotated text, besides the SetFontSize call
        // above.
        s.SetRotatedFontSize(cellW, cellH);
        s.SetFontAngle(font, angle);
    }
    const std::string& text = rest[0];
    // This is the length in UTF-8 bytes, not in characters: a two-byte letter counts as 2.
    const auto length = static_cast<int32_t>(text.size());
    // The order of the tests sets the precedence: --rect wins over --halo, and the position from
    // --at is then not used for drawing.
    if (clipped) {
        s.DrawTextInRect(rect[0], rect[1], rect[2], rect[3], text.c_str(), length, font, kBlack);
    } else if (halo) {
        s.DrawHaloText(x, y, text.c_str(), length, font, kWhite, kBlack);
    } else {
        s.DrawText(x, y, text.c_str(), length, font, kBlack);
    }
    int32_t w = 0, h = 0;
    s.MeasureText(text.c_str(), length, font, w, h);
    nav::FontMetrics metrics;
    nav::GetFontMetrics(font, metrics);
    std::printf("width=%d height=%d leading=%d\n", w, h, metrics.internalLeading);
    if (rotated) {
        char16_t units[256];
        const size_t n = nav::Utf8ToUtf16(text, units);
        PixelPoint first;
        int32_t c[8];
        s.GetRotatedTextBox(x, y, units, static_cast<int32_t>(n), font, first, c);
        // c holds the four corners as x,y pairs, printed in the order GetRotatedTextBox stores
        // them.
        std::printf("box=%d,%d %d,%d %d,%d %d,%d\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    // The font is released while its manager is still installed; clearing the global comes last
    // because fonts is a local object.
    s.ReleaseFont(font);
    nav::pgFontMgr = nullptr;
    return sheet.Save(rest[1]) ? 0 : 1;
}

// Accepts "1/2" as num 1 and den 2 and refuses a zero denominator. num and den may already be
// overwritten when it fails, so callers must not go on with them.
bool ParseFraction(const std::string& s, int32_t& num, int32_t& den) {
    return ParsePair(s, '/', num, den) && den != 0;
}

int Image(Sheet& sheet, const std::vector<std::string>& args) {
    std::string card;
    bool big = false;
    int32_t x = 0, y = 0;
    enum class Look { kPlain, kGray, kAlpha, kTint } look = Look::kPlain;
    int32_t num = 1, den = 1;
    uint16_t tint = 0;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--card" && hasValue) {
            card = args[++i];
        } else if (a == "--800") {
            big = true;
        } else if (a == "--at" && hasValue) {
            if (!ParsePair(args[++i], ',', x, y)) {
                Usage();
                return 2;
            }
        } else if (a == "--gray" && look == Look::kPlain) {
            // The looks exclude each other: once one is set, a second look option matches no
            // branch here and ends in the usage text.
            look = Look::kGray;
        } else if (a == "--alpha" && hasValue && look == Look::kPlain) {
            look = Look::kAlpha;
            if (!ParseFraction(args[++i], num, den)) {
                Usage();
                return 2;
            }
        } else if (a == "--tint" && hasValue && look == Look::kPlain) {
            look = Look::kTint;
            const std::string v = args[++i];
            const size_t comma = v.find(',');
            const std::string hex = v.substr(0, comma);
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(hex.c_str(), &end, 16);
            // Exactly six characters must precede the comma. A missing comma gives npos, which
            // also differs from 6, so the test stops before substr is called with comma + 1.
            if (comma != 6 || *end != '\0' || !ParseFraction(v.substr(comma + 1), num, den)) {
                Usage();
                return 2;
            }
            // For FF8000 the shifts yield red 255, green 128 and blue 0, which are then packed
            // into one 16-bit pixel.
            tint = nav::PackRgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        } else if (a.rfind("--", 0) == 0) {
            Usage();
            return 2;
        } else {
            rest.push_back(a);
        }
    }
    int32_t frame = 0;
    if (card.empty() || rest.size() != 3 || !ParseInt(rest[1], frame)) {
        Usage();
        return 2;
    }
    nav::BitmapArchive archive;
    archive.OpenHostFile(std::filesystem::path(card) / "tavrin" / "app" /
                         (big ? "bitmap.800.arc" : "bitmap.arc"));
    nav::pgBitmapArchive = &archive;
    const int32_t slot = nav::OpenImageSet(rest[0]);
    if (slot < 0) {
        std::printf("no set %s\n", rest[0].c_str());
        nav::pgBitmapArchive = nullptr;
        return 1;
    }
    uint32_t kind = 0;
    int32_t w = 0, h = 0;
    {
        // The lock lasts only for this block, so kind and size are copied out and f is not used
        // beyond it; drawing starts after the lock has ended.
        nav::LockedImageSet set(&archive, slot);
        if (const nav::ImageFrame* f = set.Frame(frame)) {
            kind = f->kind;
            w = f->width;
            h = f->height;
        } else {
            // Returning here means that a frame the set lacks gives a message and exit code 1, but
            // no PNG.
            std::printf("no frame %d in %s\n", frame, rest[0].c_str());
            nav::pgBitmapArchive = nullptr;
            return 1;
        }
    }
    nav::Surface& s = sheet.surface;
    switch (look) {
    case Look::kPlain: s.DrawImage(x, y, slot, frame); break;
    case Look::kGray: s.DrawImageGray(x, y, slot, frame); break;
    case Look::kAlpha: s.DrawImageAlpha(x, y, slot, frame, num, den); break;
    case Look::kTint: s.DrawImageTinted(x, y, slot, frame, tint, num, den); break;
    }
    // The slot belongs to the installed archive, so it is closed before the global is cleared.
    nav::CloseImageSet(slot);
    nav::pgBitmapArchive = nullptr;
    std::printf("kind=%u width=%d height=%d\n", kind, w, h);
    return sheet.Save(rest[2]) ? 0 : 1;
}

int Decode(Sheet& sheet, const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].rfind("--", 0) == 0) {
        Usage();
        return 2;
    }
    unsigned char magic[2] = {0, 0};
    if (FILE* f = std::fopen(args[0].c_str(), "rb")) {
        // A file shorter than two bytes counts as having no magic and goes on to the BMP reader.
        if (std::fread(magic, 1, 2, f) != 2) magic[0] = magic[1] = 0;
        std::fclose(f);
    } else {
        std::printf("error: cannot open %s\n", args[0].c_str());
        return 1;
    }
    int32_t w = 0, h = 0;
    std::vector<uint16_t> pixels;
    // FF D8 opens every JPEG stream. The choice rests on the content, so the file name's ending
    // does not matter.
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        std::string why;
        std::unique_ptr<uint16_t[]> jpeg = nav::DecodeJpegHostFile(args[0], w, h, &why);
        if (!jpeg) {
            std::printf("error: %s\n", why.c_str());
            return 1;
        }
        pixels.assign(jpeg.get(), jpeg.get() + static_cast<size_t>(w) * h);
    } else {
        nav::BmpImage bmp;
        if (bmp.LoadHostFile(args[0]) != 0) {
            std::printf("error: not a BMP picture the program reads\n");
            return 1;
        }
        w = bmp.Width();
        h = bmp.Height();
        pixels = bmp.ToRgb565();
    }
    // The picture's rows are packed without padding, so the row length is w * 2 bytes: 200 for a
    // picture 100 pixels wide.
    sheet.surface.CopyPixels(0, 0, 0, 0, w, h, pixels.data(), w * 2);
    std::printf("width=%d height=%d\n", w, h);
    return sheet.Save(args[1]) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Sheet sheet;
    if (args.size() >= 2 && args[0] == "--size") {
        // --size is recognised only before the command; after it, the command's own parser rejects
        // it. The limit of 4096 a side keeps the buffer within 4096 * 4096 * 2 bytes, which is 32
        // MiB.
        if (!ParsePair(args[1], 'x', sheet.width, sheet.height) || sheet.width <= 0 ||
            sheet.height <= 0 || sheet.width > 4096 || sheet.height > 4096) {
            Usage();
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        Usage();
        return 2;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    // Runs once the size is settled and before any command, since each of them draws on the
    // attached surface.
    sheet.Make();
    if (command == "fill") return Fill(sheet, args);
    if (command == "text") return Text(sheet, args);
    if (command == "image") return Image(sheet, args);
    if (command == "decode") return Decode(sheet, args);
    Usage();
    return 2;
}
