// Keyboard pages: every layout's keys against the layout tables (position,
// size, caption, the character each key enters), the page's forms per
// screen variant, typing through the real loop and the alphabet chooser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/ui/image_button.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/widget_registry.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

constexpr uint32_t kKeyQuit = 90;

// A key of a layout table: its character ('<' backspace, '^' alphabet,
// '#' OK, '_' space) and width as mul * unit + add.
struct KeyTok {
    char16_t c;
    // The default is a key one unit wide. A wide key also covers the 1-pixel gaps it swallows: mul
    // 4 and add 3 make four units and three gaps.
    int32_t mul = 1;
    int32_t add = 0;
};
struct RowTok {
    int32_t startHalves = 0;  // row start: x0 + startHalves * unit / 2
    std::vector<KeyTok> keys;
};

std::vector<KeyTok> K(const char16_t* chars) {
    std::vector<KeyTok> out;
    for (const char16_t* c = chars; *c != 0; ++c) out.push_back({*c});
    return out;
}
std::vector<KeyTok> operator+(std::vector<KeyTok> a, const std::vector<KeyTok>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<KeyTok> W(char16_t c, int32_t mul, int32_t add) { return {{c, mul, add}}; }

// id and withOk identify a table together, since ids 4 and 5 occur both with and without an OK
// key. cyrillic selects the cyrillicWidth unit in CheckKeys; the Greek layout 13 leaves it false
// and uses keyWidth.
struct LayoutTable {
    uint8_t id;
    bool withOk;
    bool cyrillic;
    std::vector<RowTok> rows;
};

std::vector<LayoutTable> Tables() {
    // The order of the tokens, row by row, is the order expected in page->keys, and tests rely on
    // it: after the ten digits, index 10 is the first key of the second row, or in layout 8 the
    // space key.
    const auto digits = K(u"1234567890");
    return {
        {4, true, false,
         {{0, digits}, {0, K(u"ABCDEFGHIJ")}, {0, K(u"KLMNOPQRST")},
          {0, K(u"UVWXYZ") + W(u'#', 4, 3)}, {0, W(u'_', 4, 3) + W(u'<', 5, 4)}}},
        {5, true, false,
         {{0, digits}, {0, K(u"QWERTYUIOP")}, {1, K(u"ASDFGHJKL")}, {2, K(u"ZXCVBNM#")},
          {2, W(u'_', 4, 3) + W(u'<', 4, 3)}}},
        {4, false, false,
         {{0, digits}, {0, K(u"ABCDEFGHIJ")}, {0, K(u"KLMNOPQRST")}, {0, K(u"UVWXYZ_^<")}}},
        {5, false, false,
         {{0, digits}, {0, K(u"QWERTYUIOP")}, {0, K(u"ASDFGHJKL^")}, {0, K(u"_ZXCVBNM<")}}},
        {10, false, true,
         {{0, digits + W(u'<', 2, 1)}, {0, K(u"ЫУЕИШЩКСДЗЦ_")}, {0, K(u"ЬЯАОЖГТНВМЧ^")},
          {0, K(u"ЮЙЪЭФХПРЛБ")}}},
        {11, false, true,
         {{0, K(u"1234567890Ж")}, {0, K(u"ЉЊЕРТЗУИОПШЂ")}, {0, K(u"АСДФГХЈКЛЧЋ")},
          {0, K(u"ЅЏЦВБНМ_^<")}}},
        {12, false, true,
         {{0, K(u"1234567890Ж")}, {0, K(u"ЉЊЕРТЗУИОПШЃ")}, {0, K(u"АСДФГХЈКЛЧЌ")},
          {0, K(u"ЅЏЦВБНМ_^<")}}},
        {13, false, false,
         {{0, digits}, {0, K(u"ςΕΡΤΥΘΙΟΠ")}, {0, K(u"ΑΣΔΦΓΗΞΚΛ_")}, {0, K(u"ΖΧΨΩΒΝΜ^<")}}},
        {8, false, true,
         {{0, digits + K(u"_<")}, {0, K(u"АБВГДЕЁЖЗИЙК")}, {0, K(u"ЛМНОПРСТУФХЦ")},
          {0, K(u"ЧШЩЪЫЬЭЮЯ^")}}},
    };
}

// The digit layout has sizes of its own, in pixels.
LayoutTable DigitTable(bool wide, bool narrow) {
    // With mul 0 the widths are absolute. The space key covers two of the four columns and the gap
    // between them: 2 * 196 + 1 = 393, 2 * 76 + 1 = 153, 2 * 117 + 1 = 235.
    const int32_t sp = wide ? 393 : narrow ? 153 : 235, bs = wide ? 316 : narrow ? 116 : 186;
    return {2, true, false,
            {{0, K(u"1234")}, {0, K(u"5678")}, {0, K(u"90-#")}, {0, W(u'_', 0, sp) + W(u'<', 0, bs)}}};
}

struct Variant {
    int32_t w, h;
};
constexpr Variant kVariants[] = {{800, 480}, {480, 272}, {320, 240}, {320, 234}};

struct ExpectedKey {
    WndRect r;
    KeyTok tok;
};

// Places the keys from x = 5 and y0 with one pixel between neighbours and between rows. With a
// unit of 40 and a height of 30, keys start at x 5, 46, 87 and the second row at y0 + 31. A row
// with startHalves 1 begins at 5 + 20 = 25; half of an odd unit rounds down.
std::vector<ExpectedKey> Expand(const LayoutTable& t, int32_t unit, int32_t y0, int32_t h) {
    std::vector<ExpectedKey> out;
    int32_t y = y0;
    for (const RowTok& row : t.rows) {
        int32_t x = 5 + row.startHalves * unit / 2;
        if (row.startHalves == 2) x = 5 + unit;
        for (const KeyTok& k : row.keys) {
            const int32_t w = k.mul * unit + k.add;
            out.push_back({{x, y, w, h}, k});
            x += w + 1;
        }
        y += h + 1;
    }
    return out;
}

// Keeps each reported change in calls, in order, without passing it on to KeyboardPage. The text
// is copied by its length, so an entry stays readable after the field has changed.
class RecordingPage : public KeyboardPage {
public:
    RecordingPage() : KeyboardPage(nullptr, false, true) {}
    void OnTextChanged(bool isDelete, const char16_t* text, int32_t length) override {
        calls.push_back({isDelete, std::u16string(text, static_cast<size_t>(length))});
    }
    struct Call {
        bool isDelete;
        std::u16string text;
    };
    std::vector<Call> calls;
};

int gOkCalls = 0;
intptr_t gOkExtra = 0;
void OnOk(void*, const char*, void*, intptr_t extra) {
    ++gOkCalls;
    gOkExtra = extra;
}

class KeyboardPageTest : public ToolkitFixture {
protected:
    void TearDown() override {
        // The setting is a global function pointer, so it is put back for the next test. Tests
        // that change the screen call TearDown midway, which also undoes UseAlphabetical; it has
        // to be called again after that.
        gKeyboardSetting = previousSetting_;
        ToolkitFixture::TearDown();
    }
    static int Alphabetical() { return 1; }
    static int Qwerty() { return 0; }
    void UseAlphabetical(bool on) { gKeyboardSetting = on ? &Alphabetical : &Qwerty; }
    RecordingPage* EntryPage(int32_t country) {
        auto* page = new RecordingPage();
        page->BuildEntryScreen(country, u"Town", 4, 8);
        page->Show();
        Pump();
        return page;
    }
    static void Centre(const Widget* w, int32_t* x, int32_t* y) {
        *x = w->x() + w->width() / 2;
        *y = w->y() + w->height() / 2;
    }
    // Taps through the real loop: down, up and a quit key.
    void LoopTap(const Widget* w) {
        int32_t x = 0, y = 0;
        Centre(w, &x, &y);
        // The quit key goes to the focused window, and a key that the tap
        // rebuilds takes its queued messages with it: focus the page.
        Widget* top = w->parent();
        while (top != nullptr && top->parent() != nullptr) top = top->parent();
        if (top != nullptr) top->SetFocus();
        // All three messages are queued before the loop starts, with the quit key last, so that
        // the tap is handled before the loop is told to end.
        mgr_->PostPen(1, 0, 0, x, y);
        mgr_->PostPen(0, 0, 0, x, y);
        mgr_->PostKey(1, 0, kKeyQuit);
        ASSERT_EQ(RunMessageLoop(registry_.get()), 0);
    }
    // Checks every key of the page against the table and what it enters.
    void CheckKeys(KeyboardPage* page, const LayoutTable& t, const std::string& what) {
        const bool wide = gScreenWidth == 800;
        // These sizes are taken from KeySizesFor as given, so the check covers the placing of the
        // keys rather than the sizes; only the digit layout below brings its own numbers.
        const KeySizes s = KeySizesFor(gScreenWidth, gScreenHeight, t.withOk);
        int32_t unit = t.cyrillic ? s.cyrillicWidth : s.keyWidth;
        int32_t y0 = s.y0, h = s.keyHeight;
        if (t.id == 2) {
            // Four columns and three gaps fill the width: 5 + 4 * 196 + 3 = 792 of 800, 5 + 4 *
            // 117 + 3 = 476 of 480, 5 + 4 * 76 + 3 = 312 of 320. Four rows of 48 likewise end at
            // 36 + 4 * 48 + 3 = 231 of 234.
            unit = wide ? 196 : gScreenWidth < 480 ? 76 : 117;
            y0 = wide ? 60 : 36;
            h = wide ? 100 : gScreenHeight > 240 ? 56 : gScreenHeight == 240 ? 49 : 48;
        }
        const std::vector<ExpectedKey> expected = Expand(t, unit, y0, h);
        ASSERT_EQ(page->keyCount, expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(what + " key " + std::to_string(i));
            ImageButton* key = page->keys[i];
            ASSERT_NE(key, nullptr);
            const ExpectedKey& e = expected[i];
            EXPECT_EQ(key->x(), e.r.x);
            EXPECT_EQ(key->y(), e.r.y);
            EXPECT_EQ(key->width(), e.r.width);
            EXPECT_EQ(key->height(), e.r.height);
            EXPECT_EQ(key->frames[0], 180);
            EXPECT_EQ(key->frames[1], 188);
            const char16_t c = e.tok.c;
            if (c == u'<') {
                EXPECT_EQ(key->iconFrame, 49);
                EXPECT_EQ(key->pressedIconFrame, 50);
                EXPECT_TRUE(key->text().empty());
            } else if (c == u'^') {
                EXPECT_EQ(key->iconFrame, 276);
                EXPECT_EQ(key->pressedIconFrame, 277);
                continue;  // opens the chooser; checked on its own
            } else if (c == u'#') {
                EXPECT_EQ(key->text(), u"OK");
                // Tapping OK would raise gOkCalls, which the OK test compares with its own taps
                // afterwards.
                continue;
            } else if (c == u'_') {
                // The caption may be a hyphen while the character entered is still expected to be
                // a space.
                EXPECT_EQ(key->text(), page->separatorFlag != 0 && t.withOk ? u"-" : u" ");
            } else {
                EXPECT_EQ(key->text(), std::u16string(1, c));
            }
            // What the key enters, after a letter so that a space is taken.
            page->entryField->SetTextW(u"Q", 1);
            // Starting each key from "Q" keeps the keys independent of each other: backspace must
            // leave an empty field, and a key such as 7 must give "Q7".
            Tap(key->x() + key->width() / 2, key->y() + key->height() / 2);
            const std::u16string typed(page->entryField->GetText(),
                                       static_cast<size_t>(page->entryField->GetLength()));
            if (c == u'<') {
                EXPECT_EQ(typed, u"");
            } else {
                EXPECT_EQ(typed, std::u16string(u"Q") + (c == u'_' ? u' ' : c));
            }
        }
    }

    // Read when the fixture is constructed, before a test body can change the setting.
    int (*previousSetting_)() = gKeyboardSetting;
};

// The result points into the vector passed in, which must outlive it, and is null for a pair not
// listed. Layout 2 is not listed, since its table depends on the screen; DigitTable makes it.
const LayoutTable* Find(const std::vector<LayoutTable>& tables, uint8_t id, bool withOk) {
    for (const LayoutTable& t : tables) {
        if (t.id == id && t.withOk == withOk) return &t;
    }
    return nullptr;
}

TEST_F(KeyboardPageTest, EveryLayoutMatchesItsTableOnEveryScreenVariant) {
    const std::vector<LayoutTable> tables = Tables();
    struct Case {
        int32_t country;
        bool alphabetical;
        uint8_t layout;
    } cases[] = {{643, false, 8},  {100, false, 10}, {688, false, 11}, {807, false, 12},
                 {300, false, 13}, {250, true, 4},   {250, false, 5},  {0, false, 5}};
    for (const Variant& v : kVariants) {
        // The framework has already run SetUp, so its screen is taken down before the variant's is
        // made; the last variant is left to the framework's own TearDown.
        TearDown();
        SetUpScreen(v.w, v.h);
        for (const Case& c : cases) {
            UseAlphabetical(c.alphabetical);
            RecordingPage* page = EntryPage(c.country);
            ASSERT_EQ(page->layoutId, c.layout);
            EXPECT_EQ(page->entryField->keyboardLayout()->mode, c.layout);
            CheckKeys(page, *Find(tables, c.layout, false),
                      std::to_string(v.w) + "x" + std::to_string(v.h) + " country " +
                          std::to_string(c.country));
            page->Destroy();
            Pump();
        }
    }
}

// Every key of every layout lies whole on the screen, clear of the page's
// close button and of the other controls of the keyboard view, so that a
// tap anywhere on a key reaches that key.
TEST_F(KeyboardPageTest, EveryKeyLiesOnTheScreenClearOfTheOtherControls) {
    // Passes true where RecordingPage passes false, so that the close button takes part in the
    // comparison.
    class ClosablePage : public KeyboardPage {
    public:
        ClosablePage() : KeyboardPage(nullptr, true, true) {}
    };
    auto inside = [](const Widget* a, int32_t w, int32_t h) {
        return a->x() >= 0 && a->y() >= 0 && a->x() + a->width() <= w && a->y() + a->height() <= h;
    };
    // Edges that only touch do not count: a key at x 5 with width 41 ends before x 46, where a
    // control may begin.
    auto overlap = [](const Widget* a, const Widget* b) {
        return a->x() < b->x() + b->width() && b->x() < a->x() + a->width() &&
               a->y() < b->y() + b->height() && b->y() < a->y() + a->height();
    };
    struct Form {
        int32_t country;  // -1: the OK forms
        int alphabetical;
        int okForm;
    };
    // Country -1 selects BuildEntryField: the plain form, the alphabetical one and, with okForm 2,
    // the digit form. At 320 x 240 these build no keys, so the loop over the keys has nothing to
    // check for them there.
    const Form forms[] = {{643, 0, 0}, {100, 0, 0}, {688, 0, 0}, {807, 0, 0}, {300, 0, 0},
                          {250, 1, 0}, {250, 0, 0}, {-1, 0, 0},  {-1, 1, 1},  {-1, 0, 2}};
    for (const Variant& v : kVariants) {
        TearDown();
        SetUpScreen(v.w, v.h);
        for (const Form& f : forms) {
            UseAlphabetical(f.alphabetical != 0);
            auto* page = new ClosablePage();
            if (f.country >= 0) {
                page->BuildEntryScreen(f.country, u"Town", 4, 8);
            } else {
                page->BuildEntryField(u"Code", 4, &OnOk, 0, f.okForm != 2, 0);
            }
            page->Show();
            Pump();
            const std::string what = std::to_string(v.w) + "x" + std::to_string(v.h) + " country " +
                                     std::to_string(f.country) + " form " + std::to_string(f.okForm);
            const Widget* others[] = {page->closeButton(), page->entryField, page->matchList,
                                      page->listButton};
            for (int i = 0; i < page->keyCount; ++i) {
                const ImageButton* key = page->keys[i];
                ASSERT_NE(key, nullptr) << what;
                EXPECT_TRUE(inside(key, v.w, v.h))
                    << what << " key " << i << " at " << key->x() << "," << key->y() << " width "
                    << key->width();
                for (const Widget* o : others) {
                    // A control may be absent in a form, and a hidden one cannot take a tap meant
                    // for a key.
                    if (o != nullptr && o->IsShown()) {
                        EXPECT_FALSE(overlap(key, o)) << what << " key " << i << " at " << key->x()
                                                      << "," << key->y();
                    }
                }
            }
            page->Destroy();
            Pump();
        }
    }
}

TEST_F(KeyboardPageTest, OkLayoutsMatchTheirTablesAndNothingIsBuiltAt320x240) {
    const std::vector<LayoutTable> tables = Tables();
    for (const Variant& v : kVariants) {
        TearDown();
        SetUpScreen(v.w, v.h);
        for (int form = 0; form < 3; ++form) {
            UseAlphabetical(form == 1);
            gOkCalls = 0;
            auto* page = new RecordingPage();
            // Form 2 asks for digits through the false argument, form 1 gets the alphabetical
            // letters through the setting, and form 0 the other Latin arrangement; the ids 2, 4
            // and 5 expected below follow from that.
            page->BuildEntryField(u"Code", 4, &OnOk, 77, form != 2, form == 0 ? -1 : 0);
            page->Show();
            Pump();
            const std::string what = std::to_string(v.w) + "x" + std::to_string(v.h) + " form " +
                                     std::to_string(form);
            if (v.w == 320 && v.h == 240) {
                EXPECT_EQ(page->entryField, nullptr) << what;
                EXPECT_EQ(page->keyCount, 0) << what;
                EXPECT_EQ(page->okCallback, nullptr) << what;
            } else {
                const uint8_t id = form == 2 ? 2 : form == 1 ? 4 : 5;
                ASSERT_EQ(page->layoutId, id) << what;
                const LayoutTable t = id == 2 ? DigitTable(v.w == 800, v.w < 480) : *Find(tables, id, true);
                CheckKeys(page, t, what);
                // The OK key calls the stored action with its extra value,
                // and keys with OK never report a text change.
                int reachable = 0;
                for (int i = 0; i < page->keyCount; ++i) {
                    // The tap goes 2 pixels inside the corner, and only when that point is left of
                    // the screen's right edge; each such tap must bring exactly one call of OnOk.
                    if (page->keys[i]->text() == u"OK" && page->keys[i]->x() + 2 < v.w) {
                        Tap(page->keys[i]->x() + 2, page->keys[i]->y() + 2);
                        ++reachable;
                    }
                }
                EXPECT_EQ(gOkCalls, reachable) << what;
                if (v.w >= 480) {
                    EXPECT_EQ(reachable, 1) << what;
                }
                EXPECT_EQ(gOkExtra, 77) << what;
                // CheckKeys has tapped the character keys by now, so the empty list shows that
                // these forms do not report typing.
                EXPECT_TRUE(page->calls.empty()) << what;
            }
            page->Destroy();
            Pump();
        }
    }
}

TEST_F(KeyboardPageTest, LongestRowsEndAt474And472On480WideScreens) {
    TearDown();
    SetUpScreen(480, 272);
    for (int32_t country : {250, 643, 100}) {
        RecordingPage* page = EntryPage(country);
        int32_t right = 0;
        for (int i = 0; i < page->keyCount; ++i) {
            right = std::max(right, page->keys[i]->x() + page->keys[i]->width());
        }
        // Ten Latin keys of 46 end at 5 + 10 * 46 + 9 = 474. The longest Cyrillic rows take the
        // width of twelve keys of 38 and end at 5 + 12 * 38 + 11 = 472; for 100 the wide
        // backspace, 2 * 38 + 1, counts as two of them.
        EXPECT_EQ(right, country == 250 ? 474 : 472) << country;
        page->Destroy();
        Pump();
    }
}

TEST_F(KeyboardPageTest, AWordTypedOnEachLayoutReachesOnTextChangedThroughTheLoop) {
    struct Case {
        int32_t country;
        const char16_t* word;
    } cases[] = {{643, u"ТВЕР"}, {100, u"ВИТ"}, {688, u"ЉУБ"}, {807, u"Ѓ"},
                 {300, u"ΕΡΜ"},  {250, u"RUE"}};
    for (const Case& c : cases) {
        RecordingPage* page = EntryPage(c.country);
        for (const char16_t* ch = c.word; *ch != 0; ++ch) {
            ImageButton* key = nullptr;
            for (int i = 0; i < page->keyCount; ++i) {
                // Keys are found by caption, not by index, so the Latin word works in either
                // arrangement; the setting is not fixed in this test.
                if (page->keys[i]->text() == std::u16string(1, *ch)) key = page->keys[i];
            }
            ASSERT_NE(key, nullptr);
            LoopTap(key);
        }
        const std::u16string word(c.word);
        ASSERT_EQ(page->calls.size(), word.size());
        for (size_t i = 0; i < word.size(); ++i) {
            EXPECT_FALSE(page->calls[i].isDelete);
            // Each report carries the whole text so far: "RUE" arrives as "R", "RU" and "RUE".
            EXPECT_EQ(page->calls[i].text, word.substr(0, i + 1));
        }
        page->Destroy();
        Pump();
    }
}

TEST_F(KeyboardPageTest, RefusedKeysCallNeitherTheBusyIconNorOnTextChanged) {
    RecordingPage* page = EntryPage(643);
    // Layout 8 puts the space and backspace keys after the ten digits, so they are 10 and 11, and
    // the second row starts at 12.
    ImageButton* space = page->keys[10];
    ImageButton* backspace = page->keys[11];
    ImageButton* a = page->keys[12];
    ASSERT_EQ(space->text(), u" ");
    LoopTap(backspace);  // empty field
    LoopTap(space);      // a space first
    EXPECT_TRUE(page->calls.empty());
    EXPECT_EQ(busyPresents_, 0);
    LoopTap(a);
    EXPECT_EQ(busyPresents_, 1);
    LoopTap(space);
    LoopTap(space);  // twice in a row
    ASSERT_EQ(page->calls.size(), 2u);
    EXPECT_EQ(page->calls[1].text, u"А ");
    LoopTap(backspace);
    ASSERT_EQ(page->calls.size(), 3u);
    EXPECT_TRUE(page->calls[2].isDelete);
    EXPECT_EQ(page->calls[2].text, u"А");
    EXPECT_FALSE(busyOn_);  // hidden again after each change
    // A full field refuses as well.
    page->entryField->SetMaxLength(2);
    // One letter is left in the field, so this tap fills it to the limit of 2 and is still
    // reported; the next one must change neither the calls nor the busy count.
    LoopTap(a);
    ASSERT_EQ(page->calls.size(), 4u);
    const int busy = busyPresents_;
    LoopTap(a);
    EXPECT_EQ(page->calls.size(), 4u);
    EXPECT_EQ(busyPresents_, busy);
}

TEST_F(KeyboardPageTest, TheChooserSwitchesLatinToGreekAndBack) {
    UseAlphabetical(false);
    RecordingPage* page = EntryPage(250);
    ASSERT_EQ(page->layoutId, 5);
    // Searched anew at each use, because a switch of alphabet rebuilds the keys and an earlier
    // pointer would no longer be valid.
    auto alphabetKey = [&]() -> ImageButton* {
        for (int i = 0; i < page->keyCount; ++i) {
            if (page->keys[i]->iconFrame == 276) return page->keys[i];
        }
        return nullptr;
    };
    LoopTap(alphabetKey());
    AlphabetChooser* chooser = page->chooser;
    ASSERT_NE(chooser, nullptr);
    // Centred box of six rows, the current one selected.
    EXPECT_EQ(chooser->boxWidth, 400);
    EXPECT_EQ(chooser->boxHeight, 120);
    EXPECT_EQ(chooser->boxX, 200);
    EXPECT_EQ(chooser->boxY, 180);
    EXPECT_TRUE(chooser->radios[0]->selected);
    EXPECT_TRUE(chooser->captions[0]->selected);
    EXPECT_EQ(chooser->captions[4]->text(), u"Greek - ΑΒΓ");
    EXPECT_EQ(chooser->captions[5]->text(), u"Russian - АБВ");
    EXPECT_EQ(chooser->captions[1]->x(), 200 + 20 + 5);

    // A row can be chosen by its caption or, as further down, by its radio button. The choice ends
    // the chooser, so the pointer held here must not be used after this.
    LoopTap(chooser->captions[4]);
    EXPECT_EQ(page->chooser, nullptr);
    EXPECT_EQ(page->layoutId, 13);
    // The Greek rows hold 10 + 9 + 10 + 9 keys.
    EXPECT_EQ(page->keyCount, 38);
    EXPECT_EQ(page->keys[10]->text(), u"ς");
    // The field's mode stays as it was built.
    EXPECT_EQ(page->entryField->keyboardLayout()->mode, 5);

    LoopTap(alphabetKey());
    ASSERT_NE(page->chooser, nullptr);
    EXPECT_TRUE(page->chooser->radios[4]->selected);
    LoopTap(page->chooser->radios[0]);
    EXPECT_EQ(page->layoutId, 5);
    EXPECT_EQ(page->keys[10]->text(), u"Q");
    page->Destroy();
    Pump();
}

TEST_F(KeyboardPageTest, AbcRebuildsOnlyForTheOtherLatinArrangement) {
    UseAlphabetical(false);
    RecordingPage* page = EntryPage(250);
    ImageButton* first = page->keys[10];
    page->SetAlphabet(0);  // setting unchanged: the same keys stay
    EXPECT_EQ(page->keys[10], first);
    Pump();
    UseAlphabetical(true);
    // Choosing the same row again now rebuilds, because the setting asks for layout 4 while the
    // page still has 5.
    page->SetAlphabet(0);
    EXPECT_EQ(page->layoutId, 4);
    EXPECT_EQ(page->keys[10]->text(), u"A");
    page->SetAlphabet(6);  // beyond the rows: kept
    EXPECT_EQ(page->layoutId, 4);
    page->Destroy();
    Pump();
}

TEST_F(KeyboardPageTest, ViewModesShowTheirControls) {
    RecordingPage* page = EntryPage(250);
    EXPECT_TRUE(page->entryField->IsShown());
    EXPECT_TRUE(page->matchList->IsShown());
    EXPECT_FALSE(page->resultList->IsShown());
    EXPECT_FALSE(page->titleLabel->IsShown());
    // Writing viewMode is only half of the change; UpdateKeyVisibility applies it, and the result
    // list and keyboard button then replace the field and the keys.
    page->viewMode = 1;
    page->UpdateKeyVisibility();
    EXPECT_FALSE(page->entryField->IsShown());
    EXPECT_FALSE(page->keys[0]->IsShown());
    EXPECT_TRUE(page->resultList->IsShown());
    EXPECT_TRUE(page->keyboardButton->IsShown());
    // Geometry of the entry screen at 800x480 with the fixture's frame 45.
    EXPECT_EQ(page->resultList->y(), 52);
    EXPECT_EQ(page->resultList->rowHeight, 51);
    // The 89 pixels kept free of the title hold the keyboard button, which starts 3 pixels in, at
    // 714.
    EXPECT_EQ(page->titleLabel->width(), 800 - 89);
    EXPECT_EQ(page->keyboardButton->x(), 800 - 89 + 3);
    page->Destroy();
    Pump();
}

TEST_F(KeyboardPageTest, ListRowsShrinkOnSmallScreens) {
    TearDown();
    SetUpScreen(320, 240);
    auto* page = new RecordingPage();
    // 7 is the length of the caption and 8 the number of rows asked for. This screen gets seven
    // rows of 27 pixels, which end at 30 + 7 * 27 = 219 of 240.
    page->BuildList(u"Streets", 7, 8, true);
    EXPECT_EQ(page->resultList->rowsPerPage, 7);
    EXPECT_EQ(page->resultList->rowHeight, 27);
    EXPECT_EQ(page->resultList->y(), 30);
    EXPECT_EQ(page->keyCount, 0);
    page->Destroy();
    Pump();
}

TEST_F(KeyboardPageTest, LongCaptionsAreCutNotWrapped) {
    const std::u16string caption(300, u'C');
    auto* page = new RecordingPage();
    // 300 units go in and 255 remain in the field's prefix, so a longer caption is shortened
    // without failing the build of the page.
    page->BuildEntryScreen(250, caption.data(), static_cast<int32_t>(caption.size()), 8);
    EXPECT_EQ(page->entryField->prefix().size(), 255u);
    page->Destroy();
    Pump();
}

TEST_F(KeyboardPageTest, OkLayoutWithOtherIdsBuildsNoKeys) {
    RecordingPage* page = EntryPage(643);
    // The tables hold no arrangement of layout 8 with an OK key. The old keys must then be gone
    // and every slot null, so that no pointer to a removed key is left.
    page->SelectLayout(true);
    EXPECT_EQ(page->keyCount, 0);
    for (ImageButton* k : page->keys) EXPECT_EQ(k, nullptr);
    page->Destroy();
    Pump();
}

}  // namespace
}  // namespace nav::test
