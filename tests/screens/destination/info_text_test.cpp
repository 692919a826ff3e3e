// The info text view on the real window manager with the monospaced
// stand-in faces: markup, line pieces and word wrap, the line limits,
// paging by the arrow and by the description page's boxes; the picture
// control over generated JPEG pictures, damaged ones included.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/info_text_view.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace infotext {

using Kind = InfoTextView::LineKind;
using Strings = std::vector<std::string>;

// Reads the lines as last laid out, blanks included as empty strings. The layout belongs to
// painting, so the tests call Pump() before this; without it they would compare an older layout.
Strings Texts(const InfoTextView* view) {
    Strings out;
    for (const auto& line : view->laidOut()) out.push_back(Utf16ToUtf8String(line.text));
    return out;
}

class InfoTextTest : public ToolkitFixture {
protected:
    // Pages come off the stack before the base fixture goes down, and the Pump() lets their
    // closing run while the toolkit is still up. A test may therefore leave several pages open, as
    // the word wrap test does with its two views.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        ResetPageMakers();
        ToolkitFixture::TearDown();
    }

    // A page holding one view at (10, 10) of the size given, body and
    // heading fonts 22 (24-pixel lines).
    InfoTextView* MakeView(int32_t w, int32_t h, bool wrap = false) {
        // The fixture does not delete the page: PopPage() takes it down, either in the test or in
        // TearDown(). page_ holds the latest page, so a second MakeView() call leaves the first
        // one on the stack.
        page_ = new Page(nullptr, false, true);
        page_->Show();
        auto* view = new InfoTextView(page_, 10, 10, w, h);
        view->SetHeadingFont("VERA_SANS_B", 22, 22);
        view->SetBodyFont("VERA_SANS_N", 22, 22);
        view->SetWordWrap(wrap);
        view->Show();
        return view;
    }

    void AddUtf8(InfoTextView* view, const std::string& text) { view->AddLineUtf8(nullptr, text.c_str()); }

    Page* page_ = nullptr;
};

TEST_F(InfoTextTest, MarkupIsHandledAsTheTagsSay) {
    struct Case {
        const char* markup;
        Strings lines;
    };
    // A closing paragraph tag puts a blank line before the text that follows, while a break tag
    // just ends the line. A paragraph holding nothing but bold text disappears, and so does one
    // that is not closed. A "<" followed by a space stays text, but one that begins a tag without
    // an end drops the rest, which leaves "tail " with its space.
    const Case cases[] = {
        {"Hello</p>World", {"Hello", "", "World"}},
        {"<p><b>x</b></p>Rest", {"Rest"}},
        {"<p>One</p>Two", {"One", "", "Two"}},
        {"a<br />b", {"a", "b"}},
        {"<a href=\"x\">link</a> <em>e</em><strong>s</strong>", {"link es"}},
        {"1 < 2", {"1 < 2"}},
        {"<p>&amp; never closed", {}},
        {"tail <a", {"tail "}},
    };
    for (const Case& c : cases) {
        // Each case gets a view of its own and pops it at the end, so that lines of one markup
        // cannot turn up in the next comparison.
        InfoTextView* view = MakeView(700, 300);
        const std::u16string markup = Utf8ToUtf16String(c.markup);
        view->AddMarkup(markup.data(), static_cast<int32_t>(markup.size()));
        Pump();
        EXPECT_EQ(Texts(view), c.lines) << c.markup;
        PopPage();
        Pump();
    }
}

TEST_F(InfoTextTest, LinesHeadingsAndBlanksKeepTheirLimits) {
    InfoTextView* view = MakeView(700, 300);
    view->AddHeading("");
    // The heading is cut to 255 units instead of being refused, unlike the body line below, which
    // is dropped whole once it is too long.
    view->AddHeading(std::string(300, 'h').c_str());
    const std::u16string text(2495, u'x');
    view->AddLine("abcd", text.data(), static_cast<int32_t>(text.size()));  // 2499 units
    view->AddLine("abcde", text.data(), static_cast<int32_t>(text.size()));  // 2500: left out
    // A label does not keep a line alive: with no text after it nothing is added, whether the text
    // comes as UTF-16 of length 0 or as an empty UTF-8 string.
    view->AddLine("label", text.data(), 0);
    view->AddLineUtf8("Tel: ", "");
    view->AddLineUtf8("Tel: ", "123");
    view->AddBlankLine();
    const auto& items = view->items();
    // Of the eight calls four leave an item: the long heading, the line of 4 + 2495 = 2499 units,
    // "Tel: 123" and the blank. The empty heading, the line of 2500 units and the two labels
    // without text leave none.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, Kind::kHeading);
    EXPECT_EQ(items[0].text.size(), 255u);
    EXPECT_EQ(items[1].text.size(), 2499u);
    EXPECT_EQ(Utf16ToUtf8String(items[2].text), "Tel: 123");
    EXPECT_EQ(items[3].kind, Kind::kBlank);
}

TEST_F(InfoTextTest, AnItemKeepsFiftyPieces) {
    InfoTextView* view = MakeView(700, 460);
    // The view must not be what limits the count: 460 / 8 gives room for 57 lines, so a result of
    // 50 can come just from the limit on pieces.
    view->SetBodyFont("VERA_SANS_N", 6, 6);  // 8-pixel lines: more than 50 fit
    std::string text;
    // Each carriage return ends a piece, so the text offers w0 to w59. The first fifty are kept,
    // which makes w49 the last one, both in the direct CutPieces() call and in the painted lines.
    for (int i = 0; i < 60; ++i) text += "w" + std::to_string(i) + "\r";
    AddUtf8(view, text);
    EXPECT_EQ(view->CutPieces(view->items()[0], 700).size(), 50u);
    Pump();
    const Strings lines = Texts(view);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.back(), "w49");
}

TEST_F(InfoTextTest, WordWrapBreaksAtSpacesAndCommasAndCutsAWordWiderThanTheView) {
    const int32_t cw = CharWidth(22);
    // The extra half character keeps the limit away from an exact fit, so the expected breaks do
    // not depend on how a width equal to the view's is treated.
    const int32_t w = 10 * cw + cw / 2;  // ten characters fit, eleven do not
    InfoTextView* view = MakeView(w, 400, true);
    AddUtf8(view, "aaaa bbbb cccc,dddd eeeeeeeeeeeeeeeeeeeeeeee ff");
    Pump();
    // "aaaa bbbb" has nine characters and the next word would not fit, so the line breaks there
    // and the space goes. The 24 letters e are wider than a line and are cut 10 + 10 + 4; the
    // remaining four share their line with "ff".
    EXPECT_EQ(Texts(view), (Strings{"aaaa bbbb", "cccc,dddd", "eeeeeeeeee", "eeeeeeeeee", "eeee ff"}));

    InfoTextView* plain = MakeView(w, 400, false);
    AddUtf8(plain, "aaaa bbbb cccc");
    Pump();
    // Without word wrap the cut falls after ten characters wherever that is. Here the tenth is the
    // space, and it stays at the end of the line instead of being dropped.
    EXPECT_EQ(Texts(plain), (Strings{"aaaa bbbb ", "cccc"}));
}

TEST_F(InfoTextTest, IconsBeforeTheTextFlowAndSkipClearEntries) {
    InfoTextView* view = MakeView(30, 300);
    view->SetIconSet(gMenuImageSet);
    // The widths alone add up to 12 + 12 + 8 = 32, more than the 30 of the view, so 120 must move
    // to a second row. The -1 entry is passed over and does not end the list.
    const int32_t frames[] = {110, -1, 111, 120};  // 12, 12 and 8 wide: the third starts a row
    view->SetIcons(-1, 4, frames);
    AddUtf8(view, "x");
    Pump();
    EXPECT_EQ(view->drawnIcons(), (std::vector<int32_t>{110, 111, 120}));
    ASSERT_EQ(view->laidOut().size(), 1u);
    // The second row is lower by its own icon's height and gap; the text
    // starts 2 pixels below it.
    EXPECT_EQ(view->laidOut()[0].y, 8 + 2 + 8 + 2);
}

// Fourteen one-line items at four lines a page: pages start at L0, L4, L8
// and L12.
class PagingTest : public InfoTextTest {
protected:
    InfoTextView* MakePagedView() {
        InfoTextView* view = MakeView(300, 130);
        view->SetPaging(true);
        // The lines are 24 pixels high and the view 130, which is room for five. With paging on a
        // page holds four, because the arrow takes its place at the bottom.
        for (int i = 0; i < 14; ++i) AddUtf8(view, "L" + std::to_string(i));
        Pump();
        return view;
    }
    // An empty layout gives an empty string, since front() on an empty vector is undefined.
    std::string First(const InfoTextView* view) { return Texts(view).empty() ? "" : Texts(view).front(); }
    // Screen coordinates: the view starts at (10, 10), so this is half way across its 300 pixels
    // and 5 pixels above its bottom edge, inside the arrow's box.
    void TapArrow() { Tap(10 + 150, 10 + 130 - 5); }
};

TEST_F(PagingTest, TheArrowTurnsPagesAndWrapsFromTheLastToTheFirst) {
    InfoTextView* view = MakePagedView();
    EXPECT_EQ(Texts(view), (Strings{"L0", "L1", "L2", "L3"}));
    EXPECT_TRUE(view->arrowShown());
    Strings firsts;
    for (int i = 0; i < 4; ++i) {
        TapArrow();
        firsts.push_back(First(view));
    }
    EXPECT_EQ(firsts, (Strings{"L4", "L8", "L12", "L0"}));
    // A press let go outside the box keeps the arrow pressed and turns
    // nothing.
    PenDown(10 + 150, 10 + 130 - 5);
    // (5, 5) lies outside the view altogether, as the view begins at (10, 10).
    PenUp(5, 5);
    EXPECT_EQ(view->arrowPressed, 1);
    EXPECT_EQ(First(view), "L0");
}

TEST_F(PagingTest, TwoPagesBackAfterThreeForwardShowPageThreeThenOne) {
    InfoTextView* view = MakePagedView();
    // Three steps forward pass L4 and L8 and end on L12, the short last page with two lines.
    // PageForward() stops there, while a tap on the arrow goes round to L0.
    for (int i = 0; i < 3; ++i) {
        view->PageForward();
        Pump();
    }
    EXPECT_EQ(First(view), "L12");
    EXPECT_EQ(view->atEnd, 1);
    view->PageForward();  // at the end: stays
    Pump();
    EXPECT_EQ(First(view), "L12");
    view->PageBack();
    Pump();
    EXPECT_EQ(First(view), "L8");
    view->PageBack();
    Pump();
    // The second step back goes from L8 directly to the top; L4 is not shown on the way.
    EXPECT_EQ(First(view), "L0");
    view->PageBack();  // at the top: stays
    Pump();
    EXPECT_EQ(First(view), "L0");
}

TEST_F(PagingTest, WithoutPagingTheTextStopsAtTheBottomAndNoArrowShows) {
    InfoTextView* view = MakeView(300, 130);
    for (int i = 0; i < 14; ++i) AddUtf8(view, "L" + std::to_string(i));
    Pump();
    EXPECT_EQ(Texts(view).size(), 5u);  // tops 0 to 96 are above 130 - 24
    EXPECT_FALSE(view->arrowShown());
}

// ---- Picture control ----

class PictureTest : public InfoTextTest {
protected:
    // A w x h JPEG of one colour as an archive entry after 100 bytes of
    // other data; the file is left at the picture.
    std::FILE* OpenPicture(int32_t w, int32_t h, size_t* bytes = nullptr) {
        // Three bytes a pixel, row after row. The cast comes first so that the product is worked
        // out in size_t and not in 32 bits.
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = 250;
            rgb[i + 1] = 10;
            rgb[i + 2] = 10;
        }
        std::vector<uint8_t> jpeg;
        std::string error;
        // An EXPECT is used because an ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failure the helper still goes on and opens whatever
        // was encoded.
        EXPECT_TRUE(cardbuilder::EncodeJpeg(w, h, rgb, 90, &jpeg, &error)) << error;
        if (bytes != nullptr) *bytes = jpeg.size();
        return OpenBytes(jpeg);
    }
    std::FILE* OpenBytes(const std::vector<uint8_t>& picture) {
        // The filler makes the position matter: a control that read from the start of the file
        // would meet these bytes and not the picture.
        std::vector<uint8_t> all(100, 0x55);
        all.insert(all.end(), picture.begin(), picture.end());
        // The counter gives each picture its own file name, since a test may hold several files
        // open at once.
        const auto path = dir_.WriteFile("pic" + std::to_string(++files_) + ".arc", all);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 100, SEEK_SET);
        // The fixture owns the file and closes it in TearDown(). The picture control must leave it
        // open, because the damaged picture test reads the same file again afterwards.
        opened_.push_back(f);
        return f;
    }
    void TearDown() override {
        // Pages are closed before the files, so no picture control is left holding a file that is
        // already closed.
        InfoTextTest::TearDown();
        for (std::FILE* f : opened_) std::fclose(f);
    }

    TempDir dir_;
    int files_ = 0;
    std::vector<std::FILE*> opened_;
};

TEST_F(PictureTest, PicturesAreEnlargedStretchedOrShownAtTheirSize) {
    struct Case {
        int32_t pw, ph, w, h;
        bool scaled;
    };
    // 300 x 150 is doubled to 600 x 300 and not enlarged further, although 800 x 400 would fit.
    // 640 x 300 stays as it is. 1024 x 768 fills the screen at 800 x 480, giving up its 4:3 shape.
    const Case cases[] = {{300, 150, 600, 300, true}, {640, 300, 640, 300, false}, {1024, 768, 800, 480, true}};
    for (const Case& c : cases) {
        auto* picture = new PictureCtrl(nullptr, OpenPicture(c.pw, c.ph));
        ASSERT_TRUE(picture->decoded()) << c.pw;
        EXPECT_EQ(picture->shownWidth, c.w) << c.pw;
        EXPECT_EQ(picture->shownHeight, c.h) << c.pw;
        EXPECT_EQ(picture->scaled != 0, c.scaled) << c.pw;
        picture->Show();
        Pump();
        // Red in the middle, black beside the picture where it does not
        // cover the screen.
        EXPECT_GT(At(400, 240) >> 11, 25) << c.pw;
        // For the 600 wide picture the left edge is at (800 - 600) / 2 = 100, so the pixel looked
        // at is 98. A picture covering the whole width has nothing beside it to check.
        if (c.w < 800) {
            EXPECT_EQ(At((800 - c.w) / 2 - 2, 240), kBlack565) << c.pw;
        }
        Tap(400, 240);  // a tap closes it
    }
}

TEST_F(PictureTest, DamagedPicturesShowBlackAndClose) {
    size_t bytes = 0;
    std::FILE* whole = OpenPicture(64, 32, &bytes);
    // A header claiming 5000 x 5000: nothing is allocated for it.
    const std::vector<uint8_t> huge = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x13, 0x88, 0x13, 0x88,
                                       0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    std::FILE* files[] = {whole, OpenBytes(huge), OpenBytes({0x12, 0x34, 0x56}), nullptr};
    const int64_t limits[] = {4, 0, 0, 0};  // the first: an entry too short for its header
    // A failed decode still makes a usable page: it shows black and a tap closes it, even when
    // there is no file at all.
    for (size_t i = 0; i < std::size(files); ++i) {
        auto* picture = new PictureCtrl(nullptr, files[i], limits[i]);
        EXPECT_FALSE(picture->decoded()) << i;
        picture->Show();
        Pump();
        EXPECT_EQ(At(400, 240), kBlack565) << i;
        Tap(400, 240);
    }
    // The picture is still found at its place afterwards.
    std::fseek(whole, 100, SEEK_SET);
    auto* again = new PictureCtrl(nullptr, whole, static_cast<int64_t>(bytes));
    EXPECT_TRUE(again->decoded());
    // This control was not shown, so no tap can close it and the test takes it down itself.
    again->Destroy();
}

// ---- Description page ----

class DescriptionTest : public InfoTextTest {
protected:
    void SetUp() override { SetUpAt(800, 480); }
    // The screen size is a parameter so that the 240-line fixture can reuse everything else. The
    // device root is set before the string archive is installed under that same directory.
    void SetUpAt(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[0][60] = "Back";
        // The list is made long enough first, as entries 40 and 41 are written by index.
        en.demand[7].resize(50);
        en.demand[7][40] = "Summary";
        en.demand[7][41] = "Description";
        InstallStringArc(root_, en);
    }
    void TearDown() override {
        // The pages go first, while the text table and the device root they were opened with are
        // still there.
        InfoTextTest::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    TempDir root_;
};

TEST_F(DescriptionTest, SummaryAndDescriptionAreHeadedAndTheBoxesPage) {
    std::string description;
    for (int i = 0; i < 60; ++i) description += "Line " + std::to_string(i) + "<br />";
    PoiDescriptionRequest request{u"Site", u"Quiet site", Utf8ToUtf16String(description)};
    RegisterPoiDescriptionPage();
    PageRequest open;
    open.target = "PoiDescriptionPage";
    open.data = request;
    auto* page = dynamic_cast<PoiDescriptionPage*>(MakePage(open));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    const auto& items = page->view->items();
    // A heading and its text for the summary, two blanks, then a heading and its text for the
    // description. The whole description is one item, its break tags turned into carriage returns.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(Utf16ToUtf8String(items[0].text), "Summary");
    EXPECT_EQ(Utf16ToUtf8String(items[1].text), "Quiet site");
    EXPECT_EQ(items[2].kind, Kind::kBlank);
    EXPECT_EQ(items[3].kind, Kind::kBlank);
    EXPECT_EQ(Utf16ToUtf8String(items[4].text), "Description");
    EXPECT_EQ(Utf16ToUtf8String(items[5].text).substr(0, 7), "Line 0\r");
    EXPECT_EQ(page->boxHeight, 213);

    const Strings first = Texts(page->view);
    // The bar ends one pixel short of the right edge of the screen; this is 5 pixels in from its
    // left side.
    const int32_t barX = 800 - page->barWidth - 1 + 5;
    // The upper box starts at 1 and is 213 high, the lower one follows after a gap of 1 at y 215,
    // so this tap at 315 is 100 pixels into it.
    Tap(barX, 1 + 213 + 1 + 100);  // down box
    const Strings second = Texts(page->view);
    EXPECT_NE(second, first);
    EXPECT_EQ(second.front(), "Line " + std::to_string(std::stoi(first.back().substr(5)) + 1));
    Tap(barX, 100);  // up box
    EXPECT_EQ(Texts(page->view), first);
}

class Description240Test : public DescriptionTest {
protected:
    void SetUp() override { SetUpAt(320, 240); }
};

TEST_F(Description240Test, TheBoxesHaveNoHeight) {
    auto* page = new PoiDescriptionPage(nullptr, u"T", 1);
    // With no height there is nothing to tap, yet the bar keeps its width of 41, and the page must
    // still show and paint.
    EXPECT_EQ(page->boxHeight, 0);
    EXPECT_EQ(page->barWidth, 41);
    page->Show();
    Pump();
}

}  // namespace infotext
}  // namespace
}  // namespace nav::test
