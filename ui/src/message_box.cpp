/*
 * Asks the user something on a page of its own: a framed box over a darkened screen, a compact
 * full-page form, or a choice page with two or four answers. The constructors do the whole layout,
 * and a click or a timeout then stores the answer and destroys the page. Build leaves the box's
 * geometry in fields that OnPaint uses to draw the frame around the labels and buttons, so sizes
 * changed in one must be changed in the other. The two Show functions create and show a box, then
 * register the caller's hook on it.
 */
#include "nav/ui/message_box.h"

#include <algorithm>
#include <array>
#include <string>

#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "page_look.h"

namespace nav {

// Build overwrites this with its minimum width, 212 or 351, and ShowMessageBox passes it on as the
// requested width. On an 800-pixel screen the first such box may ask for 212 and is raised to 351.
// Compact boxes leave it alone.
uint16_t gMessageBoxWidth = 212;

namespace {

constexpr const char* kNormal = "VERA_SANS_N";

// The standard button of the boxes.
ImageButton* MakeButton(Page* page, int32_t x, int32_t y, int32_t w, int32_t h,
                        const char* caption, int32_t fontSize, EventHandlerFn handler,
                        intptr_t index) {
    auto* b = new ImageButton(page, x, y, w, h, gMenuImageSet, 3, true);
    b->SetImages(196, 204, 196, 196);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kBold, fontSize, fontSize);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    b->hAlign = 0;
    b->SetText(caption, nullptr);
    b->Show();
    // The page comes back to the handler as its user pointer, and index tells the buttons apart.
    b->AddEventHandler("clicked", page, handler, index);
    return b;
}

// Counts explicit line breaks only, not lines wrapped for width. Empty text is one line, "a\nb" is
// two, and a negative length counts as empty.
int32_t CountLines(const char16_t* text, int32_t length) {
    return 1 + static_cast<int32_t>(std::count(text, text + std::max(length, 0), u'\n'));
}

// Caption widths in bold at the size; the widest.
int32_t WidestCaption(Widget* w, const std::vector<const char*>& captions, int32_t size) {
    // The font is held only for measuring and released before returning, so the buttons select
    // their own.
    const int32_t font = w->GetFont(kBold);
    w->SetFontSize(font, size, size);
    int32_t widest = 0;
    for (const char* c : captions) {
        int32_t tw = 0, th = 0;
        w->MeasureText(c, static_cast<int32_t>(std::char_traits<char>::length(c)), font, &tw, &th);
        widest = std::max(widest, tw);
    }
    w->ReleaseFont(font);
    return widest;
}

}  // namespace

MessageBoxPage* MessageBoxPage::ById(int32_t textId, int32_t style, int32_t timeoutMs,
                                     int32_t width) {
    return new MessageBoxPage(GetTextC(textId), style, timeoutMs, width);
}

MessageBoxPage::MessageBoxPage(const char* text, int32_t style, int32_t timeoutMs, int32_t width)
    : Page(nullptr, false, true) {
    const std::u16string t = Utf8ToControlText(text);
    Build(t.data(), static_cast<int32_t>(t.size()), style, timeoutMs, width);
}

MessageBoxPage::MessageBoxPage(const char16_t* text, int32_t length, int32_t style,
                               int32_t timeoutMs, int32_t width)
    : Page(nullptr, false, true) {
    // Null text and negative lengths become empty text; longer text is cut to kControlTextUnits -
    // 1 units.
    const int32_t n = text != nullptr ? std::clamp(length, 0, kControlTextUnits - 1) : 0;
    Build(text, n, style, timeoutMs, width);
}

// The width picks the layout: negative gives the compact form, 0 fits the box to its longest line,
// and a positive value is a request that is raised to the minimum if smaller.
void MessageBoxPage::Build(const char16_t* text, int32_t length, int32_t style,
                           int32_t timeoutMs, int32_t width) {
    // The compact form takes no timeout, so timeoutMs has no effect there.
    if (width < 0) {
        BuildCompact(text, length, style);
        return;
    }
    // The parameter hides the width() method, hence the explicit this.
    const int32_t W = this->width();
    const bool wide = W == 800;
    const int32_t minWidth = wide ? 351 : 212;
    gMessageBoxWidth = static_cast<uint16_t>(minWidth);
    answered = false;
    buttonStyle = style;
    result = 0;
    timerSlot = -1;

    boxWidth = std::max(width, minWidth);
    // Only a request as wide as the screen or wider is cut: on a 480-pixel screen 500 becomes 432,
    // while 470 stays.
    if (boxWidth >= W) boxWidth = static_cast<int32_t>(W * 0.9);
    const int32_t F = wide ? 24 : 14;
    lineCount = CountLines(text, length);
    if (width == 0) {
        const int32_t font = GetFont(kNormal);
        SetFontSize(font, F, F);
        int32_t widest = 0;
        int32_t start = 0;
        // Runs one past the end so that the last line, which has no newline after it, is measured
        // too. For "AB\nC" the pieces are 0-2 at i = 2 and 3-4 at i = 4. The first test keeps
        // text[length] from being read.
        for (int32_t i = 0; i <= length; ++i) {
            if (i < length && text[i] != u'\n') continue;
            // Skips only an empty last piece, so empty text measures nothing and gets the minimum
            // width.
            if (i > start || i < length) {
                int32_t tw = 0, th = 0;
                MeasureTextW(text + start, i - start, font, &tw, &th);
                widest = std::max(widest, tw);
            }
            start = i + 1;
        }
        ReleaseFont(font);
        // The text label is 34 or 24 pixels narrower than the box, so adding 40 leaves the widest
        // line a few pixels to spare. A line of 300 gives a box of 340; the cap is nine tenths of
        // the screen.
        boxWidth = std::max(minWidth, widest + 40);
        if (static_cast<double>(boxWidth) > W * 0.9) boxWidth = static_cast<int32_t>(W * 0.9);
    }
    // Layout and frame allow for seven lines at most. The label below still receives the full
    // text.
    lineCount = std::min(lineCount, 7);
    const int32_t L = wide ? 30 : 20;
    // On the smaller layout a line is 20 pixels high and each missing line lowers the top by 10,
    // which keeps the box's middle in place: seven lines start at 25, one line at 85.
    boxTop = (wide ? 70 : 25) + 10 * (7 - lineCount);
    boxX = (W - boxWidth) / 2;
    int32_t w55 = 0, h55 = 0;
    GetImageSize(gMenuImageSet, 55, &w55, &h55);

    // This label lies on the top edge that OnPaint draws from images 55 to 57, so it has no
    // background of its own.
    captionLabel = new TextLabel(this, boxX + (wide ? 10 : 5), boxTop, boxWidth - 10, L, GetText(59));
    captionLabel->SetFont(kBold, F, F);
    captionLabel->textColour = kWhite565;
    captionLabel->furtherColour = kGrey565;
    captionLabel->backgroundColour = kBlack565;
    captionLabel->align = 1;
    captionLabel->noBackground = true;
    captionLabel->Show();

    textLabel = new TextLabel(this, boxX + 16, boxTop + h55 + 5, boxWidth - (wide ? 34 : 24),
                              lineCount * L, text, length);
    textLabel->SetFont(kNormal, F, F);
    textLabel->textColour = kBlack565;
    textLabel->furtherColour = kGrey565;
    textLabel->backgroundColour = kWhite565;
    textLabel->align = 1;
    textLabel->noBackground = true;
    textLabel->lineSpacing = 2;
    textLabel->Show();

    // Kept in a field because OnPaint needs the same padding to size the white body.
    bodyPad = wide ? 10 : 4;
    const int32_t bw = wide ? 132 : 78, bh = wide ? 47 : 28;
    const int32_t by = boxTop + h55 + 5 + lineCount * L + bodyPad;
    // Half the width beyond the minimum goes to the left, so the buttons keep their place in a
    // wider box. In a 212-pixel box two buttons span 21 to 21 + 92 + 78 = 191, with 21 left on the
    // right.
    const int32_t x0 = boxX + 21 + (boxWidth - minWidth) / 2;
    // A lone button has index 0, so clicking it gives result 1 for both styles; only the caption
    // differs. Styles other than 1 to 4 get no button here and need a timeout or the caller to
    // close the box.
    if (style == 1 || style == 3) {
        buttons[0] = MakeButton(this, x0 + (wide ? 76 : 45), by, bw, bh, GetText(style == 3 ? 61 : 60),
                                F, &MessageBoxPage::OnButtonClicked, 0);
    } else if (style == 2 || style == 4) {
        buttons[0] = MakeButton(this, x0, by, bw, bh, GetText(60), F, &MessageBoxPage::OnButtonClicked, 0);
        buttons[1] = MakeButton(this, x0 + (wide ? 156 : 92), by, bw, bh, GetText(61), F,
                                &MessageBoxPage::OnButtonClicked, 1);
    }
    for (ImageButton* b : buttons) {
        // Page::AddChild also hooks the button's key presses. The back key therefore destroys the
        // box with result still 0 and answered false.
        if (b != nullptr) AddChild(b);
    }
    if (timeoutMs > 0) {
        // The hook is in place before the timer starts. From here on a timerSlot of 0 or more
        // means a timer is running.
        AddMessageHook(kMessageBoxTimeoutMessage, this, &MessageBoxPage::OnTimeout, 0);
        timerSlot = SetTimer(kMessageBoxTimeoutMessage, timeoutMs);
    }
}

void MessageBoxPage::BuildCompact(const char16_t* text, int32_t length, int32_t style) {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    answered = false;
    buttonStyle = style;
    result = 0;
    timerSlot = -1;
    // A null caption label is what tells OnPaint to draw the compact form.
    captionLabel = nullptr;
    lineCount = std::min(CountLines(text, length), 4);
    const int32_t F = wide ? 26 : 15, margin = wide ? 30 : 10, L = wide ? 35 : 22;
    int32_t ty = 0;
    // Style 5 stacks two long answers around the middle of the screen; the other styles put two
    // short ones side by side at 4/7 of the height. The text is placed upwards from there, and
    // each further line raises its top.
    if (style == 5) {
        ty = static_cast<int32_t>(H * 0.2857142857142857 - 15 * lineCount - 25.0);
    } else if (wide) {
        ty = (4 * H) / 7 - 30 * lineCount - 50;
    } else {
        // At H = 272 with one line: 155 - 25 - 20 = 110, so the 22-pixel label ends at 132, above
        // the buttons at 155.
        ty = (4 * H) / 7 - 25 * lineCount - 20;
    }
    textLabel = new TextLabel(this, margin, ty, W - 2 * margin, lineCount * L, text, length);
    textLabel->SetFont(kBold, F, F);
    textLabel->textColour = kBlack565;
    textLabel->furtherColour = kGrey565;
    textLabel->backgroundColour = kWhite565;
    textLabel->align = 0;
    if (lineCount > 1) textLabel->lineSpacing = 5;
    textLabel->Show();

    if (style == 5) {
        const int32_t size = wide ? 24 : 14, bh = wide ? 57 : 34;
        int32_t bw = wide ? 400 : (W == 480 ? 240 : 180);
        int32_t bx = wide ? 200 : (W == 480 ? 120 : 80);
        const char* first = GetText(260);
        const char* second = GetText(259);
        const int32_t widest = WidestCaption(this, {first, second}, size);
        // Both buttons share one width with at least ten pixels beside the longer caption. At W =
        // 480 a caption of 250 widens them from 240 to 270 and moves them to x = 105.
        if (widest + 20 > bw) {
            bw = widest + 20;
            bx = (W - bw) / 2;
        }
        const int32_t y0 = (H - 2 * (bh + 6)) / 2;
        buttons[0] = MakeButton(this, bx, y0, bw, bh, first, size, &MessageBoxPage::OnButtonClicked, 0);
        buttons[1] = MakeButton(this, bx, y0 + bh + (wide ? 16 : 12), bw, bh, second, size,
                                &MessageBoxPage::OnButtonClicked, 1);
    } else {
        const int32_t size = wide ? 26 : 16;
        const int32_t bw = wide ? 170 : 100, bh = wide ? 84 : 49;
        const int32_t by = (4 * H) / 7;
        const int32_t bx = wide ? 187 : 110;
        buttons[0] = MakeButton(this, bx, by, bw, bh, GetText(118), size, &MessageBoxPage::OnButtonClicked, 0);
        buttons[1] = MakeButton(this, bx + bw + 40, by, bw, bh, GetText(119), size,
                                &MessageBoxPage::OnButtonClicked, 1);
    }
    AddChild(buttons[0]);
    AddChild(buttons[1]);
}

// Does nothing for a bad index or a button this style lacks. The button is not resized for the new
// caption.
void MessageBoxPage::SetButtonText(int32_t index, const char* text) {
    if (index < 0 || index > 1 || buttons[index] == nullptr) return;
    buttons[index]->SetText(text, nullptr);
}

void MessageBoxPage::OnButtonClicked(void* box, const char*, void*, intptr_t index) {
    static_cast<MessageBoxPage*>(box)->Close(static_cast<int32_t>(index));
}

void MessageBoxPage::Close(int32_t index) {
    // The result is the reverse of the index: the first button gives 1, the second 0.
    result = index == 0 ? 1 : 0;
    // Clearing the slot here keeps OnDestroy from stopping the timer a second time.
    if (timerSlot >= 0) {
        KillTimer(timerSlot);
        timerSlot = -1;
    }
    // Set before Destroy, so that a timeout message still in the queue finds the box answered and
    // is ignored.
    answered = true;
    Destroy();
}

int32_t MessageBoxPage::OnTimeout(void* user, const WndMsg&, intptr_t) {
    auto* box = static_cast<MessageBoxPage*>(user);
    // A tick queued before the box closed otherwise: nothing to answer.
    if (box->answered) return 0;
    box->KillTimer(box->timerSlot);
    box->timerSlot = -1;
    // Running out of time counts as pressing the first button, also in boxes with two.
    box->result = 1;
    box->answered = true;
    box->Destroy();
    return 0;
}

// Both Close and OnTimeout clear timerSlot first, so a timer is still running here only if the box
// goes without an answer, for instance by the back key.
int32_t MessageBoxPage::OnDestroy(const WndMsg&) {
    if (timerSlot >= 0) {
        KillTimer(timerSlot);
        timerSlot = -1;
        RemoveMessageHook(kMessageBoxTimeoutMessage, this, &MessageBoxPage::OnTimeout, 0);
    }
    return 0;
}

int32_t MessageBoxPage::OnPaint(const WndMsg& msg) {
    if (captionLabel == nullptr) {
        Panel::OnPaint(msg);
        DrawSkinFrame(this, 2);
        return 0;
    }
    const bool wide = width() == 800;
    WndRect r;
    GetRect(&r);
    // Unlike the compact form, the framed box does not call Panel::OnPaint; it blends black over
    // the page's area and draws the box on top.
    SetColour(kBlack565);
    FillRectAlpha(r.x, r.y, r.width, r.height, 50, 100);

    int32_t w55 = 0, h55 = 0, w56 = 0, h56 = 0, w57 = 0, h57 = 0;
    GetImageSize(gMenuImageSet, 55, &w55, &h55);
    GetImageSize(gMenuImageSet, 56, &w56, &h56);
    GetImageSize(gMenuImageSet, 57, &w57, &h57);
    // An edge row: the left piece, the middle repeated, the right piece.
    auto edge = [&](int32_t row, int32_t left, int32_t middle, int32_t right) {
        DrawImage(boxX, row, gMenuImageSet, left);
        int32_t off = w55;
        // A middle image of zero width would make the loop endless. The widths of 55 to 57 also
        // place 58 to 60, so the bottom pieces must match the top ones.
        if (w56 > 0) {
            for (; off < boxWidth - w57; off += w56) DrawImage(boxX + off, row, gMenuImageSet, middle);
        }
        DrawImage(boxX + off, row, gMenuImageSet, right);
    };
    edge(boxTop, 55, 56, 57);
    const int32_t L = wide ? 30 : 20;
    const int32_t y1 = boxTop + h55;
    // Must cover what Build placed below the top edge. On the smaller layout the button ends 5 +
    // 28 = 33 pixels past the text and padding, and 36 leaves three more.
    const int32_t body = bodyPad + lineCount * L + (wide ? 58 : 36);
    SetColour(kWhite565);
    FillRect(boxX, y1, boxWidth, body);
    SetColour(kBlack565);
    // The sides are drawn inwards from both edges, after the white fill that would otherwise cover
    // them.
    for (int32_t i = 0; i < (wide ? 7 : 3); ++i) {
        DrawVLine(boxX + i, y1, y1 + body);
        DrawVLine(boxX + boxWidth - 1 - i, y1, y1 + body);
    }
    edge(y1 + body, 58, 59, 60);
    return 0;
}

int ShowMessageBox(int32_t textId, uint32_t msgType, void* user, MessageHookFn callback) {
    MessageBoxPage* box = MessageBoxPage::ById(textId, 1, 0, gMessageBoxWidth);
    box->Show();
    box->AddMessageHook(msgType, user, callback, 0);
    return 0;
}

int ShowMessageBoxEx(int32_t textId, int32_t style, int32_t timeoutMs, int32_t width,
                     uint32_t msgType, void* user, MessageHookFn callback) {
    MessageBoxPage* box = MessageBoxPage::ById(textId, style, timeoutMs, width);
    box->Show();
    // The box's address goes along as the hook's last argument, so the callback can read the
    // result from it.
    box->AddMessageHook(msgType, user, callback, reinterpret_cast<intptr_t>(box));
    return 0;
}

// ---- Choice box ------------------------------------------------------------------

ChoiceBoxPage::ChoiceBoxPage(uint16_t style) : Page(nullptr, false, true), choiceStyle(style) {
    // The busy icon stays on while the page is built; an early return added below must switch it
    // off too.
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    int32_t messageId = 43;
    // The order of the captions must match the indexes in OnAnswer. Text 259 is last in each set
    // and stands for answer 0.
    std::vector<const char*> captions;
    if (style == kSecond) {
        messageId = 44;
        captions = {GetText(257), GetText(259)};
    } else if (style == kBoth) {
        messageId = 45;
        captions = {GetText(256), GetText(257), GetText(258), GetText(259)};
    } else {
        captions = {GetText(256), GetText(259)};
    }
    const char* message = GetTextC(messageId);
    const std::u16string units = Utf8ToControlText(message);
    const int32_t lines = CountLines(units.data(), static_cast<int32_t>(units.size()));
    const int32_t font = wide ? 26 : 15, margin = wide ? 30 : 10;
    const int32_t labelW = wide ? 740 : W - 20, labelH = lines * (wide ? 35 : 22);
    const bool four = captions.size() == 4;
    const int32_t ly = four ? static_cast<int32_t>(H * 0.2857142857142857 - 15 * lines - 30.0)
                            : static_cast<int32_t>(H * 0.2857142857142857 - 25 * lines - 15.0);
    auto* label = new TextLabel(this, margin, ly, labelW, labelH, message);
    label->SetFont(kBold, font, font);
    label->textColour = kBlack565;
    label->furtherColour = kGrey565;
    label->backgroundColour = kWhite565;
    label->align = 0;
    if (lines > 1) label->lineSpacing = 5;
    label->Show();

    const int32_t bh = wide ? 57 : 34, size = wide ? 24 : 14;
    int32_t bw = wide ? 400 : (W == 480 ? 240 : 180);
    int32_t bx = wide ? 200 : (W == 480 ? 120 : 80);
    const int32_t widest = WidestCaption(this, captions, size);
    if (widest + 20 > bw) {
        bw = widest + 20;
        bx = (W - bw) / 2;
    }
    // Four buttons get three quarters of the spare height above them, two get half. At H = 272 the
    // spare height for four is 272 - 136 - 36 = 100, so they start at 75 and end at 247.
    int32_t by = four ? (H - 4 * bh - 36) * 3 / 4 : (H - 2 * bh - 12) / 2;
    for (size_t i = 0; i < captions.size(); ++i) {
        AddChild(MakeButton(this, bx, by, bw, bh, captions[i], size, &ChoiceBoxPage::OnButtonClicked,
                            static_cast<intptr_t>(i)));
        by += bh + (wide ? 16 : 12);
    }

    ShowBusyIcon(false, -1, -1);
}

void ChoiceBoxPage::OnButtonClicked(void* page, const char*, void*, intptr_t index) {
    static_cast<ChoiceBoxPage*>(page)->OnAnswer(static_cast<int32_t>(index));
}

// The index means different things per style: 0 is kSecond in a kSecond page but kFirst in a kBoth
// page. The last button matches no case and leaves 0.
void ChoiceBoxPage::OnAnswer(int32_t index) {
    answer = 0;
    if (choiceStyle == kFirst && index == 0) answer = kFirst;
    if (choiceStyle == kSecond && index == 0) answer = kSecond;
    if (choiceStyle == kBoth) {
        if (index == 0) answer = kFirst;
        if (index == 1) answer = kSecond;
        if (index == 2) answer = kBoth;
    }
    Destroy();
}

int32_t ChoiceBoxPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 2);
    return 0;
}

}  // namespace nav
