// The junction view on an 800 x 480 screen: composing one view (the
// template document, background and overlay PNGs, signposts with rows
// and a shield), the copy-only repaint of a composed view, and template
// documents parsed per second. The folder is the card builder's own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "nav/cardbuilder/junction_folder.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/ui/font_mgr.h"

namespace {

// Everything the three benchmarks share: the folder on disk, the fonts, the window pixels and the
// screen that points at them. The screen holds plain pointers into this object, so it must stay in
// place while a view is shown.
struct Folder {
    std::filesystem::path root;
    nav::FontMgr fonts{nav::LayoutFontConfig(800, 480)};
    nav::TextContext context;
    nav::JunctionViewScreen screen;
    std::vector<uint16_t> window = std::vector<uint16_t>(800 * 480, 0);
    nav::Surface windowSurface;

    Folder() {
        // The process id keeps two runs at the same time out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("jvbench-" + std::to_string(::getpid()));
        nav::cardbuilder::JunctionFolderPlan plan;
        nav::cardbuilder::JunctionShape shape;
        shape.kind = 'E';
        plan.CodeOf(shape);
        plan.countries.insert("DE");
        std::string error;
        nav::cardbuilder::WriteJunctionFolder(root / "jv", 800, 480, plan, &error);
        // From here device paths such as \jv resolve below the temporary folder, which the
        // screen's folder and the parse benchmark rely on.
        nav::platform::DeviceFs::SetRoot(root);
        // Set before the buffers are created and the two fonts are fetched below.
        nav::pgFontMgr = &fonts;
        nav::CreateJunctionViewBuffers(800, 480, &context);
        // The pitch is in bytes: 800 pixels of 16 bits make 1600.
        windowSurface.Attach(&context, window.data(), 800, 480, 1600, 0, 0);
        screen.folder = "\\jv";
        screen.window = &windowSurface;
        screen.normalFont = nav::gJunctionBitmap.surface.GetFont("VERA_SANS_N");
        screen.boldFont = nav::gJunctionBitmap.surface.GetFont("VERA_SANS_B");
    }
    ~Folder() {
        // The buffers and the window surface go first, while the context, the fonts and the pixels
        // they were set up with still exist: members are destroyed only after this body. The files
        // are deleted last, once the device root no longer points at them.
        nav::FreeJunctionViewBuffers();
        windowSurface.Free();
        nav::pgFontMgr = nullptr;
        nav::platform::DeviceFs::ClearRoot();
        std::filesystem::remove_all(root);
    }
};

Folder& TheFolder() {
    // The first benchmark to run builds the folder before its timed loop. The others reuse it, and
    // it is removed at process exit.
    static Folder f;
    return f;
}

// Fills text row 1 with three destinations and row 0 with the road number. The texts are copied
// without a terminator, so each length must match its text: 8, 8 and 9 units for the destinations,
// 3 for "A 5" and 2 for exit "12".
nav::SignpostInfo Sign() {
    nav::SignpostInfo s;
    s.valid = 1;
    s.variant = 'R';
    std::snprintf(s.picture.data(), s.picture.size(), "GJV_000");
    std::snprintf(s.country.data(), s.country.size(), "DE");
    std::snprintf(s.further.data(), s.further.size(), "EXIT_A_R");
    const std::u16string items[] = {u"Lindenau", u"Auenheim", u"Flughafen"};
    for (size_t k = 0; k < 3; ++k) {
        std::copy(items[k].begin(), items[k].end(), s.texts.text[1][k].begin());
        s.texts.length[1][k] = static_cast<uint8_t>(items[k].size());
    }
    const std::u16string br = u"A 5";
    std::copy(br.begin(), br.end(), s.texts.text[0][0].begin());
    s.texts.length[0][0] = 3;
    s.texts.exit[0] = u'1';
    s.texts.exit[1] = u'2';
    s.texts.exitLength = 2;
    return s;
}

void BM_ComposeView(benchmark::State& state) {
    Folder& f = TheFolder();
    const nav::SignpostInfo sign = Sign();
    for (auto _ : state) {
        // Fresh buffers and a fresh due state in each round keep the last view from being reused,
        // so each call composes in full. The cost of freeing and creating the buffers is part of
        // the time. The last round leaves a set in place for whatever runs next.
        nav::FreeJunctionViewBuffers();
        nav::CreateJunctionViewBuffers(800, 480, &f.context);
        uint8_t st = nav::kJunctionViewDue;
        benchmark::DoNotOptimize(nav::ShowJunctionView(f.screen, sign, &st));
    }
}
BENCHMARK(BM_ComposeView)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
    Folder& f = TheFolder();
    const nav::SignpostInfo sign = Sign();
    uint8_t st = nav::kJunctionViewDue;
    // Composes the view once, untimed. The loop passes the same `st` on, with whatever this call
    // left in it, so the timed calls find the view already made.
    nav::ShowJunctionView(f.screen, sign, &st);
    for (auto _ : state) benchmark::DoNotOptimize(nav::ShowJunctionView(f.screen, sign, &st));
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond);

void BM_ParseDocument(benchmark::State& state) {
    // Called only for its effect: the document must be written and the device root set before the
    // load.
    TheFolder();
    for (auto _ : state) {
        // A new set for each round, so that no load starts from the templates of the one before.
        // Its construction and destruction are timed too.
        nav::JunctionTemplateSet set;
        benchmark::DoNotOptimize(nav::LoadJunctionTemplates(&set, "\\jv\\cfg\\GMS_DE.cfg.xml"));
    }
    // One document counts as one item, which makes the reported items per second the documents
    // parsed per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDocument);

}  // namespace

BENCHMARK_MAIN();
