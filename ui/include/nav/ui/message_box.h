// The program's questions and short notices: message boxes (a text with a
// caption and up to two buttons, or a compact full-page question) and
// choice boxes (two or four answers chosen by a bit mask). Both are pages
// created with new, shown, and closed by destroying their window; the
// opener reads the answer in its MSG_DESTROY hook.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class TextLabel;

// The message boxes' time-out message.
inline constexpr uint32_t kMessageBoxTimeoutMessage = 290;

// The width ShowMessageBox asks for: 212 until the first box is built,
// then that box's minimum width (351 on a screen 800 wide).
extern uint16_t gMessageBoxWidth;

class MessageBoxPage : public Page {
public:
    // Texts: a message text number (GetTextC), UTF-8 or UTF-16 (at most 255
    // units). A negative width selects the compact layout, 0 sizes the box
    // to the text. Timeouts in ms, 0 for none.
    static MessageBoxPage* ById(int32_t textId, int32_t buttonStyle, int32_t timeoutMs,
                                int32_t width);
    MessageBoxPage(const char* text, int32_t buttonStyle, int32_t timeoutMs, int32_t width);
    MessageBoxPage(const char16_t* text, int32_t length, int32_t buttonStyle, int32_t timeoutMs,
                   int32_t width);

    void SetButtonText(int32_t index, const char* text);
    // 1 for the first button, 0 for any other; stops the timer, destroys.
    void Close(int32_t buttonIndex);

    bool answered = false;
    int32_t buttonStyle = 0;
    int32_t result = 0;
    int32_t boxWidth = 0;
    int32_t lineCount = 0;
    int32_t timerSlot = -1;
    int32_t bodyPad = 4;
    TextLabel* captionLabel = nullptr;
    TextLabel* textLabel = nullptr;
    ImageButton* buttons[2] = {nullptr, nullptr};
    // Where the box lies (standard layout).
    int32_t boxX = 0;
    int32_t boxTop = 0;

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build(const char16_t* text, int32_t length, int32_t style, int32_t timeoutMs,
               int32_t width);
    void BuildCompact(const char16_t* text, int32_t length, int32_t style);
    static void OnButtonClicked(void* box, const char* name, void* payload, intptr_t index);
    static int32_t OnTimeout(void* box, const WndMsg& msg, intptr_t extra);
};

// A box of style 1 with the message text, no time-out and
// gMessageBoxWidth; the hook (type, user, callback, extra 0) on it. 0.
int ShowMessageBox(int32_t textId, uint32_t msgType, void* user, MessageHookFn callback);
// The same with the style, time-out and width, and the box as the hook's
// extra value.
int ShowMessageBoxEx(int32_t textId, int32_t buttonStyle, int32_t timeoutMs, int32_t width,
                     uint32_t msgType, void* user, MessageHookFn callback);

class ChoiceBoxPage : public Page {
public:
    static constexpr uint16_t kFirst = 0x4000;
    static constexpr uint16_t kSecond = 0x8000;
    static constexpr uint16_t kBoth = 0xC000;

    // Built while the busy indicator shows.
    explicit ChoiceBoxPage(uint16_t style);
    void OnAnswer(int32_t index);

    uint16_t choiceStyle;
    uint16_t answer = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnButtonClicked(void* page, const char* name, void* payload, intptr_t index);
};

}  // namespace nav
