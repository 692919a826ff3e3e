// The start-up notices: the full-screen page shown before the map is used
// (a title bar, a block of centred lines chosen by screen size and
// edition, an OK button), and its variant for vehicle editions with two
// radio choices under the text that decide whether the program runs in
// vehicle mode until it ends.
//
// On its first paint the notice looks once for the data-update marker and,
// when the marker is well-formed, shows a one-button message over itself.
// The opener learns that the notice closed through the message it hooked
// (the map screen hooks MSG_DESTROY); by then the choice page has written
// the vehicle-mode flag.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "nav/ui/page.h"
#include "nav/ui/widget.h"

namespace nav {

class ImageButton;
class TextButton;

// The OK button's place and caption font by screen size.
struct NoticeButtonLayout {
    int32_t y = 0;
    int32_t minWidth = 0;
    int32_t height = 0;
    int32_t fontSize = 0;
};
NoticeButtonLayout NoticeOkLayout(int32_t screenWidth, int32_t screenHeight);

// The body's font size and the top of its first line.
struct NoticeBodyLayout {
    int32_t fontSize = 0;
    int32_t y0 = 0;
};
NoticeBodyLayout NoticeBodyLayoutFor(int32_t screenWidth, int32_t screenHeight, bool caravanEdition);

// The string of on-demand text section 0 the body shows, from the screen
// width and the feature bytes of gAppRecord.
int32_t NoticeBodyIndex(int32_t textBase, int32_t screenWidth);

class StartupNoticePage : public Page {
public:
    // textBase: the first notice string of on-demand section 0 (callers
    // pass 0). Holds that section while the page exists.
    explicit StartupNoticePage(int32_t textBase);
    ~StartupNoticePage() override;

    ImageButton* okButton() const { return ok_; }
    int32_t textBase() const { return textBase_; }
    bool markerCheckPending() const { return markerCheckPending_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnOk(void* page, const char* name, void* payload, intptr_t extra);

    ImageButton* ok_ = nullptr;
    int32_t textBase_ = 0;
    bool markerCheckPending_ = true;
};

class ChoiceNoticePage final : public StartupNoticePage {
public:
    ChoiceNoticePage();

    ImageButton* choiceButton(int i) const { return buttons_[i & 1]; }
    TextButton* choiceLabel(int i) const { return labels_[i & 1]; }
    int32_t choice() const { return choice_; }

    // Selects choice 0 or 1 (the radio button and its caption alike).
    void Choose(int32_t choice);

private:
    static void OnChoice(void* page, const char* name, void* payload, intptr_t choice);
    static void OnOk(void* page, const char* name, void* payload, intptr_t extra);

    ImageButton* buttons_[2] = {nullptr, nullptr};
    TextButton* labels_[2] = {nullptr, nullptr};
    int32_t choice_ = 0;
};

// Create the notice (text base 0), show it and hook messageType on it for
// the owner. Always 0.
int ShowStartupNotice(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t extra);
int ShowChoiceNotice(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t extra);

// The data-update marker (a device path): 1 when its first 15 bytes are
// six digits, ';', six digits, ';', '1', else 0 (also when it is missing,
// unreadable or cannot be opened for writing). The file is never written.
int ParseUpdateMarker(std::string_view devicePath);
int CheckUpdateMarker(std::string_view devicePath);

}  // namespace nav
