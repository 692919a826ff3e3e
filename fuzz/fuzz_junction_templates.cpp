// A junction-view template document over any bytes: read into a template
// set, then every template it gives (up to four) composed as the navigation
// screen shows a junction view: the card builder's pictures of a small
// screen as background, overlay and element pictures, a signpost with an
// exit, a road number, destinations (one with a replaced word) and a
// target road, the view fitted to a smaller screen and copied to a window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "documents_inputs.h"
#include "nav/cardbuilder/junction_folder.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/ui/font_mgr.h"

namespace {

namespace cb = nav::cardbuilder;

// The pictures are drawn for this size; the screen is smaller.
constexpr int32_t kPictureWidth = 100, kPictureHeight = 60;
constexpr int32_t kScreenWidth = 80, kScreenHeight = 48;
constexpr const char* kCountries[] = {"AT", "BE", "CH", "CZ", "DE", "DK", "ES", "FI", "FR", "GB", "HU",
                                      "IE", "IT", "LU", "NL", "NO", "PL", "PT", "SI", "SK", "SW"};

void SetItem(nav::SignpostInfo* s, int list, int item, const std::u16string& text) {
    auto& buf = s->texts.text[static_cast<size_t>(list)][static_cast<size_t>(item)];
    std::copy(text.begin(), text.end(), buf.begin());
    s->texts.length[static_cast<size_t>(list)][static_cast<size_t>(item)] = static_cast<uint8_t>(text.size());
}

struct View {
    nav::TextContext context;
    std::unique_ptr<nav::FontMgr> fonts;
    nav::JunctionViewScreen screen;
    std::vector<uint16_t> windowPixels;
    nav::Surface window;

    View() {
        nav::fuzz::DocumentRoot();
        cb::JunctionFolderPlan plan;
        plan.shapes.push_back({});
        for (const char* cc : kCountries) plan.countries.insert(cc);
        std::string error;
        if (!cb::WriteJunctionFolder(nav::fuzz::DocumentRoot() / "jv", kPictureWidth, kPictureHeight, plan,
                                     &error)) {
            std::fprintf(stderr, "junction folder: %s\n", error.c_str());
            std::abort();
        }
        fonts = std::make_unique<nav::FontMgr>(nav::FontMgrConfig{});
        if (!fonts->HasFaces()) std::abort();
        nav::pgFontMgr = fonts.get();
        if (!nav::CreateJunctionViewBuffers(kScreenWidth, kScreenHeight, &context)) std::abort();
        screen.folder = "\\jv";
        screen.normalFont = fonts->GetFont("VERA_SANS_N");
        screen.boldFont = fonts->GetFont("VERA_SANS_B");
        windowPixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
        window.Attach(&context, windowPixels.data(), kScreenWidth, kScreenHeight, kScreenWidth * 2, 0, 0);
        screen.window = &window;
    }
};

View& TheView() {
    static View* view = new View;  // lives for the whole run, like the program's screen
    return *view;
}

nav::SignpostInfo Sign(const std::string& country, const std::string& tpl, bool left) {
    nav::SignpostInfo s;
    s.valid = 1;
    s.variant = static_cast<uint8_t>(left ? 'L' : 'R');
    std::snprintf(s.picture.data(), s.picture.size(), "GJV_%s", cb::JunctionPictureCode(0).c_str());
    std::snprintf(s.country.data(), s.country.size(), "%s", country.c_str());
    std::snprintf(s.further.data(), s.further.size(), "%s", tpl.c_str());
    s.texts.language = 9;  // German: "Flughafen" is replaced by its pictogram
    const std::u16string exit = u"12a";
    std::copy(exit.begin(), exit.end(), s.texts.exit.begin());
    s.texts.exitLength = static_cast<uint8_t>(exit.size());
    SetItem(&s, 0, 0, u"A8");
    SetItem(&s, 1, 0, u"Flughafen");
    SetItem(&s, 1, 1, u"München-Zentrum");
    SetItem(&s, 2, 0, u"E52");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    View& view = TheView();
    const std::string path = nav::fuzz::WriteDocument("\\jv\\cfg\\GMS_FZ.cfg.xml", {data, size});
    auto* set = new nav::JunctionTemplateSet;
    const int read = nav::LoadJunctionTemplates(set, path);
    // The screen takes a document only for the signpost's country, a name
    // of at most three characters.
    if (read != 0 || set->country.empty() || set->country.size() > 3 || !nav::IsSafeJunctionName(set->country)) {
        nav::FreeJunctionTemplates(set);
        delete set;
        return 0;
    }
    nav::gJunctionTemplates = set;
    std::fill(nav::gJunctionBitmap.pixels.begin(), nav::gJunctionBitmap.pixels.end(), uint16_t{0});
    const std::string country = set->country;
    int composed = 0;
    for (size_t t = 0; t < set->templates.size() && composed < 4; ++t) {
        const std::string name = set->templates[t].name;
        if (name.size() > 9) continue;
        ++composed;
        const nav::SignpostInfo sign = Sign(country, name, t % 2 == 0);
        view.screen.day = t % 4 < 2;
        uint8_t state = nav::kJunctionViewDue;
        if (nav::ShowJunctionView(view.screen, sign, &state) == 1) nav::ShowJunctionView(view.screen, sign, &state);
        if (nav::gJunctionTemplates != set) __builtin_trap();
    }
    nav::FreeJunctionTemplates(set);
    delete set;
    nav::gJunctionTemplates = nullptr;
    return 0;
}
