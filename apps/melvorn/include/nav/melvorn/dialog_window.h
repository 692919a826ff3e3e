// The dialog drawn on the ui toolkit: the product logo, the progress bar,
// the two status lines and the connect picture where the dialog template
// puts them (2 pixels a dialog unit), white on black; message boxes, the
// close question and the About box drawn over it.
//
// Dialog thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/melvorn/melvorn_dlg.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::platform {
class ScreenBackend;
}

namespace nav {
class Widget;
}

namespace nav::updater {
class CLabel;
class CTextProgressCtrl;
}  // namespace nav::updater

namespace nav::melvorn {

// 310 x 160 dialog units.
inline constexpr int32_t kDialogUnitPixels = 2;
inline constexpr int32_t kDialogWidth = 310 * kDialogUnitPixels;
inline constexpr int32_t kDialogHeight = 160 * kDialogUnitPixels;

// A picture decoded from PNG bytes into RGB565 on black.
struct Picture565 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;
};
bool DecodePicture(const unsigned char* png, size_t size, Picture565* out);
// Scaled to fit w x h with its shape kept (area averaging).
Picture565 FitPicture(const Picture565& picture, int32_t w, int32_t h);

class PictureCtrl;
class BoxCtrl;

class DialogWindow : public DialogSink {
public:
    // `post` hands the close question's answer back to the dialog.
    DialogWindow(platform::ScreenBackend& screen, std::function<void(DlgMsg)> post);
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Builds the controls; false without fonts or pictures.
    bool Init();
    // Paints what changed and shows the frame.
    void Refresh();
    bool SaveShot(const std::string& path);

    // Input while a box is up goes to the box; true when it took it.
    bool Key(uint32_t key);
    bool Tap(int32_t x, int32_t y);
    bool BoxShown() const;
    // The text of the box on top (lines joined by '\n'); empty when none.
    std::string BoxText() const;

    // When set, an OK box ends with this call (the refusal at start).
    void SetOnBoxClosed(std::function<void()> onClosed) { onBoxClosed_ = std::move(onClosed); }

    // DialogSink
    void StatusText(int line, const std::string& text) override;
    void StatusLinesShown(bool shown) override;
    void PictureShown(bool shown) override;
    void Progress(int32_t pos, uint64_t done, uint64_t total) override;
    void Message(const std::string& text, const std::string& caption) override;
    bool AskClose(const std::string& text, const std::string& caption) override;
    void AboutBox() override;

private:
    struct Box {
        enum Kind { kOk, kYesNo, kAbout } kind = kOk;
        std::string text;
        std::string caption;
    };
    void ShowNextBox();
    void AnswerBox(bool yes);

    platform::ScreenBackend& screen_;
    std::function<void(DlgMsg)> post_;
    std::vector<uint16_t> pixels_;
    TextContext context_;
    Surface surface_;
    std::unique_ptr<FontMgr> fonts_;
    FontMgr* previousFonts_ = nullptr;
    std::unique_ptr<WndMgr> mgr_;
    std::unique_ptr<WidgetRegistry> registry_;
    Widget* background_ = nullptr;
    PictureCtrl* logo_ = nullptr;
    PictureCtrl* connect_ = nullptr;
    updater::CTextProgressCtrl* bar_ = nullptr;
    updater::CLabel* line1_ = nullptr;
    updater::CLabel* line2_ = nullptr;
    BoxCtrl* box_ = nullptr;
    Picture565 icon_;
    std::deque<Box> boxes_;
    std::function<void()> onBoxClosed_;
    bool attached_ = false;
};

}  // namespace nav::melvorn
