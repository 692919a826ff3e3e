// The navigation screen's panels and bottom bar at night: over the dark
// night map their grounds turn dark and their texts light, on every
// screen size; by day they keep their light grounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "recording_drawer.h"
#include "screen_size.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// The night map's ground, which the panels are drawn over.
const uint16_t kNightGround = Display::PackColour(13, 62, 106);
// The bar's box pictures are light, as the card's are.
const uint16_t kNightTestBoxFace = Display::PackColour(226, 230, 236);
// Its luma is about 205, so a status box drawn at night without being darkened fails the limit of
// 90.
const uint16_t kNightTestStatusFace = Display::PackColour(200, 206, 216);

// The weights add up to 1000, so the result runs from 0 for black to 255 for white.
int NightLuma(uint16_t c) {
    return (299 * ExpandRed8(c) + 587 * ExpandGreen8(c) + 114 * ExpandBlue8(c)) / 1000;
}

// Extends the fixture's sets with the pictures the bar needs. The common set gets 34 frames, so
// the sign, box and status frame numbers must all lie below 34.
std::vector<ArchiveSet> NightSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet& common = sets[1];
    common.frames.resize(34, SolidFrame(1, 1, 0));
    common.frames[kInfoSignFrame] = SolidFrame(40, 40, Display::PackColour(255, 0, 0));
    for (int f = kInfoBoxFrame; f < kInfoBoxFrame + 3; ++f) common.frames[static_cast<size_t>(f)] = SolidFrame(4, 70, kNightTestBoxFace);
    for (int f = kInfoStatusFrame; f < kInfoStatusFrame + 3; ++f)
        common.frames[static_cast<size_t>(f)] = SolidFrame(4, 70, kNightTestStatusFace);
    // Frame 0 is a filler that makes the loop's f equal the frame's index; the set ends up with 88
    // frames.
    ArchiveSet service{"SERVICE", {SolidFrame(1, 1, 0)}};
    for (int f = 1; f <= 87; ++f) {
        // The tests run from the highest number down: 84 to 87 are 20 x 10, 81 to 83 are 40
        // square, 65 to 80 are 8 square, frame 1 is 16 square and the others are 30 square.
        const int32_t w = f >= 84 ? 20 : f >= 81 ? 40 : f >= 65 ? 8 : f == 1 ? 16 : 30;
        service.frames.push_back(SolidFrame(w, f >= 84 ? 10 : w, FrameColour(f + 400)));
    }
    sets.push_back(service);
    return sets;
}

class NightPanelTest : public ToolkitFixture {
protected:
    // Left empty because the screen size is known only when the test calls Make, which does the
    // set-up.
    void SetUp() override {}
    void TearDown() override {
        // state_ goes away with the fixture, so the global pointer must not keep pointing at it.
        pgSharedState = previousState_;
        ToolkitFixture::TearDown();
        gServiceIconSet = -1;
    }
    void Make(ScreenSize s, bool day) {
        SetUpScreen(s.w, s.h);
        // Without this reset the new archive would be built while the old one still existed, since
        // an assignment destroys the old object last.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(NightSets());
        gCommonImageSet = OpenImageSet("COMMON");
        gServiceIconSet = OpenImageSet("SERVICE");
        // The day flag is set before the screen exists, so the screen's first drawing already sees
        // the right state.
        state_.dayFlag.store(day ? 1 : 0);
        previousState_ = pgSharedState;
        pgSharedState = &state_;
        screen_ = new NaviScreen(nullptr, 0, 0, s.w, s.h, nullptr, nullptr, nullptr, NaviScreenOptions{});
        screen_->Show();
        Pump();
        // Filled after the pump, which would otherwise paint the screen over it. By day a part
        // that leaves its ground undrawn shows this colour, luma about 52, and fails.
        std::fill(pixels_.begin(), pixels_.end(), kNightGround);
        ManeuverView& m = screen_->maneuvers[0];
        m.icon = 4;
        const std::u16string text = u"Markt";
        std::copy(text.begin(), text.end(), m.texts[0].begin());
        // The copied text has no terminator; its length is stored apart.
        m.lengths[0] = static_cast<uint8_t>(text.size());
        m.splits[0] = 255;
    }
    void DrawBar() { screen_->DrawInfoFields(50000, 2024, 6, 1, 22, 30, 7, 80, 90, 0, 0); }

    SharedState state_;
    SharedState* previousState_ = nullptr;
    NaviScreen* screen_ = nullptr;
};

// A probe of a ground the part fills, away from its pictures and texts.
struct NightProbe {
    const char* part;
    int32_t x, y;
};

// Takes the positions from the same layout functions for each size, so the probes move with the
// panels. The near flag must match the distance the test sets, as the two forms fill different
// places.
std::vector<NightProbe> NightProbesOf(ScreenSize s, bool near) {
    const PanelLayout l = PanelLayoutFor(s.w);
    const int32_t X = PanelLeft(s.w, l), Y = PanelTop(s.h, l);
    const InfoBarLayout bar = MakeInfoBarLayout(s.w, s.h);
    std::vector<NightProbe> probes;
    if (near) {
        probes.push_back({"panel, near form", X + 2, Y + (l.textHeight - 7) - l.nearShiftUp + 2});
        probes.push_back({"band at the top", s.w / 2, 2});
    } else {
        probes.push_back({"arrow area", X + 2, Y + l.arrowHeight - 3});
        probes.push_back({"text box above the panel", X + 2, Y - l.textHeight + 12 + 2});
    }
    // Eight pixels left of the gap before the status box and three above the screen's lower edge.
    // The next probe sits at the same height in the middle of the status box.
    probes.push_back({"bottom bar's road box", s.w - bar.statusWidth - bar.gap - 8, s.h - 3});
    probes.push_back({"bottom bar's status box", s.w - bar.statusWidth / 2, s.h - 3});
    return probes;
}

struct NightCase {
    ScreenSize size;
    bool near;
    bool day;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the case when a test
// fails.
void PrintTo(const NightCase& c, std::ostream* os) {
    *os << c.size.w << "x" << c.size.h << (c.near ? " near form" : " normal form") << (c.day ? " by day" : " at night");
}

class NightPanelCases : public NightPanelTest, public ::testing::WithParamInterface<NightCase> {};

TEST_P(NightPanelCases, GroundsAreDarkAtNightAndLightByDay) {
    const NightCase c = GetParam();
    Make(c.size, c.day);
    // 300 brings up the near form and 900 the normal one.
    screen_->maneuvers[0].distance = c.near ? 300 : 900;
    screen_->DrawGuidancePanel();
    DrawBar();
    for (const NightProbe& p : NightProbesOf(c.size, c.near)) {
        const int luma = NightLuma(At(p.x, p.y));
        // The limits lie well apart, so a middling ground between 90 and 150 fails both by day and
        // at night.
        if (c.day) {
            EXPECT_GT(luma, 150) << p.part << " by day at " << p.x << "," << p.y;
        } else {
            EXPECT_LT(luma, 90) << p.part << " at night at " << p.x << "," << p.y;
        }
    }
}

// Three sizes, two forms and two times of day give twelve cases.
std::vector<NightCase> AllNightCases() {
    std::vector<NightCase> cases;
    for (const ScreenSize s : {ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}})
        for (const bool near : {false, true})
            for (const bool day : {true, false}) cases.push_back({s, near, day});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, NightPanelCases, ::testing::ValuesIn(AllNightCases()),
                         [](const ::testing::TestParamInfo<NightCase>& i) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, hence all three parts: 800x480_near_night.
                             return std::to_string(i.param.size.w) + "x" + std::to_string(i.param.size.h) +
                                    (i.param.near ? "_near" : "_normal") + (i.param.day ? "_day" : "_night");
                         });

// Black texts would vanish on the dark boxes: at night the bar writes
// every text in a light colour (the speeding red and the blue values
// stay, both readable on dark).
TEST_F(NightPanelTest, BarTextsAreLightAtNight) {
    Make(ScreenSize{800, 480}, false);
    RecordingMapDrawer d;
    screen_->set_drawer(&d);
    DrawBar();
    // The recorder is local to this test, so the screen must let go of it before it goes out of
    // scope.
    screen_->set_drawer(nullptr);
    int texts = 0;
    for (const DrawCall& c : d.calls) {
        if (c.op != "text" && c.op != "textrect" && c.op != "textrectw") continue;
        ++texts;
        EXPECT_GT(NightLuma(c.colour), 100) << "\"" << c.text << "\"";
    }
    // Without this a bar that wrote no text at all would pass, as the loop would have checked
    // nothing.
    EXPECT_GE(texts, 3);  // speed, unit, direction
}

}  // namespace
}  // namespace nav::test
