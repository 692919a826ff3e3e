// The house-number, name and unit pages, with a stand-in search engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/text/text.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Answers from its public fields and records what the page asks, so a test sets ranges, exact and
// match before it builds the page and reads the counters afterwards. The page calls DetachView
// when it is destroyed, so the engine has to outlive it.
class FakeHouseNumbers : public HouseNumberSearch {
public:
    void FindHouseNumber() override { ++finds; }
    bool AllNumbersExact() override { return exact; }
    // Copies at most size - 1 bytes and ends them with a zero; the returned count leaves the zero
    // out. The buffer must have room for at least one byte. With size 8 and 40 bytes of ranges, 7
    // are copied and 7 is returned.
    size_t FormatNumberRanges(const char*, char* out, size_t size) override {
        const size_t n = std::min(ranges.size(), size - 1);
        std::copy(ranges.begin(), ranges.begin() + static_cast<ptrdiff_t>(n), out);
        out[n] = 0;
        return n;
    }
    // Returns 0 for a match and -1 otherwise. The text is recorded before it is compared, so
    // refused and empty searches show up in asked as well; an empty text never matches.
    int32_t MatchHouseNumber(const char16_t* text, int32_t length) override {
        asked.emplace_back(text, static_cast<size_t>(length));
        return length > 0 && asked.back() == match ? 0 : -1;
    }
    void FreeHouseNumbers() override { ++frees; }
    void AttachView(Page* page) override { attached = page; }
    // Only the page that is attached clears the pointer, but every call is counted, so a second
    // detach would be noticed.
    void DetachView(Page* page) override {
        if (attached == page) attached = nullptr;
        ++detaches;
    }

    // These are 40 characters, the length the page is expected to store.
    std::string ranges = "[1 ~ 9], [11 ~ 19], [21 ~ 29], [31 ~ 39]";
    // Chooses the keys the page starts with: digits alone when true, letters as well when false.
    bool exact = true;
    std::u16string match = u"7";
    std::vector<std::u16string> asked;
    int finds = 0, frees = 0, detaches = 0;
    Page* attached = nullptr;
};

// Takes the length from the entry, not from a terminator.
std::u16string EnteredText(const TextEntry* e) {
    return std::u16string(e->GetText(), static_cast<size_t>(e->GetLength()));
}

class EntryPagesTest : public ToolkitFixture {
protected:
    // Pages go first, while the toolkit they use still exists. The keyboard setting is global and
    // outlives the test, so it is put back here whether or not the test changed it.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        gKeyboardSetting = previous_;
        ToolkitFixture::TearDown();
    }
    // Rebuilds the toolkit at another screen size. Call it before making a page, since it pops all
    // of them; the new toolkit is the one TearDown later takes down.
    void Screen(int32_t w, int32_t h) {
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        SetUpScreen(w, h);
    }
    // Taps the middle of the key, so the key must be shown and uncovered. A key at (5, 120) that
    // is 196 wide is tapped at x 5 + 98 = 103.
    void Press(Widget* key) { Tap(key->x() + key->width() / 2, key->y() + key->height() / 2); }
    // Read when the fixture is constructed, before a test body can replace the setting.
    int (*previous_)() = gKeyboardSetting;
};

// The first two commas become line breaks, each taking one following space with it; the third and
// later commas stay. With two spaces after the comma, the second one remains at the start of the
// new line.
TEST(RangesMessage, FirstTwoCommasBreakTheLine) {
    struct Case {
        const char16_t* ranges;
        const char16_t* message;
    } cases[] = {
        {u"[1 ~ 9], [11 ~ 19], [21 ~ 29], [31 ~ 39]", u"[1 ~ 9]\n[11 ~ 19]\n[21 ~ 29], [31 ~ 39]"},
        {u"[1 ~ 9]", u"[1 ~ 9]"},
        {u"a,b", u"a\nb"},
        {u"a,  b", u"a\n b"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        const std::u16string r(c.ranges);
        EXPECT_EQ(SearchKeyboardPage::RangesMessage(r.data(), static_cast<int32_t>(r.size())),
                  c.message);
    }
}

// Follows one search from opening to closing: the digits are typed, OK asks the engine, a refusal
// brings up a message box over the hidden page, and a match closes the page.
TEST_F(EntryPagesTest, LargeHouseNumberPageClearsTheRangesThenMatches) {
    FakeHouseNumbers engine;
    auto* page = new SearchKeyboardPage(nullptr, &engine, u"Street", 6);
    page->Show();
    Pump();
    EXPECT_EQ(engine.finds, 1);
    EXPECT_EQ(engine.attached, page);
    EXPECT_EQ(page->layout, 2);
    EXPECT_EQ(page->rangesLength, 40);
    // The ranges are in the hint over the keys, not in the field.
    EXPECT_EQ(EnteredText(page->entryField), u"");
    EXPECT_EQ(page->rangesLabel->text(), u"[1 ~ 9], [11 ~ 19], [21 ~ 29], [31 ~ 39]");
    // Digit keys in the layout of the digit keyboard, below the hint.
    ImageButton* one = page->keys[SearchKeyboardPage::kLargeDigits];
    EXPECT_EQ(one->x(), 5);
    EXPECT_EQ(one->y(), 120);
    EXPECT_EQ(one->width(), 196);
    EXPECT_EQ(page->keys[SearchKeyboardPage::kLargeDigits + 11]->text(), u"OK");
    EXPECT_EQ(page->keys[SearchKeyboardPage::kLargeDigits + 12]->width(), 393);
    // The digit keys are in order from "1", so offset 4 is "5" and offset 6 is "7".
    Press(page->keys[SearchKeyboardPage::kLargeDigits + 4]);
    EXPECT_EQ(EnteredText(page->entryField), u"5");

    Press(page->keys[SearchKeyboardPage::kLargeDigits + 11]);  // OK: no match
    ASSERT_EQ(engine.asked.back(), u"5");
    EXPECT_FALSE(page->IsShown());
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    // The box shows the same ranges as the hint, but broken at the first two commas.
    EXPECT_EQ(box->textLabel->text(), u"[1 ~ 9]\n[11 ~ 19]\n[21 ~ 29], [31 ~ 39]");
    // The page comes back only after the box has closed and the pump has run.
    box->Close(1);
    Pump();
    EXPECT_TRUE(page->IsShown());

    // With the refused 5 taken out, the next search asks for exactly "7", which is what the engine
    // accepts.
    Press(page->keys[SearchKeyboardPage::kLargeDigits + 13]);  // backspace
    Press(page->keys[SearchKeyboardPage::kLargeDigits + 6]);   // "7"
    Press(page->keys[SearchKeyboardPage::kLargeDigits + 11]);
    EXPECT_EQ(engine.asked.back(), u"7");
    EXPECT_EQ(engine.detaches, 1);  // destroyed
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(EntryPagesTest, BackspaceFirstEmptiesTheRangesAndLettersComeForInexactNumbers) {
    FakeHouseNumbers engine;
    engine.exact = false;
    // A setting of 0 selects the QWERTY rows and 1 the alphabetical ones. The lambda has no
    // captures, so it converts to the plain function pointer.
    gKeyboardSetting = [] { return 0; };
    auto* page = new SearchKeyboardPage(nullptr, &engine, u"Street", 6);
    page->Show();
    Pump();
    EXPECT_EQ(page->layout, 5);
    const int base = SearchKeyboardPage::kLargeLetters;
    // QWERTY rows: 5, 5, 28, 51, 74; OK 70, "-" 46, space 165, backspace 140.
    struct Key {
        // Rows are 64 apart: 120, 184, 248, 312, 376. Within a row a key of 77 plus a gap of 1
        // gives steps of 78, so OK, the eighth key of its row, is at 51 + 7 * 78 = 597. The bottom
        // row adds up the same way: 74 + 46 + 1 = 121 and 121 + 165 + 1 = 287.
        int index, x, y, w;
        const char16_t* caption;
    } keys[] = {{0, 5, 120, 77, u"1"},    {10, 5, 184, 77, u"Q"},   {20, 28, 248, 77, u"A"},
                {29, 51, 312, 77, u"Z"},  {36, 51 + 7 * 78, 312, 70, u"OK"},
                {37, 74, 376, 46, u"-"},  {38, 121, 376, 165, u" "}, {39, 287, 376, 140, u""}};
    for (const Key& k : keys) {
        ImageButton* b = page->keys[base + k.index];
        EXPECT_EQ(b->x(), k.x) << k.index;
        EXPECT_EQ(b->y(), k.y) << k.index;
        EXPECT_EQ(b->width(), k.w) << k.index;
        EXPECT_EQ(b->text(), k.caption) << k.index;
    }
    EXPECT_EQ(page->keys[base + 39]->iconFrame, 49);
    // The ranges are never in the field, so backspace as the first key has nothing to remove and
    // must leave it empty.
    Press(page->keys[base + 39]);
    EXPECT_EQ(EnteredText(page->entryField), u"");
    Press(page->keys[base + 10]);
    Press(page->keys[base + 0]);
    EXPECT_EQ(EnteredText(page->entryField), u"Q1");
    // The close button frees the ranges.
    Press(page->closeButton());
    EXPECT_EQ(engine.frees, 1);
    EXPECT_EQ(engine.detaches, 1);
}

// On 320 by 240 letters and digits are separate layouts, and the number "7A" needs both. The test
// therefore also shows that the typed text survives a change of layout.
TEST_F(EntryPagesTest, SmallHouseNumberPagesSearchWithTheirSearchKeys) {
    Screen(320, 240);
    FakeHouseNumbers engine;
    engine.exact = false;
    engine.match = u"7A";
    auto* page = new SearchKeyboardPage(nullptr, &engine, u"Street", 6);
    page->Show();
    Pump();
    ASSERT_NE(page->rangesLabel, nullptr);
    EXPECT_EQ(page->layout, 0);
    // Wrapped after a range where the line would run past the label.
    EXPECT_EQ(page->rangesLabel->text(), u"[1 ~ 9], [11 ~ 19], [21 ~ 29],\n[31 ~ 39]");
    // The array has a slot for each key of any layout, and slots this screen size does not use are
    // null.
    for (ImageButton* k : page->keys) {
        if (k != nullptr) {
            EXPECT_NE(k->text(), u"OK");
        }
    }
    // The search key is the third in its row: two steps of 39 from the left edge 5, so x 83.
    ImageButton* search = page->keys[26];
    EXPECT_EQ(search->x(), 5 + 2 * 39);
    EXPECT_EQ(search->width(), 60);
    EXPECT_EQ(page->keys[SearchKeyboardPage::kSmallDigits + 10]->x(), 161);
    // Switching hides the letter keys and changes the layout from 0 to 2; it types nothing.
    Press(page->keys[27]);  // "123"
    EXPECT_EQ(page->layout, 2);
    EXPECT_FALSE(page->keys[0]->IsShown());
    Press(page->keys[SearchKeyboardPage::kSmallDigits + 6]);   // 7
    Press(page->keys[SearchKeyboardPage::kSmallDigits + 10]);  // search: no match
    // "7" alone is refused. Here the hint flashes in place of a message box, so the page stays up
    // and typing can go on.
    EXPECT_TRUE(page->rangesLabel->flashing());
    Press(page->keys[SearchKeyboardPage::kSmallDigits + 13]);  // "ABC"
    Press(page->keys[0]);                                        // A
    EXPECT_EQ(EnteredText(page->entryField), u"7A");
    // The search key of the letter layout now sends "7A", which matches and closes the page.
    Press(page->keys[26]);
    EXPECT_EQ(GetPageCount(), 0);
}

// The engine's hint (a heading, a line break, the ranges) shows whole on
// every screen: no line wider than its label, all lines inside it, the
// line break a new line, and no key over the label.
TEST_F(EntryPagesTest, TheRangesHintShowsWholeOverTheKeys) {
    std::string many = "Numbers\n[1 ~ 24]";
    // Adds eight ranges, "[2A ~ 2F]" to "[9A ~ 9F]", to make a hint that needs several lines.
    for (int i = 2; i <= 9; ++i) many += ", [" + std::to_string(i) + "A ~ " + std::to_string(i) + "F]";
    const std::string few = "Numbers\n[1 ~ 24], [9A ~ 9A], [8B ~ 8B]";
    struct Variant {
        int32_t w, h;
    } screens[] = {{800, 480}, {480, 272}, {320, 240}, {320, 234}};
    // Four screens, two hints and two kinds of numbers make sixteen pages, each checked on a
    // freshly built toolkit.
    for (const Variant& v : screens) {
        for (const std::string& hint : {few, many}) {
            for (bool exact : {true, false}) {
                Screen(v.w, v.h);
                FakeHouseNumbers engine;
                engine.exact = exact;
                engine.ranges = hint;
                auto* page = new SearchKeyboardPage(nullptr, &engine, u"Street", 6);
                page->Show();
                Pump();
                // Names the combination in every message, since the same checks run for all of
                // them.
                const std::string what = std::to_string(v.w) + "x" + std::to_string(v.h) + " " +
                                         hint + (exact ? " digits" : " letters");
                TextLabel* label = page->rangesLabel;
                ASSERT_NE(label, nullptr) << what;
                EXPECT_TRUE(label->IsShown()) << what;
                EXPECT_EQ(EnteredText(page->entryField), u"") << what;
                // Whole: the text again once the wrapping breaks are taken out.
                std::u16string joined = label->text();
                // A break the label put in comes after a comma, so turning each comma and feed
                // back into comma and space restores the original. The feed after the heading has
                // no comma before it and is left alone, which shows that it was kept.
                for (size_t at = joined.find(u",\n"); at != std::u16string::npos;
                     at = joined.find(u",\n", at)) {
                    joined.replace(at, 2, u", ");
                }
                EXPECT_EQ(joined, Utf8ToUtf16String(hint)) << what;
                EXPECT_GE(label->lineCount(), 2) << what;
                // The height used starts at the label's top offset, and each line adds its
                // measured height.
                int32_t total = label->offsetY;
                const std::u16string& t = label->text();
                // The condition is <= so that an empty line after a final feed is still counted.
                // For the last line nl is the text's size, start becomes size + 1 and the loop
                // ends.
                for (size_t start = 0; start <= t.size();) {
                    size_t nl = t.find(u'\n', start);
                    if (nl == std::u16string::npos) nl = t.size();
                    int32_t lw = 0, lh = 0;
                    // Measured in the label's own font, the one that decides whether the line
                    // really fits.
                    label->MeasureTextW(t.data() + start, static_cast<int32_t>(nl - start),
                                        label->ownFont, &lw, &lh);
                    // Lines have to leave 10 pixels of the label's width free.
                    EXPECT_LE(lw, label->width() - 10) << what;
                    total += lh;
                    start = nl + 1;
                }
                EXPECT_LE(total, label->height()) << what;
                for (ImageButton* k : page->keys) {
                    // Keys of the layout that is not in use are hidden and may lie under the
                    // label.
                    if (k == nullptr || !k->IsShown()) continue;
                    // A key must be wholly below the label or wholly above it; being beside it
                    // does not count.
                    EXPECT_TRUE(k->y() >= label->y() + label->height() ||
                                k->y() + k->height() <= label->y())
                        << what;
                    EXPECT_LE(k->y() + k->height(), v.h) << what;
                    EXPECT_LE(k->x() + k->width(), v.w) << what;
                }
                // The engine is local to this loop body, so the page has to be destroyed and
                // pumped away before the engine goes out of scope.
                page->Destroy();
                Pump();
            }
        }
    }
}

// The engine offers 255 characters and the page keeps one less than kRangesUnits. This is checked
// right after construction, so the ranges are already fetched there and the page need not be
// shown.
TEST_F(EntryPagesTest, RangesLongerThanThePageKeepsAreCut) {
    FakeHouseNumbers engine;
    engine.ranges = std::string(255, '9');
    auto* page = new SearchKeyboardPage(nullptr, &engine, u"Street", 6);
    EXPECT_EQ(page->rangesLength, SearchKeyboardPage::kRangesUnits - 1);
    page->Destroy();
    Pump();
}

// ---- Name page -----------------------------------------------------------------------

TEST(NameMarkup, OnlyAWholeMarkerIsTakenOut) {
    // A marker opens with "&" and a known letter and ends at the next "&". Only these signs go,
    // while the text between them stays: "&bY&" leaves "Y". Without the closing "&", or with an
    // unknown letter as in "&x1&", the text is returned unchanged.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"&pX&Home", u"XHome"},
        {u"My &bY&Place", u"My YPlace"},
        {u"Tom &p Jerry", u"Tom &p Jerry"},
        {u"Ends &p", u"Ends &p"},
        {u"&s", u"&s"},
        {u"&x1&y", u"&x1&y"},
        {u"Plain", u"Plain"},
    };
    for (const Case& c : cases) {
        const std::u16string in(c.in);
        EXPECT_EQ(TextKeyboardPage::StripMarkup(in.data(), static_cast<int32_t>(in.size())), c.out)
            << std::string(in.begin(), in.end());
    }
}

// The first typed character replaces the old name as a whole, and from then on keys add to the
// text. Changing the layout is not typing, so it neither clears the name nor uses up the
// replacement.
TEST_F(EntryPagesTest, NamePageFirstKeyReplacesTheNameButTheAccentSwitchDoesNot) {
    gKeyboardSetting = [] { return 1; };
    const std::u16string name = u"&pM&arktplatz";
    auto* page = new TextKeyboardPage(nullptr, "Name", name.data(), static_cast<int32_t>(name.size()));
    page->Show();
    Pump();
    EXPECT_EQ(page->mode, 4);
    EXPECT_EQ(EnteredText(page->entryField), u"Marktplatz");
    // Alphabetical rows; the accent switch is 3 w0 + 2 wide.
    EXPECT_EQ(page->latinKeys[37]->width(), 3 * 78 + 2);
    EXPECT_EQ(page->latinKeys[37]->text(), u"ÄËÖ");
    EXPECT_EQ(page->latinKeys[38]->width(), 5 * 78 + 4);
    Press(page->latinKeys[37]);
    EXPECT_EQ(page->mode, 6);
    EXPECT_EQ(EnteredText(page->entryField), u"Marktplatz");
    EXPECT_FALSE(page->latinKeys[0]->IsShown());
    EXPECT_EQ(page->accentedKeys[14]->text(), u"Ä");
    Press(page->accentedKeys[14]);  // Ä replaces the name
    EXPECT_EQ(EnteredText(page->entryField), u"Ä");
    // The page returns to the Latin mode it came from, 4, and the text typed in between is kept.
    Press(page->accentedKeys[47]);  // back to the Latin keys
    EXPECT_EQ(page->mode, 4);
    EXPECT_EQ(EnteredText(page->entryField), u"Ä");
}

TEST_F(EntryPagesTest, NamePageTypesOlmuhleAndGivesItBack) {
    gKeyboardSetting = [] { return 0; };
    auto* page = new TextKeyboardPage(nullptr, "Name", u"Old", 3);
    page->Show();
    Pump();
    ASSERT_EQ(page->mode, 5);
    // Finds a key by its caption, so the test does not rest on key positions. A character without
    // a key gives null, which Press cannot take.
    auto latin = [&](char16_t c) -> ImageButton* {
        for (ImageButton* k : page->latinKeys) {
            if (k->text() == std::u16string(1, c)) return k;
        }
        return nullptr;
    };
    auto accented = [&](char16_t c) -> ImageButton* {
        for (ImageButton* k : page->accentedKeys) {
            if (k->text() == std::u16string(1, c)) return k;
        }
        return nullptr;
    };
    // Each umlaut needs a switch to the accented keys and another one back. The first, Ö, also
    // replaces "Old", so nothing of the old name is left in the result.
    Press(page->latinKeys[37]);
    Press(accented(u'Ö'));
    Press(page->accentedKeys[47]);
    for (char16_t c : std::u16string(u"LM")) Press(latin(c));
    Press(page->latinKeys[37]);
    Press(accented(u'Ü'));
    Press(page->accentedKeys[47]);
    for (char16_t c : std::u16string(u"HLE")) Press(latin(c));
    EXPECT_EQ(EnteredText(page->entryField), u"ÖLMÜHLE");
    // OK destroys the page, so its result has to be copied while MSG_DESTROY is being handled. The
    // first argument carries this object and extra carries the page.
    struct Hook {
        std::u16string result;
        static int32_t On(void* u, const WndMsg&, intptr_t extra) {
            auto* p = reinterpret_cast<TextKeyboardPage*>(extra);
            // Copied by length into a string of the hook's own, which stays valid after the page
            // is deleted.
            static_cast<Hook*>(u)->result.assign(p->resultText, p->resultLength);
            return 0;
        }
    } hook;
    page->AddMessageHook(MSG_DESTROY, &hook, &Hook::On, reinterpret_cast<intptr_t>(page));
    Press(page->okButton);
    EXPECT_EQ(hook.result, u"ÖLMÜHLE");
    EXPECT_EQ(GetPageCount(), 0);
}

// An empty name is not accepted: OK hides the page behind a message box, and closing the box
// returns to the same page, still open for another try.
TEST_F(EntryPagesTest, EmptyNameShowsTheMessageAndKeepsThePage) {
    auto* page = new TextKeyboardPage(nullptr, "Name", u"X", 1);
    page->Show();
    Pump();
    Press(page->latinKeys[39]);  // backspace clears the name
    EXPECT_EQ(page->entryField->GetLength(), 0);
    Press(page->okButton);
    EXPECT_FALSE(page->IsShown());
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    box->Close(1);
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(GetTopPage(), page);
}

// The small page differs from the large one in two ways: the markup stays in the name, and the key
// that changes to the digits counts as the first key, so it clears the field.
TEST_F(EntryPagesTest, SmallNamePageKeepsTheNameAndClearsOnTheFirstKey) {
    Screen(320, 240);
    const std::u16string name = u"&pM&arkt";
    auto* page = new TextKeyboardPage(nullptr, "Name", name.data(), static_cast<int32_t>(name.size()));
    page->Show();
    Pump();
    EXPECT_EQ(page->mode, 0);
    EXPECT_EQ(EnteredText(page->entryField), name);
    EXPECT_EQ(page->letterKeys[27]->x(), 122);
    EXPECT_EQ(page->letterKeys[28]->x(), 200);
    EXPECT_EQ(page->digitKeys[9]->width(), 80);
    Press(page->letterKeys[27]);  // to the digits: clears
    EXPECT_EQ(EnteredText(page->entryField), u"");
    Press(page->digitKeys[0]);
    // This digit-layout key types "&" itself, which joins the 1 because the clearing has already
    // happened.
    Press(page->digitKeys[10]);
    EXPECT_EQ(EnteredText(page->entryField), u"1&");
}

// A name of 400 characters is cut to its first 15 as the page is built, before it is shown.
TEST_F(EntryPagesTest, LongNamesAreBoundedAndCutTo15) {
    std::u16string name(400, u'N');
    auto* page = new TextKeyboardPage(nullptr, "Name", name.data(), static_cast<int32_t>(name.size()));
    EXPECT_EQ(page->entryField->GetLength(), 15);
    page->Destroy();
    Pump();
}

// ---- Unit page -----------------------------------------------------------------------

TEST_F(EntryPagesTest, UnitKeysReadTheTypedValue) {
    // Each row types a text, presses a unit key and states the outcome. Unit 1 splits at the
    // apostrophe: "2'6" gives 2 and 6, and "30" alone counts as 30 inches. Unit 0 is a decimal
    // number with a point or a comma. Unit 2 means no value was taken; some keys close the page
    // with it, while unreadable texts and numbers as large as 99999999999 bring up a message.
    struct Case {
        int32_t kind;
        const char16_t* typed;
        int32_t key;
        bool message;
        int32_t unit;
        double value;
        int32_t inches;
        bool decimal;
    } cases[] = {
        {1, u"2'6", 13, false, 1, 2, 6, false},
        {1, u"30", 13, false, 1, 0, 30, false},
        {1, u"2.75", 14, false, 0, 2.75, 0, true},
        {1, u"2,5", 14, false, 0, 2.5, 0, true},
        {1, u"2.5.1", 14, true, 2, 0, 0, false},
        {1, u"2x", 14, true, 2, 0, 0, false},
        {1, u"", 15, false, 2, 0, 0, false},
        {1, u"", 14, true, 2, 0, 0, false},
        {1, u"6'", 16, false, 1, 6, 0, false},
        {1, u"6", 16, false, 2, 0, 0, false},
        {1, u"1'99999999999", 13, true, 2, 0, 0, false},
        {1, u"99999999999", 13, true, 2, 0, 0, false},
        {2, u"7.5", 12, false, 0, 7.5, 0, true},
        {2, u"", 13, false, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) +
                     " key " + std::to_string(c.key));
        auto* page = new UnitKeyboardPage(nullptr, c.kind, "Height");
        page->Show();
        Pump();
        // Asserted because c.key is used as an index below and goes up to 16 for kind 1.
        ASSERT_EQ(page->keyCount, c.kind == 1 ? 17 : 14);
        // Makes room for the longest row, "1'99999999999" with 13 characters, so that its number
        // is not cut short before it is read.
        page->entryField->SetMaxLength(32);
        const std::u16string typed(c.typed);
        // The text is set directly, which also allows entries such as "2x" without looking for a
        // key that types them.
        page->entryField->SetTextW(typed.data(), static_cast<int32_t>(typed.size()));
        // The -1 values appear in no expected row, so a hook that never ran cannot pass as a
        // result.
        struct Result {
            int32_t unit = -1;
            double value = -1;
            int32_t inches = -1;
            bool decimal = false;
            static int32_t On(void* u, const WndMsg&, intptr_t extra) {
                auto* p = reinterpret_cast<UnitKeyboardPage*>(extra);
                *static_cast<Result*>(u) = {p->resultUnit, p->value, p->inches, p->decimal};
                return 0;
            }
        } result;
        page->AddMessageHook(MSG_DESTROY, &result, &Result::On, reinterpret_cast<intptr_t>(page));
        Press(page->keys[c.key]);
        // After a message the page is still alive and its unit is still 2. It has to be destroyed
        // by hand, and the hook's copy is not looked at.
        if (c.message) {
            EXPECT_FALSE(page->IsShown());
            auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
            ASSERT_NE(box, nullptr);
            box->Close(1);
            Pump();
            EXPECT_TRUE(page->IsShown());
            EXPECT_EQ(page->resultUnit, 2);
            page->Destroy();
            Pump();
            continue;
        }
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(result.unit, c.unit);
        EXPECT_NEAR(result.value, c.value, 1e-9);
        EXPECT_EQ(result.inches, c.inches);
        EXPECT_EQ(result.decimal, c.decimal);
    }
}

// Each row holds the screen size, the size of a digit key, and the x and width of the unit column.
// Positions are checked before Show, so the constructor must already have placed the keys.
TEST_F(EntryPagesTest, UnitPadLayoutAndKeys) {
    for (auto [w, h, kw, kh, ux, uw] : std::vector<std::array<int32_t, 6>>{
             {800, 480, 160, 95, 510, 275}, {480, 272, 91, 53, 306, 162}, {320, 234, 52, 45, 180, 132}}) {
        Screen(w, h);
        auto* page = new UnitKeyboardPage(nullptr, 1, "Height");
        const int32_t y0 = w == 800 ? 68 : 40;
        // Key 4 is second in its row and in the second row. On the large screen it lies at x 9 +
        // 160 + 4 = 173 and y 68 + 95 + 3 = 166.
        EXPECT_EQ(page->keys[4]->x(), 9 + kw + 4);
        EXPECT_EQ(page->keys[4]->y(), y0 + kh + 3);
        EXPECT_EQ(page->keys[11]->iconFrame, 49);
        EXPECT_EQ(page->keys[12]->x(), ux);
        // Keys 12 and 13 share the unit column with a gap of 10: (275 - 10) / 2 = 132 each, so key
        // 13 starts at 510 + 132 + 10 = 652 and ends at 784, inside the 800.
        EXPECT_EQ(page->keys[12]->width(), (uw - 10) / 2);
        EXPECT_EQ(page->keys[13]->x(), ux + (uw - 10) / 2 + 10);
        EXPECT_EQ(page->keys[13]->y(), y0);
        // The unit keys are 12 lower than the digit keys and have a gap of 5, so key 14 starts at
        // 68 + 95 - 12 + 5 = 156 and is 83 high.
        EXPECT_EQ(page->keys[14]->y(), y0 + kh - 12 + 5);
        EXPECT_EQ(page->keys[14]->height(), kh - 12);
        // Every key lies on the screen.
        for (int32_t i = 0; i < page->keyCount; ++i) EXPECT_LE(page->keys[i]->x() + page->keys[i]->width(), w) << i;
        page->Show();
        Pump();
        // Keys 1, 10 and 5 type "2", "." and "6", and key 12 adds the apostrophe. Backspace, key
        // 11, then removes only that sign, so key 3 continues the number to "2.64".
        for (int i : {1, 10, 5}) Press(page->keys[i]);
        Press(page->keys[12]);
        EXPECT_EQ(EnteredText(page->entryField), u"2.6'");
        Press(page->keys[11]);
        Press(page->keys[3]);
        EXPECT_EQ(EnteredText(page->entryField), u"2.64");
        page->Destroy();
        Pump();
    }
}

}  // namespace
}  // namespace nav::test
