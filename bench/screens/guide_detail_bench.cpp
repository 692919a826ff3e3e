// Each guide detail page built, filled from a full detail record and
// painted once at 800 x 480 with the DejaVu faces, from the maker's call
// to the end of the first paint (aim: under 20 ms a page; the club site
// with a description of 2 500 units). No image archive: the frames draw
// nothing, the text layout is the cost measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/screens/destination/guide_detail_pages.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

#include "bench_toolkit.h"

namespace {

constexpr int32_t kW = nav::bench::BenchToolkit::kW;
constexpr int32_t kH = nav::bench::BenchToolkit::kH;

// Adds only start and stop to the shared toolkit. A failed start leaves the object usable, because
// the benchmark reads `error` before it makes any page.
struct DetailBench : nav::bench::BenchToolkit {

    DetailBench() {
        if (!StartScreen()) return;
        // The empty sink drops page reports, so handling them adds no output cost to the measured
        // time.
        nav::SetPageReportSink([](std::string_view) {});
    }
    ~DetailBench() {
        // The base members are still alive here, since a derived destructor runs before them. Stop
        // is called after a failed start too.
        Stop();
    }
};

DetailBench* TheBench() {
    // Built on the first call and kept until the process exits, so the start-up is paid once,
    // outside the timed part, however often the library calls the benchmark.
    static DetailBench bench;
    return &bench;
}

// Copies as many units as the field's array holds, cuts the rest and records the count in the
// field's own length type. Units behind that count keep their old values.
template <typename T>
void Fill(T* field, const std::u16string& text) {
    const size_t n = std::min(text.size(), field->text.size());
    std::copy_n(text.begin(), n, field->text.begin());
    field->length = static_cast<decltype(field->length)>(n);
}

// The detail type runs one ahead of the kind from 4 on: kind 4 takes Type5Detail, 5 takes
// Type6Detail and 6 lands in the default case with Type7Detail.
nav::GuideDetailRequest Request(int32_t kind) {
    nav::GuideDetailRequest q;
    q.kind = kind;
    q.title = u"Camping am See";
    q.link = nav::LinkRef{3, 4, 0x8001};
    q.fields.fill(0xFF);
    const std::u16string text = u"Seestrasse 12, 79822 Titisee-Neustadt, Hochschwarzwald";
    switch (kind) {
        case 2: {
            nav::search::Type2Detail d;
            for (auto& t : d.texts) Fill(&t, text);
            for (auto& t : d.more) Fill(&t, u"12.50");
            // Must follow the loop above, which has put the price text in these two entries as
            // well.
            Fill(&d.more[4], u"2026-04-01");
            Fill(&d.more[5], u"2026-10-31");
            q.detail = d;
            break;
        }
        case 3: {
            nav::search::Type3Detail d;
            for (auto& t : d.texts) Fill(&t, text);
            q.detail = d;
            break;
        }
        case 4: {
            nav::search::Type5Detail d;
            // These texts take a whole string by assignment, so Fill and its cut to a fixed array
            // are not needed.
            for (auto& t : d.texts) t = text;
            q.detail = d;
            break;
        }
        case 5: {
            nav::search::Type6Detail d;
            for (auto& t : d.texts) Fill(&t, text);
            q.detail = d;
            break;
        }
        default: {
            nav::search::Type7Detail d;
            for (auto& t : d.texts) Fill(&t, text);
            Fill(&d.text14, text);
            for (auto& t : d.later) Fill(&t, text);
            std::u16string description;
            while (description.size() < 2500) description += u"<p>A quiet site by the lake, with a shop, </p>";
            // One paragraph has 46 units, so the loop stops after 55 of them at 2530. The cut to
            // 2500 ends inside the last paragraph and leaves its tag open.
            description.resize(2500);
            Fill(&d.text19, description);
            Fill(&d.text20, text);
            q.detail = d;
            break;
        }
    }
    return q;
}

void BM_GuideDetailBuildFillAndPaint(benchmark::State& state) {
    DetailBench* b = TheBench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    const auto kind = static_cast<int32_t>(state.range(0));
    const nav::GuideDetailRequest q = Request(kind);
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nav::GuideDetailPage* page = nav::MakeGuideDetailPage(q);
        page->Show();
        b->Pump();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Only maker, Show and the first Pump count. Destroying the page and pumping again happen
        // after the clock was read, and UseManualTime below makes the library use this value.
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        page->Destroy();
        b->Pump();
    }
    // The slowest single iteration of this run, beside the mean the library reports: 0.018 s shows
    // as 18.
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_GuideDetailBuildFillAndPaint)
    ->DenseRange(2, 6)
    ->ArgName("kind")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
