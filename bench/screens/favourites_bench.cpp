// The favourites store: its painter over one 800 x 480 map frame at scale
// 50,000 with 150 memos, all of them inside the view or all outside it
// (names measured and drawn with the DejaVu faces and their halo; without
// an image archive the icons cost their look-up only), and the sorted
// insert of a memo into a list of 149.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"

namespace {

constexpr int32_t kW = 800;
constexpr int32_t kH = 480;
constexpr uint32_t kScale = 50000;
const nav::MapPoint kCentre{800000, 4800000};

class BenchStyles final : public nav::DrawStyleSet {
public:
    BenchStyles() { Init(nullptr, nav::StyleTableSizes{}); }
    int32_t GetSkyHeight() const override { return 0; }
    void GetSkyStyle(const nav::MapSkyStyle** out) override { *out = &sky_; }
    bool ShowsRoadClass(int32_t) const override { return true; }

private:
    nav::MapSkyStyle sky_;
};

nav::PosMemo BenchMemo(const std::u16string& name, nav::MapPoint at) {
    nav::PosMemo m;
    m.kind = static_cast<uint8_t>(at.x % 40 < 0 ? -(at.x % 40) : at.x % 40);
    m.position = at;
    nav::SetShortName(&m.name, name.data(), static_cast<uint32_t>(name.size()), 0);
    return m;
}

std::u16string BenchName(int i) {
    const std::string s = "Stop " + std::to_string(1000 + i * 7 % 997);
    return std::u16string(s.begin(), s.end());
}

void BM_FavouritesPaint(benchmark::State& state) {
    const bool inView = state.range(0) != 0;
    nav::FontMgr fonts(nav::LayoutFontConfig(kW, kH));
    if (!fonts.HasFaces()) {
        state.SkipWithError("no DejaVu fonts installed");
        return;
    }
    nav::pgFontMgr = &fonts;
    std::vector<uint16_t> pixels(size_t{kW} * kH, 0xFFFF);
    nav::TextContext text;
    nav::Surface surface;
    surface.Attach(&text, pixels.data(), kW, kH, kW * 2, 0, 0);
    nav::MapPainter painter;
    painter.Bind(&surface, nav::kDefaultPixelsPerMetre, nav::kDefaultPixelsPerMetre);
    BenchStyles styles;
    styles.SetScale(kScale);
    nav::MapFrame frame;
    frame.Init(nav::MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &painter, &styles, 64, 64);
    auto setup = [&] { frame.Setup(kScale, {kW / 2, kH / 2}, kCentre, 0, 0, nav::kViewFlat, 0); };
    setup();
    {
        nav::FavouriteMgr mgr;
        mgr.Init(&surface, 40, 40, 0x0000, 0xFFFF);
        // A grid over the view, or the same grid a whole view width away.
        const int32_t shift = inView ? 0 : 2 * kW;
        for (int i = 0; i < nav::FavouriteMgr::kMaxMemos; ++i) {
            const nav::PixelPoint p{20 + (i % 15) * 52 + shift, 20 + (i / 15) * 44};
            mgr.AddMemo(BenchMemo(BenchName(i), frame.transform().ScreenToMap(p)), false);
        }
        nav::FavPlace home;
        home.valid = 1;
        home.position = kCentre;
        mgr.SetHome(home);
        int64_t frames = 0;
        for (auto _ : state) {
            mgr.Paint(frame, frame.transform(), frame.corners(), 1);
            // The frame's label rectangles grow with every paint: a new
            // frame now and then, outside the timing.
            if (++frames % 64 == 0) {
                state.PauseTiming();
                setup();
                state.ResumeTiming();
            }
        }
        state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
        state.counters["rects"] = static_cast<double>(frame.placedRects().size());
    }
    state.SetLabel(inView ? "150 memos in view" : "150 memos outside the view");
    nav::pgFontMgr = nullptr;
}
BENCHMARK(BM_FavouritesPaint)->Arg(1)->Arg(0);

// One insert into 149 memos in name order, undone by a removal so that
// the list stays at 149 (the pair is timed: the removal is one move of the
// memos behind it). The added name is taken: it is numbered and goes
// behind its namesake in the middle of the list.
void BM_FavouritesSortedInsert(benchmark::State& state) {
    nav::FavouriteMgr mgr;
    for (int i = 0; i < nav::FavouriteMgr::kMaxMemos - 1; ++i) {
        mgr.AddMemo(BenchMemo(BenchName(i), {i, i}), true);
    }
    const nav::PosMemo added = BenchMemo(BenchName(74), {1, 2});
    int32_t at = -1;
    mgr.AddMemo(added, true);
    for (int32_t i = 0; i < mgr.GetMemoCount(); ++i) {
        if (mgr.GetMemo(i)->position == added.position) at = i;
    }
    mgr.RemoveMemo(at);
    for (auto _ : state) {
        if (mgr.AddMemo(added, true) != 1) {
            state.SkipWithError("the insert was refused");
            return;
        }
        mgr.RemoveMemo(at);
    }
    state.counters["inserts"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["index"] = static_cast<double>(at);
}
BENCHMARK(BM_FavouritesSortedInsert);

}  // namespace

BENCHMARK_MAIN();
