// The notice page on the screen sizes it opens on: its texts, the button
// heights, the black page, and both buttons closing it (the open flag
// follows the page).
#include "nav/screens/map/notice_page.h"

#include <gtest/gtest.h>

#include <iterator>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class NoticePageTest : public ToolkitFixture {
protected:
    void SetUp() override {}
    void TearDown() override {
        // The tests call TearDown themselves after each screen and GoogleTest calls it once more
        // at the end, so it must also work with no screen set up. Pages are popped first, while
        // the toolkit they live in still exists.
        if (registry_ != nullptr) {
            while (GetPageCount() > 0) PopPage();
            ToolkitFixture::TearDown();
        }
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    // Sets up one screen with a plain widget beneath the page and a string archive holding just
    // the three texts the page shows. It returns void because ASSERT_TRUE needs that; a failure
    // there leaves this method, not the calling test.
    void Screen(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        (new Widget(nullptr, 0, 0, w, h, true))->Show();
        Pump();
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // Sized to the highest index used plus one; the entries between stay empty.
        en.resident[0].resize(60);
        en.resident[0][59] = "Notice";
        en.resident[2].resize(35);
        en.resident[2][33] = "First notice";
        en.resident[2][34] = "Second notice";
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
    TempDir root_;
};

TEST_F(NoticePageTest, TextsAndButtonHeightsPerScreen) {
    const struct {
        // Kind 1 shows the first notice, kinds 0 and 7 the second. The expected bodies end in a
        // line break that the archive's texts do not have.
        int32_t w, h, kind;
        const char16_t* body;
        int32_t buttonHeight;
    } cases[] = {
        {480, 272, 0, u"Second notice\n", 44},
        {800, 480, 1, u"First notice\n", 37},
        {320, 240, 7, u"Second notice\n", 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Screen(c.w, c.h);
        auto* page = new NoticePage(c.kind);
        page->Show();
        Pump();
        EXPECT_EQ(gNoticePageOpen, 1);
        EXPECT_EQ(page->titleLabel()->text(), u"Notice");
        EXPECT_EQ(page->bodyLabel()->text(), c.body);
        EXPECT_EQ(page->bodyLabel()->offsetY, 20);
        for (int i = 0; i < 2; ++i) {
            const ImageButton* b = page->button(i);
            // Both buttons are placed from the middle of the screen: on 480 pixels they start at
            // 110 and 250, and with a width of 120 they leave 20 pixels between them.
            EXPECT_EQ(b->x(), c.w / 2 + (i == 0 ? -130 : 10));
            EXPECT_EQ(b->y(), 160);
            EXPECT_EQ(b->width(), 120);
            EXPECT_EQ(b->height(), c.buttonHeight);
            EXPECT_EQ(b->iconFrame, i == 0 ? 128 : 130);
        }
        // The page is black where no control lies.
        EXPECT_EQ(At(2, 2), kBlack565);
        EXPECT_EQ(At(c.w - 3, c.h - 3), kBlack565);
        // The queue is pumped before the flag is read, so that the closing has run its course.
        page->Destroy();
        Pump();
        EXPECT_EQ(gNoticePageOpen, 0);
        TearDown();
    }
}

TEST_F(NoticePageTest, EitherButtonClosesThePage) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        Screen(480, 272);
        // Counted after Screen, so the test does not depend on how many pages the set-up itself
        // leaves open.
        const int32_t pagesBefore = GetPageCount();
        auto* page = new NoticePage(0);
        page->Show();
        Pump();
        EXPECT_EQ(GetPageCount(), pagesBefore + 1);
        const ImageButton* b = page->button(which);
        // Ten pixels inside the button's own corner, so the tap follows the layout.
        Tap(b->x() + 10, b->y() + 10);
        Pump();
        EXPECT_EQ(GetPageCount(), pagesBefore);
        EXPECT_EQ(gNoticePageOpen, 0);
        TearDown();
    }
}

TEST_F(NoticePageTest, ControlsLieOnTheScreenApartOnEverySize) {
    struct Box {
        int32_t x, y, w, h;
        const char* what;
    };
    // The last size is six pixels lower than the one before, which leaves the least height for the
    // controls.
    const struct {
        int32_t w, h;
    } sizes[] = {{800, 480}, {480, 272}, {320, 240}, {320, 234}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        Screen(s.w, s.h);
        auto* page = new NoticePage(0);
        page->Show();
        Pump();
        auto box = [](const Widget* c, const char* what) { return Box{c->x(), c->y(), c->width(), c->height(), what}; };
        const Box boxes[] = {box(page->titleLabel(), "title"), box(page->bodyLabel(), "body"),
                             box(page->button(0), "first button"), box(page->button(1), "second button")};
        for (size_t i = 0; i < std::size(boxes); ++i) {
            const Box& a = boxes[i];
            // Right and lower edges are exclusive: a control may end exactly at the screen's width
            // or height.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= s.w && a.y + a.h <= s.h) << a.what << " off the screen";
            // Starting after i compares each pair once, six pairs for four controls, and no
            // control with itself.
            for (size_t j = i + 1; j < std::size(boxes); ++j) {
                const Box& b = boxes[j];
                // Two boxes are apart if one ends before the other starts on either axis; touching
                // edges count as apart.
                const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << a.what << " over " << b.what;
            }
        }
        page->Destroy();
        Pump();
        // Clears this screen away before the next size is set up.
        TearDown();
    }
}

}  // namespace
}  // namespace nav::test
