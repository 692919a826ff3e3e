// Key maps, the text entry, the entry field and the progress bar.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "nav/ui/progress_bar.h"
#include "nav/ui/text_entry.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// ---- Key maps ----------------------------------------------------------------

// The expected maps, written out from the keyboard rows: mode -> index -> char.
std::map<uint32_t, char16_t> ExpectedMap(int mode, bool edit) {
    const std::u16string accented = u"ÀÁÂÃÄÅÆÇÐÈÉÊËÌÍÎÏÑÒÓÔÕÖØßÙÚÛÜÝý";
    const std::u16string qwerty = u"QWERTYUIOPASDFGHJKLZXCVBNM";
    const std::u16string digits = u"1234567890";
    std::map<uint32_t, char16_t> m;
    auto digitSymbols = [&] {
        std::map<uint32_t, char16_t> d;
        for (uint32_t i = 0; i < 10; ++i) d[i] = digits[i];
        d[10] = u'-';
        if (edit) {
            d[11] = u'&';
            d[15] = u'*';
            d[16] = u'#';
            d[17] = u'.';
            d[18] = u'\'';
        } else {
            const std::u16string rest = u".()@*#";
            for (uint32_t i = 0; i < rest.size(); ++i) d[11 + i] = rest[i];
        }
        return d;
    };
    switch (mode) {
        case 0: for (uint32_t i = 0; i < 26; ++i) m[i] = static_cast<char16_t>(u'A' + i); break;
        case 1: for (uint32_t i = 0; i < 26; ++i) m[i] = static_cast<char16_t>(u'a' + i); break;
        case 2: m = digitSymbols(); break;
        case 3: for (uint32_t i = 0; i < 31; ++i) m[i] = accented[i]; break;
        case 4:
        case 5:
        case 6: {
            const auto d = digitSymbols();
            for (uint32_t i = 0; i < 10; ++i) m[i] = d.at(i);
            if (mode == 4) {
                for (uint32_t i = 10; i <= 36; ++i) m[i] = static_cast<char16_t>(55 + i);
                if (edit) m[36] = u'&';
            } else if (mode == 5) {
                for (uint32_t i = 0; i < 26; ++i) m[10 + i] = qwerty[i];
                if (edit) m[36] = u'&';
            } else {
                for (uint32_t i = 0; i < 31; ++i) m[10 + i] = accented[i];
                const std::u16string tail = u"()-.@";
                for (uint32_t i = 0; i < tail.size(); ++i) m[41 + i] = tail[i];
            }
            break;
        }
        default: break;
    }
    return m;
}

TEST(KeyMaps, EveryIndexOfEveryModeForBothMaps) {
    KeyboardLayout plain;
    EditKeyMap edit;
    for (KeyboardLayout* layout : {&plain, static_cast<KeyboardLayout*>(&edit)}) {
        const bool isEdit = layout == &edit;
        for (int mode = 0; mode < 256; ++mode) {
            layout->mode = static_cast<uint8_t>(mode);
            const auto expected = ExpectedMap(mode, isEdit);
            for (uint32_t index = 0; index < 300; ++index) {
                const auto it = expected.find(index);
                const char16_t want = it == expected.end() ? 0 : it->second;
                ASSERT_EQ(KeyboardLayout::MapKey(layout, index), want)
                    << (isEdit ? "edit" : "plain") << " mode " << mode << " index " << index;
            }
        }
    }
}

// ---- Text entry ----------------------------------------------------------------

using TextEntryTest = ToolkitFixture;

std::u16string Text(const TextEntry& e) { return std::u16string(e.GetText(), e.GetLength()); }

TEST_F(TextEntryTest, InputCharRules) {
    struct Case {
        const char* name;
        std::u16string typed;
        std::u16string expected;
        std::vector<int> results;
    } cases[] = {
        {"leading space", u" A", u"A", {0, 1}},
        {"leading dash", u"-A", u"A", {0, 1}},
        {"doubled space", u"A  B", u"A B", {1, 1, 0, 1}},
        {"doubled dash", u"A--B", u"A-B", {1, 1, 0, 1}},
        {"space after dash", u"A- B", u"A- B", {1, 1, 1, 1}},
        {"backspace on empty", u"\b", u"", {0}},
        {"backspace", u"AB\bC", u"AC", {1, 1, 1, 1}},
        {"the 17th character", u"ABCDEFGHIJKLMNOPQ", u"ABCDEFGHIJKLMNOP",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* e = new TextEntry(nullptr, 0, 0, 200, 30, true);
        std::vector<int> results;
        for (char16_t ch : c.typed) results.push_back(e->InputChar(ch));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(Text(*e), c.expected);
        e->Destroy();
        Pump();
    }
}

TEST_F(TextEntryTest, MaximumLengthIsCappedAndKeepsTheText) {
    auto* e = new TextEntry(nullptr, 0, 0, 200, 30, true);
    for (char16_t c : std::u16string(u"ABCDEFGHIJKLMNOP")) e->InputChar(c);
    EXPECT_EQ(e->InputChar(u'Q'), 0);
    e->SetMaxLength(20);  // raised after typing: the text stays
    EXPECT_EQ(Text(*e), u"ABCDEFGHIJKLMNOP");
    EXPECT_EQ(e->InputChar(u'Q'), 1);
    EXPECT_EQ(Text(*e), u"ABCDEFGHIJKLMNOPQ");
    // The count is a byte: 1000 is held at 255 and the text stops there.
    e->SetMaxLength(1000);
    EXPECT_EQ(e->maxLength(), 255);
    int accepted = 0;
    for (int i = 0; i < 400; ++i) accepted += e->InputChar(u'x');
    EXPECT_EQ(accepted, 255 - 17);
    EXPECT_EQ(e->GetLength(), 255);
    EXPECT_EQ(e->GetText()[255], 0);
    e->Destroy();
}

TEST_F(TextEntryTest, SetTextWCommitsAndCutsToMaximumMinusOne) {
    auto* e = new TextEntry(nullptr, 0, 0, 200, 30, true);
    const std::u16string twenty = u"ABCDEFGHIJKLMNOPQRST";
    e->SetTextW(twenty.data(), 20);
    EXPECT_EQ(Text(*e), u"ABCDEFGHIJKLMNO");
    EXPECT_EQ(e->count(), 15);
    // Committed: typing continues after it, backspace removes from it.
    EXPECT_EQ(e->InputChar(u'Z'), 1);
    EXPECT_EQ(Text(*e), u"ABCDEFGHIJKLMNOZ");
    EXPECT_EQ(e->PressKey(TextEntry::kKeyBackspace), 1);
    EXPECT_EQ(e->PressKey(TextEntry::kKeyBackspace), 1);
    EXPECT_EQ(Text(*e), u"ABCDEFGHIJKLMN");
    e->Destroy();
}

TEST_F(TextEntryTest, PressKeyMapsIndexesAndCommitsPendingCharacters) {
    auto* e = new TextEntry(nullptr, 0, 0, 200, 30, true);
    EXPECT_EQ(e->PressKey(TextEntry::kKeyBackspace), 1);  // empty: still acts
    EXPECT_EQ(Text(*e), u"");
    EXPECT_EQ(e->PressKey(7), 1);  // mode 0: "H"
    e->SetKeyboardMode(1);
    EXPECT_EQ(e->PressKey(8), 1);  // "i"
    EXPECT_EQ(e->PressKey(TextEntry::kKeySpace), 1);
    EXPECT_EQ(e->PressKey(TextEntry::kKeySpace), 1);  // no checks for keys
    EXPECT_EQ(Text(*e), u"Hi  ");
    e->SetKeyboardMode(7);
    EXPECT_EQ(e->PressKey(3), 0);  // no map: refused
    e->SetKeyboardMode(3);
    EXPECT_EQ(e->PressKey(30), 1);  // "ý"
    EXPECT_EQ(e->PressKey(31), 1);  // no character, but the key acted
    EXPECT_EQ(Text(*e), u"Hi  ý");

    // A keyboard page leaves a pending character after the committed text.
    e->GetText()[e->count()] = u'x';
    EXPECT_EQ(e->count(), 5);
    EXPECT_EQ(e->GetLength(), 6);
    EXPECT_EQ(e->PressKey(TextEntry::kKeyDash), 1);  // commits it, then the dash
    EXPECT_EQ(Text(*e), u"Hi  ýx-");
    EXPECT_EQ(e->count(), 7);
    e->GetText()[e->count()] = u'y';
    e->SetKeyboardMode(0);  // a mode change commits as well
    EXPECT_EQ(e->count(), 8);
    // Backspace on an empty text clears a pending character.
    e->Clear();
    e->GetText()[0] = u'z';
    EXPECT_EQ(e->GetLength(), 1);
    EXPECT_EQ(e->PressKey(TextEntry::kKeyBackspace), 1);
    EXPECT_EQ(e->GetLength(), 0);

    // A space that would have to commit a pending character into the last
    // place is refused.
    e->SetTextW(u"ABCDEFGHIJKLMNO", 15);
    e->GetText()[15] = u'P';
    EXPECT_EQ(e->PressKey(TextEntry::kKeySpace), 0);
    EXPECT_EQ(e->count(), 15);
    EXPECT_EQ(e->GetLength(), 16);
    e->editable = false;
    EXPECT_EQ(e->PressKey(TextEntry::kKeyBackspace), 0);
    EXPECT_EQ(e->InputChar(u'A'), 0);
    e->Destroy();
}

// ---- Pixels ---------------------------------------------------------------------

TEST_F(TextEntryTest, ProgressBarFillsByPosition) {
    struct Case {
        int32_t set, stored, filled;
    } cases[] = {{-5, 0, 0}, {50, 50, 100}, {100, 100, 196}, {150, 100, 196}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        auto* bar = new ProgressBar(nullptr, 100, 100, 200, 20, true);
        bar->Show();
        bar->SetPos(c.set);
        Pump();
        EXPECT_EQ(bar->position, c.stored);
        int black = 0;
        for (int32_t x = 102; x < 300; ++x) black += At(x, 110) == kBlack565 ? 1 : 0;
        // The right frame column is black too (x 299).
        EXPECT_EQ(black, c.filled + 1);
        EXPECT_EQ(At(101, 110), kWhite565);
        EXPECT_EQ(At(100, 110), kBlack565);
        bar->Destroy();
        Pump();
    }
}

TEST_F(TextEntryTest, NewEntryDrawsTheCursorLines) {
    auto* e = new TextEntry(nullptr, 0, 0, 200, 40, true);
    e->Show();
    Pump();
    const int32_t top = (40 - e->charHeight) / 2;
    for (int32_t row : {top + e->charHeight - 1, top + e->charHeight}) {
        EXPECT_EQ(At(3, row), kWhite565);
        EXPECT_EQ(At(4, row), kBlack565);
        EXPECT_EQ(At(14, row), kBlack565);
        EXPECT_EQ(At(15, row), kWhite565);
    }
    e->editable = false;
    e->Invalidate();
    Pump();
    EXPECT_EQ(At(4, top + e->charHeight), kWhite565);
}

TEST_F(TextEntryTest, EditFieldFramePrefixBoxAndCaret) {
    // A prefix far wider than half the field: the box stops at w / 2.
    const std::u16string prefix = u"A very long caption for a field";
    auto* f = new EditField(nullptr, 0, 0, 200, 40, prefix.data(),
                            static_cast<int32_t>(prefix.size()), true);
    f->Show();
    Pump();
    // The cut-corner frame.
    EXPECT_EQ(At(1, 1), kWhite565);
    EXPECT_EQ(At(3, 1), kBlack565);
    EXPECT_EQ(At(196, 1), kBlack565);
    EXPECT_EQ(At(197, 1), kWhite565);
    EXPECT_EQ(At(1, 3), kBlack565);
    EXPECT_EQ(At(2, 20), kBlack565);
    EXPECT_EQ(At(197, 20), kBlack565);
    EXPECT_EQ(At(2, 38), kBlack565);  // bottom rows: from x + 2 at y + h - 2,
    EXPECT_EQ(At(2, 39), kWhite565);  // from x + 3 at y + h - 1
    EXPECT_EQ(At(3, 39), kBlack565);
    // The grey box: from x + 3, 100 wide (half the field), h - 5 high at 480.
    EXPECT_EQ(At(3, 3), EditField::kPrefixGrey);
    EXPECT_EQ(At(102, 36), EditField::kPrefixGrey);
    EXPECT_NE(At(103, 30), EditField::kPrefixGrey);
    // The caret of the empty field right after the box.
    const int32_t ty = (40 - f->cellHeight) / 2;
    // The caret: 10 pixels from x + box + 5.
    EXPECT_EQ(At(104, ty + f->cellHeight - 1), kWhite565);
    EXPECT_EQ(At(105, ty + f->cellHeight - 1), kBlack565);
    EXPECT_EQ(At(114, ty + f->cellHeight - 2), kBlack565);
    EXPECT_EQ(At(115, ty + f->cellHeight - 1), kWhite565);
    f->editable = false;
    f->Invalidate();
    Pump();
    EXPECT_EQ(At(105, ty + f->cellHeight - 1), kWhite565);

    // Mode 2 of the field's map: "&", "." and the apostrophe.
    f->editable = true;
    f->SetKeyboardMode(2);
    f->PressKey(11);
    f->PressKey(17);
    f->PressKey(18);
    EXPECT_EQ(std::u16string(f->GetText(), f->GetLength()), u"&.'");

    // A 300-unit caption keeps its first 255 units.
    const std::u16string huge(300, u'p');
    auto* g = new EditField(nullptr, 0, 100, 200, 40, huge.data(), 300, true);
    EXPECT_EQ(g->prefix().size(), 255u);
}

}  // namespace
}  // namespace nav::test
