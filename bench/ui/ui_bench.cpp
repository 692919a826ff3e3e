// Drawing speed on an 800 x 480 surface: glyphs per second (20-character
// strings at sizes 14 to 24, 1-bit and anti-aliased, upright and
// rotated; plain and with a halo as the map's labels have), polygon fill
// of a map-like scene (a few hundred rings, some with holes, in colour and
// with a pattern), blended, tinted and 32-bit blits, and image sets loaded
// from the card's 800 archive.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"

namespace {

// Times text, area fills and image blits into an in-memory 16-bit screen, and the opening of image
// sets from an archive file. Set-up stands before each timed loop, so only the calls inside it
// count. Drawing that needs fonts or images finds them through a global pointer to a manager local
// to the benchmark; it is set before the loop and cleared before that manager goes out of scope.
// Rates are given in characters, pixels or bytes rather than calls, so each loop must match the
// amount of work reported after it.
constexpr int32_t kW = 800, kH = 480;

struct Screen {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t{kW} * kH, 0xFFFF);
    nav::TextContext text;
    nav::Surface surface;
    // The surface works on raw pointers into this object, with a row step of 1600 bytes (800
    // pixels of 2 bytes). A Screen must therefore stay where it was built, and pixels must not be
    // resized.
    Screen() { surface.Attach(&text, pixels.data(), kW, kH, kW * 2, 0, 0); }
};

// ---- Glyphs -------------------------------------------------------------------------

void DrawGlyphs(benchmark::State& state, bool halo) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const bool antiAliased = state.range(1) != 0;
    const int32_t angle = static_cast<int32_t>(state.range(2));
    nav::FontMgrConfig config;
    config.defaultSize = size;
    config.qualityThreshold = antiAliased ? 1 : 16777216;
    nav::FontMgr fonts(config);
    // Leaving here is possible without clean-up because the global pointer has not been set yet.
    if (!fonts.HasFaces()) {
        state.SkipWithError("no DejaVu fonts installed");
        return;
    }
    nav::pgFontMgr = &fonts;
    Screen screen;
    nav::Surface& s = screen.surface;
    const int32_t slot = s.GetFont("VERA_SANS_N");
    s.SetFontSize(slot, size, size);
    if (angle != 0) {
        s.SetRotatedFontSize(size, size);
        s.SetFontAngle(slot, angle);
    }
    const std::u16string text = u"Ringstraße 25, Tavrin";  // 20 characters
    // Serves both as the length handed to the draw call and as the items per iteration, so plain
    // and halo rates compare directly.
    const auto n = static_cast<int32_t>(text.size() - 1);
    int k = 0;
    for (auto _ : state) {
        // 7 and 5 share no factor, so the start point repeats only after 35 draws; k = 8, for
        // example, gives x = 150, y = 260.
        const int32_t x = 100 + (k % 7) * 50, y = 200 + (k % 5) * 20;
        if (halo) {
            s.DrawHaloTextW(x, y, text.data(), n, slot, 0x0000, 0xFFFF);
        } else {
            s.DrawTextW(x, y, text.data(), n, slot, 0x0000);
        }
        ++k;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(std::string(antiAliased ? "anti-aliased" : "1-bit") + (angle ? ", rotated" : ""));
    // fonts is about to be destroyed, and the global must not outlive it.
    nav::pgFontMgr = nullptr;
}

void BM_Glyphs(benchmark::State& state) { DrawGlyphs(state, false); }
void BM_HaloGlyphs(benchmark::State& state) { DrawGlyphs(state, true); }

// DrawGlyphs reads the values by position: {14, 1, 30} is size 14, anti-aliased, angle 30. An
// angle of 0 skips the rotated font set-up altogether.
BENCHMARK(BM_Glyphs)
    ->ArgNames({"size", "aa", "angle"})
    ->Args({14, 0, 0})
    ->Args({14, 1, 0})
    ->Args({24, 0, 0})
    ->Args({24, 1, 0})
    ->Args({14, 0, 30})
    ->Args({14, 1, 30})
    ->Args({24, 0, 30})
    ->Args({24, 1, 30});
BENCHMARK(BM_HaloGlyphs)
    ->ArgNames({"size", "aa", "angle"})
    ->Args({14, 0, 0})
    ->Args({16, 1, 0})
    ->Args({24, 1, 0})
    ->Args({14, 0, 30})
    ->Args({16, 1, 30});

// ---- Polygon fill ------------------------------------------------------------------------

// Map-like areas: irregular blobs of 8 to 24 points over the screen and a
// little beyond, a quarter of them with one or two holes.
struct Scene {
    // Runs parallel to points: entry i of both describes one area. The rings of an area lie end to
    // end in its point list, outline first, so sizes {12, 9} mean points 0 to 11 are the outline
    // and 12 to 20 a hole.
    std::vector<std::vector<uint16_t>> sizes;
    std::vector<std::vector<nav::PixelPoint>> points;
    int64_t pixels = 0;  // changed by one colour fill of the scene

    Scene() {
        // The fixed seed gives the same scene on each run, so results stay comparable. Adding or
        // reordering rng() calls changes all shapes drawn after them.
        std::mt19937 rng(3);
        // Appends one ring to out and returns its point count. The angle only grows while the
        // radius varies between 0.6 r and just under r, so the ring is jagged but does not cross
        // itself.
        auto blob = [&](double cx, double cy, double r, std::vector<nav::PixelPoint>& out) {
            const int n = 8 + static_cast<int>(rng() % 17);
            for (int k = 0; k < n; ++k) {
                const double a = 2 * M_PI * k / n;
                const double rr = r * (0.6 + 0.4 * (rng() % 1000) / 1000.0);
                out.push_back({static_cast<int32_t>(cx + rr * std::cos(a)),
                               static_cast<int32_t>(cy + rr * std::sin(a))});
            }
            return static_cast<uint16_t>(n);
        };
        for (int i = 0; i < 300; ++i) {
            const double cx = static_cast<double>(rng() % (kW + 100)) - 50;
            const double cy = static_cast<double>(rng() % (kH + 100)) - 50;
            const double r = 15 + rng() % 70;
            std::vector<uint16_t> ringSizes;
            std::vector<nav::PixelPoint> ringPoints;
            ringSizes.push_back(blob(cx, cy, r, ringPoints));
            // Of the 300 areas 75 get a hole and 38 of those a second one. The first hole reaches
            // at most r / 2 from the centre, which keeps it inside the outline.
            if (i % 4 == 0) {
                ringSizes.push_back(blob(cx - r / 4, cy, r / 4, ringPoints));
                if (i % 8 == 0) ringSizes.push_back(blob(cx + r / 3, cy + r / 4, r / 5, ringPoints));
            }
            sizes.push_back(ringSizes);
            points.push_back(ringPoints);
        }
        // Count what one fill changes, one polygon at a time on white.
        Screen screen;
        // Clearing before each area makes overlapping areas count in full, as the timed loop draws
        // them too, while parts off the screen add nothing.
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::fill(screen.pixels.begin(), screen.pixels.end(), 0xFFFF);
            Fill(screen.surface, i, 0, -1);
            for (uint16_t p : screen.pixels) pixels += p != 0xFFFF;
        }
    }
    void Fill(nav::Surface& s, size_t i, int32_t mode, int32_t slot) const {
        s.FillMultiPolygon(static_cast<int32_t>(sizes[i].size()), sizes[i].data(), points[i].data(), 0x0000,
                           mode, slot, 0);
    }
};

void BM_FillScene(benchmark::State& state) {
    // Built on the first call and shared by both variants, since the library may call this
    // function several times and the counting pass clears the screen 300 times.
    static const Scene scene;
    const bool pattern = state.range(0) != 0;
    nav::BitmapArchive archive;
    int32_t slot = -1;
    if (pattern) {
        nav::cardbuilder::ArchiveFrame f;
        f.width = f.height = 8;
        // Makes a checkerboard of 4 x 4 squares: i = 0 gives 0 (black), i = 4 and i = 32 give 1
        // (grey), and i = 36 gives 1 + 1 = 2, black again.
        for (int i = 0; i < 64; ++i) f.pixels.push_back(((i % 8) / 4 + i / 32) % 2 ? 0x8410 : 0x0000);
        std::vector<uint8_t> bytes;
        nav::cardbuilder::EncodeImageArchive({{"P", {f}}}, &bytes, nullptr);
        archive.OpenSource(std::make_unique<nav::platform::MemoryByteSource>(std::move(bytes)));
        nav::pgBitmapArchive = &archive;
        slot = archive.OpenSet("P");
    }
    Screen screen;
    for (auto _ : state) {
        for (size_t i = 0; i < scene.sizes.size(); ++i) scene.Fill(screen.surface, i, pattern ? nav::kFillModeImage : 0, slot);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * scene.pixels);
    state.SetLabel(std::string(pattern ? "pattern" : "colour") + ", " + std::to_string(scene.sizes.size()) +
                   " areas, pixels/s");
    nav::pgBitmapArchive = nullptr;
}
BENCHMARK(BM_FillScene)->ArgName("pattern")->Arg(0)->Arg(1);

// ---- Blits -------------------------------------------------------------------------------

void BM_Blit(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int32_t side = 64;
    nav::cardbuilder::ArchiveFrame f16, masked, f32;
    f16.width = f16.height = side;
    masked.kind = 1;
    masked.width = masked.height = side;
    // One bit per pixel, so 8 bytes a row and 512 in all; 0xB7 has six of its eight bits set.
    masked.mask.assign(size_t{side} / 8 * side, 0xB7);  // about 3 of 4 pixels drawn
    f32.kind = 2;
    f32.width = f32.height = side;
    for (int i = 0; i < side * side; ++i) {
        f16.pixels.push_back(static_cast<uint16_t>(i * 37));
        masked.pixels.push_back(static_cast<uint16_t>(0xF800 | i));
        // The casts wrap at 256, so the last byte, the alpha, runs through all its values within
        // every 256 pixels.
        f32.bgra.insert(f32.bgra.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), uint8_t(i * 5)});
    }
    std::vector<uint8_t> bytes;
    // The order of the frames fixes the image numbers 0, 1 and 2 used by the draw calls below.
    nav::cardbuilder::EncodeImageArchive({{"B", {f16, masked, f32}}}, &bytes, nullptr);
    nav::BitmapArchive archive;
    archive.OpenSource(std::make_unique<nav::platform::MemoryByteSource>(std::move(bytes)));
    nav::pgBitmapArchive = &archive;
    const int32_t slot = archive.OpenSet("B");
    Screen screen;
    nav::Surface& s = screen.surface;
    int k = 0;
    for (auto _ : state) {
        // The remainders keep the whole block on the screen, so no call is clipped and the pixel
        // count per call holds.
        const int32_t x = (k * 67) % (kW - side), y = (k * 31) % (kH - side);
        switch (kind) {
        case 0: s.DrawImageAlpha(x, y, slot, 0, 1, 2); break;        // blended block
        case 1: s.DrawImageTinted(x, y, slot, 1, 0x07FF, 3, 4); break;  // tinted through a mask
        case 2: s.DrawImage(x, y, slot, 2); break;                    // 32-bit by its alpha
        case 3: s.FillRectAlpha(0, 0, kW, kH / 8, 0x0000, 1, 2); break;  // darkened band
        }
        ++k;
    }
    // Counts the full area, 4096 pixels for a block and 48000 for the band, including pixels that
    // the mask leaves out.
    const int64_t perCall = kind == 3 ? int64_t{kW} * (kH / 8) : int64_t{side} * side;
    state.SetItemsProcessed(state.iterations() * perCall);
    // Indexed by kind, so a new case needs a name here and a wider range in the registration.
    static const char* kNames[] = {"blended 16-bit", "tinted masked", "32-bit alpha", "blended rectangle"};
    state.SetLabel(std::string(kNames[kind]) + ", pixels/s");
    nav::pgBitmapArchive = nullptr;
}
BENCHMARK(BM_Blit)->ArgName("kind")->DenseRange(0, 3);

// ---- Set loading ---------------------------------------------------------------------------

void BM_LoadSets(benchmark::State& state) {
    // The card's archives, built once and removed at exit.
    struct Card {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("ui_bench_" + std::to_string(::getpid()));
        Card() {
            std::string error;
            if (!nav::cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir, &error)) {
                // A failure is only printed here; the benchmark is skipped later if the archive
                // cannot be opened.
                std::fprintf(stderr, "ui_bench: %s\n", error.c_str());
            }
        }
        ~Card() {
            std::error_code ec;
            // The error_code form keeps a failed removal from throwing out of the destructor.
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Card card;
    const std::filesystem::path arc = card.dir / "tavrin/app/bitmap.800.arc";
    nav::BitmapArchive archive;
    if (!archive.OpenHostFile(arc)) {
        state.SkipWithError("no archive");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : {"MENU", "COMMON", "LOGO", "LOGO_BOX", "LOGO_OEM"}) {
            const int32_t slot = archive.OpenSet(name);
            {
                // The inner block ends the lock before CloseSet is called on the same slot. A set
                // that yields no data adds no bytes.
                nav::LockedImageSet set(&archive, slot);
                if (set.get()) bytes += static_cast<int64_t>(set.get()->bufferBytes);
            }
            archive.CloseSet(slot);
        }
    }
    // bytes has already been summed over all iterations, so it is not multiplied by their number
    // as the item counts above are.
    state.SetBytesProcessed(bytes);
    state.SetLabel("bitmap.800.arc, every set");
}
BENCHMARK(BM_LoadSets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
