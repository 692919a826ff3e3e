// What the program has before it makes a page, for the screen benchmarks:
// the card's 800 x 480 image archive, the DejaVu faces, a window manager
// over an 800 x 480 surface, the widget registry, the screen globals and
// the MENU and COMMON image sets. And the demo town's card that mkcard
// makes for them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::bench {

// The benchmarks derive from it. A derived destructor calls Stop() before
// it undoes anything its pages use: the pages go first.
class BenchToolkit {
public:
    static constexpr int32_t kW = 800;
    static constexpr int32_t kH = 480;

    BenchToolkit() = default;
    BenchToolkit(const BenchToolkit&) = delete;
    BenchToolkit& operator=(const BenchToolkit&) = delete;
    ~BenchToolkit() { Stop(); }

    // From the card in `dir` (none when empty); false with `error` set when
    // something is missing.
    bool Start(const std::filesystem::path& dir) {
        if (dir.empty()) {
            error = "no card";
            return false;
        }
        if (!archive_.OpenHostFile(dir / "tavrin" / "app" / "bitmap.800.arc")) {
            error = "the card has no 800 x 480 image archive";
            return false;
        }
        pgBitmapArchive = &archive_;
        return StartScreen();
    }

    // Without a card: the faces, the window manager and the screen globals;
    // the image sets find nothing, so the pages' frames draw nothing.
    bool StartScreen() {
        FontMgrConfig config = LayoutFontConfig(kW, kH);
        config.fontFolder = "/usr/share/fonts/truetype/dejavu";
        fonts_ = std::make_unique<FontMgr>(config);
        if (!fonts_->HasFaces()) {
            error = "no DejaVu fonts installed";
            return false;
        }
        pgFontMgr = fonts_.get();
        pixels.assign(static_cast<size_t>(kW) * kH, 0);
        screen_.Attach(&context_, pixels.data(), kW, kH, kW * 2, 0, 0);
        mgr = std::make_unique<WndMgr>();
        mgr->Init([](bool, int32_t, int32_t) {}, &screen_);
        WmAttach(mgr.get());
        registry_ = std::make_unique<WidgetRegistry>();
        gScreenWidth = kW;
        gScreenHeight = kH;
        gAppRecord.screenWidth = kW;
        gAppRecord.screenHeight = kH;
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        return true;
    }

    // The card's texts in language 0, read through the device's paths as
    // the program reads them (the card's folder becomes the device root);
    // false with `error` set.
    bool OpenCardTexts(const std::filesystem::path& dir) {
        if (!platform::DeviceFs::SetRoot(dir / "tavrin")) {
            error = "the card's folder cannot be the device root";
            return false;
        }
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        if (GetLanguageCount() == 0) {
            error = "the card's texts do not open";
            return false;
        }
        return true;
    }

    // Destroys what is left of the pages and lets go of the toolkit's
    // globals; again is harmless.
    void Stop() {
        if (registry_) {
            Pump();
            registry_->DestroyAll();
            registry_.reset();
            WmDetach();
        }
        pgFontMgr = nullptr;
        pgBitmapArchive = nullptr;
    }

    // Everything queued, as the program's loop would, then the screen.
    void Pump() {
        for (int guard = 0; guard < 100000 && mgr->Queue().HasMessages(); ++guard) {
            WndMsg m;
            const int r = mgr->GetMessage(&m);
            if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
            registry_->Dispatch(m);
        }
        mgr->Flush();
    }

    std::vector<uint16_t> pixels;
    std::unique_ptr<WndMgr> mgr;
    std::string error;

private:
    BitmapArchive archive_;
    std::unique_ptr<FontMgr> fonts_;
    TextContext context_;
    Surface screen_;
    std::unique_ptr<WidgetRegistry> registry_;
};

// The card named by NAV_BENCH_CARD, else the demo town's that `mkcard`
// makes from `osm` in the temporary folder `tempName` on the first run
// (with the texts of `texts` when not null, for the map region `region`)
// and later runs reuse. An empty path, with `error` set, when it cannot be
// made.
inline std::filesystem::path BenchCard(const char* mkcard, const char* osm, const char* tempName, const char* texts,
                                       std::string* error, const char* region = "de") {
    if (const char* named = std::getenv("NAV_BENCH_CARD")) return named;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / tempName / "card";
    const std::filesystem::path app = dir / "tavrin" / "app";
    std::error_code ec;
    // A card made without the texts has none, or an empty archive.
    const bool reusable = std::filesystem::exists(app / "bitmap.800.arc") &&
                          (texts == nullptr || (std::filesystem::file_size(app / "string.arc", ec) != 0 && !ec));
    if (reusable) return dir;
    std::string command = std::string("\"") + mkcard + "\" --quiet --region=" + region + " ";
    if (texts != nullptr) command += std::string("--texts=\"") + texts + "\" ";
    command += std::string("\"") + osm + "\" \"" + dir.string() + "\" >/dev/null";
    if (std::system(command.c_str()) != 0) {
        *error = std::string("the card of ") + osm + " cannot be built";
        return {};
    }
    return dir;
}

// One bench `B` (constructed from the card's folder, empty when there is
// none) for the whole run, on the card BenchCard answers; its error says
// why it cannot run.
template <class B>
B* SharedBench(const char* mkcard, const char* osm, const char* tempName, const char* texts,
               const char* region = "de") {
    static std::unique_ptr<B> bench = [&] {
        std::string cardError;
        auto made = std::make_unique<B>(BenchCard(mkcard, osm, tempName, texts, &cardError, region));
        if (!cardError.empty()) made->error = cardError;
        return made;
    }();
    return bench.get();
}

}  // namespace nav::bench
