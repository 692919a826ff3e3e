// The key layouts of the keyboard pages. Every builder places its keys
// left to right from the row start, one pixel apart, rows one pixel apart.
#include <algorithm>
#include <cstring>

#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// The code the backspace key enters. OnKey compares the code it gets with TextEntry::kBackspace,
// so the two have to agree for a deletion to be reported as one.
constexpr char16_t kBackspaceKey = 8;

// Makes the keys of one layout in call order: each call makes a key at the current position,
// stores it in the page's next keys slot and moves right by the key's width plus one pixel. The
// page must have keyCount, separatorFlag and the OK callback set before a builder runs, because
// they are read while the keys are made.
class KeyPlacer {
public:
    KeyPlacer(KeyboardPage* page, int32_t x0, int32_t y0, int32_t height, int32_t fontCell,
              bool withOk)
        : page_(page), rowX_(x0), x_(x0), y_(y0), height_(height), fontCell_(fontCell),
          withOk_(withOk) {}

    // The step down is skipped while no key has been made, so the first call keeps the y given to
    // the constructor. With a height of 44 the second row then lies 45 pixels lower.
    void Row(int32_t startX) {
        if (index_ > 0) y_ += height_ + 1;
        rowX_ = startX;
        x_ = startX;
    }

    // Letters of a UTF-16 row, one key each.
    void Chars(const char16_t* chars, int32_t width) {
        // Walks UTF-16 units up to the terminating zero, so each letter must be a single unit; a
        // surrogate pair would become two keys.
        for (const char16_t* c = chars; *c != 0; ++c) Char(*c, width);
    }
    // Latin keys take their captions from UTF-8 strings and enter the code
    // point the caption starts with.
    void Latin(const char* captions[], int32_t n, int32_t width) {
        for (int32_t i = 0; i < n; ++i) {
            char32_t cp = 0;
            // A caption that cannot be decoded still gets its key, which then enters code 0.
            if (DecodeUtf8CodePoint(captions[i], std::strlen(captions[i]), cp) == 0) cp = 0;
            ImageButton* key = Make(width);
            // No key means the page's slots are used up, so the remaining captions could not be
            // placed either.
            if (key == nullptr) return;
            CharacterLook(key);
            key->SetText(captions[i], nullptr);
            Finish(key, static_cast<char16_t>(cp));
        }
    }
    void Char(char16_t c, int32_t width) {
        ImageButton* key = Make(width);
        if (key == nullptr) return;
        CharacterLook(key);
        key->SetTextW(&c, 1, nullptr);
        Finish(key, c);
    }
    // The space key; captioned "-" when the page's separator flag is set.
    void Space(int32_t width) {
        ImageButton* key = Make(width);
        if (key == nullptr) return;
        CharacterLook(key);
        // The flag changes the caption only; the key enters a space either way. Layouts without an
        // OK key ignore the flag.
        const char16_t caption = withOk_ && page_->separatorFlag != 0 ? u'-' : u' ';
        key->SetTextW(&caption, 1, nullptr);
        Finish(key, u' ');
    }
    void Backspace(int32_t width) {
        ImageButton* key = Make(width);
        if (key == nullptr) return;
        key->SetIcon(49, 50);
        Finish(key, kBackspaceKey);
    }
    void Alphabet(int32_t width) {
        ImageButton* key = Make(width);
        if (key == nullptr) return;
        key->SetIcon(276, 277);
        key->Show();
        // Does not go through Finish, since this key enters no character: its click opens the
        // alphabet chooser.
        key->AddEventHandler("clicked", page_, &KeyboardPage::OnAlphabetKey, 0);
        Advance(width);
    }
    void Ok(int32_t width) {
        ImageButton* key = Make(width);
        if (key == nullptr) return;
        CharacterLook(key);
        key->SetText("OK", nullptr);
        key->Show();
        // Without a callback the key is still shown and takes its slot, but no click handler is
        // added.
        if (page_->okCallback != nullptr) {
            key->AddEventHandler("clicked", page_, page_->okCallback, page_->okExtra);
        }
        Advance(width);
    }

private:
    // Creates the next key and files it in the page, but neither shows it nor moves on. The caller
    // must end with Finish, or with Show and Advance, or the next key would overwrite this slot.
    ImageButton* Make(int32_t width) {
        // The caller sized the key count; a layout never makes more keys.
        if (index_ >= std::min<int32_t>(page_->keyCount, KeyboardPage::kMaxKeys)) return nullptr;
        auto* key = new ImageButton(page_, x_, y_, width, height_, gMenuImageSet, 3, true);
        key->SetImages(180, 188, 180, 180);
        key->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
        page_->keys[index_] = key;
        return key;
    }
    void CharacterLook(ImageButton* key) {
        key->SetFont("VERA_SANS_B", fontCell_, fontCell_);
        key->captionColours[ImageButton::kNormal] = kWhite565;
        key->captionColours[ImageButton::kPressed] = kBlue565;
        key->captionColours[ImageButton::kFocused] = kWhite565;
        key->captionColours[ImageButton::kDisabled] = kGrey565;
        key->backgroundColour = kBlack565;
    }
    // InsertKey only puts the character into the field, while OnKeyClicked also passes the changed
    // text to OnTextChanged. The character travels as the handler's extra value.
    void Finish(ImageButton* key, char16_t c) {
        key->Show();
        key->AddEventHandler("clicked", page_,
                             withOk_ ? &KeyboardPage::InsertKey : &KeyboardPage::OnKeyClicked, c);
        Advance(key->width());
    }
    // index_ runs on over all rows, so it counts keys and not columns.
    void Advance(int32_t width) {
        x_ += width + 1;
        ++index_;
    }

    KeyboardPage* page_;
    int32_t rowX_;
    int32_t x_;
    int32_t y_;
    int32_t height_;
    int32_t fontCell_;
    bool withOk_;
    int32_t index_ = 0;
};

// Latin does no bounds check, so the count passed with these arrays must not exceed their length.
// The 0 comes last, so kDigits + 8 yields 9 and 0 in BuildDigitKeys.
const char* kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
const char* kAtoJ[10] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
const char* kKtoT[10] = {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"};
const char* kUtoZ[6] = {"U", "V", "W", "X", "Y", "Z"};
const char* kQtoP[10] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"};
const char* kAtoL[9] = {"A", "S", "D", "F", "G", "H", "J", "K", "L"};
const char* kZtoM[7] = {"Z", "X", "C", "V", "B", "N", "M"};

// Zero-terminated for Chars, in the order of kDigits; the Greek layout uses it as well.
constexpr const char16_t* kCyrDigits = u"1234567890";

// The Serbian and Macedonian layouts differ only in the two letters passed in. The rows hold 11,
// 12, 11 and 10 keys, 44 in all, which KeyCountOf must return for both.
void BuildSerbianLike(KeyboardPage* page, int32_t x0, int32_t y0, int32_t wc, int32_t keyHeight,
                      int32_t fontCell, char16_t djeOrGje, char16_t tsheOrKje) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Chars(u"1234567890Ж", wc);
    k.Row(x0);
    k.Chars(u"ЉЊЕРТЗУИОПШ", wc);
    k.Char(djeOrGje, wc);
    k.Row(x0);
    k.Chars(u"АСДФГХЈКЛЧ", wc);
    k.Char(tsheOrKje, wc);
    k.Row(x0);
    k.Chars(u"ЅЏЦВБНМ", wc);
    k.Space(wc);
    k.Alphabet(wc);
    k.Backspace(wc);
}

}  // namespace

void BuildLatinKeysOkA(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                       int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, true);
    k.Row(x0);
    k.Latin(kDigits, 10, w0);
    k.Row(x0);
    k.Latin(kAtoJ, 10, w0);
    k.Row(x0);
    k.Latin(kKtoT, 10, w0);
    k.Row(x0);
    k.Latin(kUtoZ, 6, w0);
    // Fills the row to the width of ten keys: 6 * w0 + 6 gaps + 4 * w0 + 3 is 10 * w0 + 9.
    k.Ok(4 * w0 + 3);
    k.Row(x0);
    k.Space(4 * w0 + 3);
    // Together with the space key this spans nine key widths, 9 * w0 + 8, so the tenth column
    // stays free in the bottom row.
    k.Backspace(5 * w0 + 4);
}

void BuildLatinKeysOkB(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                       int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, true);
    k.Row(x0);
    k.Latin(kDigits, 10, w0);
    k.Row(x0);
    k.Latin(kQtoP, 10, w0);
    // Half a key of indent here and a full key below stagger the rows. With x0 = 5 and w0 = 46
    // these nine keys run from 28 to 450, inside the 474 of the row above.
    k.Row(x0 + w0 / 2);
    k.Latin(kAtoL, 9, w0);
    k.Row(x0 + w0);
    k.Latin(kZtoM, 7, w0);
    k.Ok(w0);
    k.Row(x0 + w0);
    // The two wide keys and their gap cover 8 * w0 + 7, the same as the eight keys of the row
    // above.
    k.Space(4 * w0 + 3);
    k.Backspace(4 * w0 + 3);
}

// Takes its top, key sizes and font from the screen globals instead of KeySizesFor; only x0 comes
// from there.
void BuildDigitKeys(KeyboardPage* page, int32_t x0) {
    const bool wide = gScreenWidth == 800;
    // Narrow screens: four keys across 320 pixels, the last row clear of
    // the close button.
    const bool narrow = gScreenWidth < 480;
    // Four keys and three gaps have to fit: with x0 = 5 they end at 792 of 800, 476 of 480 and 312
    // of 320.
    const int32_t w = wide ? 196 : narrow ? 76 : 117;
    // Four rows have to fit below the top: 60 + 4 * 100 + 3 ends at 463 of 480, and 36 + 4 * 56 +
    // 3 at 263 of 272.
    const int32_t h = wide ? 100 : gScreenHeight > 240 ? 56 : gScreenHeight == 240 ? 49 : 48;
    KeyPlacer k(page, x0, wide ? 60 : 36, h, wide ? 32 : 22, true);
    k.Row(x0);
    k.Latin(kDigits, 4, w);
    k.Row(x0);
    k.Latin(kDigits + 4, 4, w);
    k.Row(x0);
    k.Latin(kDigits + 8, 2, w);
    const char* dash[1] = {"-"};
    k.Latin(dash, 1, w);
    k.Ok(w);
    k.Row(x0);
    // As wide as two digit keys and the gap between them, for instance 2 * 196 + 1 = 393.
    k.Space(wide ? 393 : narrow ? 153 : 235);
    k.Backspace(wide ? 316 : narrow ? 116 : 186);
}

void BuildLatinKeysA(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                     int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Latin(kDigits, 10, w0);
    k.Row(x0);
    k.Latin(kAtoJ, 10, w0);
    k.Row(x0);
    k.Latin(kKtoT, 10, w0);
    k.Row(x0);
    k.Latin(kUtoZ, 6, w0);
    // The three command keys bring the bottom row to nine keys, one short of the rows above.
    k.Space(w0);
    k.Alphabet(w0);
    k.Backspace(w0);
}

void BuildLatinKeysB(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                     int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Latin(kDigits, 10, w0);
    k.Row(x0);
    k.Latin(kQtoP, 10, w0);
    k.Row(x0);
    k.Latin(kAtoL, 9, w0);
    // Brings the nine letters to the ten columns of the rows above.
    k.Alphabet(w0);
    k.Row(x0);
    k.Space(w0);
    k.Latin(kZtoM, 7, w0);
    k.Backspace(w0);
}

void BuildBulgarianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t wc, int32_t keyHeight,
                        int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Chars(kCyrDigits, wc);
    // Two key widths and their gap bring the ten digits to twelve columns, like the next two rows.
    k.Backspace(2 * wc + 1);
    k.Row(x0);
    k.Chars(u"ЫУЕИШЩКСДЗЦ", wc);
    k.Space(wc);
    k.Row(x0);
    k.Chars(u"ЬЯАОЖГТНВМЧ", wc);
    k.Alphabet(wc);
    k.Row(x0);
    k.Chars(u"ЮЙЪЭФХПРЛБ", wc);
}

void BuildSerbianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t wc, int32_t keyHeight,
                      int32_t fontCell) {
    BuildSerbianLike(page, x0, y0, wc, keyHeight, fontCell, u'Ђ', u'Ћ');
}

void BuildMacedonianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t wc,
                         int32_t keyHeight, int32_t fontCell) {
    BuildSerbianLike(page, x0, y0, wc, keyHeight, fontCell, u'Ѓ', u'Ќ');
}

// No row has more than ten keys, so SelectLayout passes the wider Latin key width here and not the
// Cyrillic one.
void BuildGreekKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t w0, int32_t keyHeight,
                    int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Chars(kCyrDigits, w0);
    k.Row(x0);
    k.Chars(u"ςΕΡΤΥΘΙΟΠ", w0);
    k.Row(x0);
    k.Chars(u"ΑΣΔΦΓΗΞΚΛ", w0);
    k.Space(w0);
    k.Row(x0);
    k.Chars(u"ΖΧΨΩΒΝΜ", w0);
    k.Alphabet(w0);
    k.Backspace(w0);
}

void BuildRussianKeys(KeyboardPage* page, int32_t x0, int32_t y0, int32_t wc, int32_t keyHeight,
                      int32_t fontCell) {
    KeyPlacer k(page, x0, y0, keyHeight, fontCell, false);
    k.Row(x0);
    k.Chars(kCyrDigits, wc);
    // Space and backspace sit beside the digits because the next two rows are full with twelve
    // letters each. At 25 pixels a key, twelve end at 5 + 12 * 25 + 11 = 316 of 320.
    k.Space(wc);
    k.Backspace(wc);
    k.Row(x0);
    k.Chars(u"АБВГДЕЁЖЗИЙК", wc);
    k.Row(x0);
    k.Chars(u"ЛМНОПРСТУФХЦ", wc);
    k.Row(x0);
    k.Chars(u"ЧШЩЪЫЬЭЮЯ", wc);
    k.Alphabet(wc);
}

}  // namespace nav
