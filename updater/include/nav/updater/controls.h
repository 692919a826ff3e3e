// The updater dialog's own controls on the ui toolkit: CLabel, a static text
// with its own colours and font, and CTextProgressCtrl, a progress bar that
// paints itself in two colours, optionally with a centred text whose colour
// changes where the bar ends. The bar paints through CMemDC, an off-screen
// surface copied to the window in one piece, so a repaint never flickers.
//
// Colours are COLORREF values (0x00BBGGRR) as the dialog states them; they
// are packed to RGB565 when drawn. Everything here runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "nav/ui/widget.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::updater {

using COLORREF = uint32_t;

constexpr COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF{r} | COLORREF{g} << 8 | COLORREF{b} << 16;
}

// "No colour of its own": the control takes a system colour instead.
inline constexpr COLORREF kClrDefault = 0xFF000000;

// The host's system colours behind the controls' defaults.
inline constexpr COLORREF kSysColorWindowText = Rgb(0, 0, 0);
inline constexpr COLORREF kSysColorButtonFace = Rgb(240, 240, 240);
inline constexpr COLORREF kSysColorHighlight = Rgb(0, 120, 215);
inline constexpr COLORREF kSysColorWindow = Rgb(255, 255, 255);

uint16_t ColorRefTo565(COLORREF colour);

// A font description: a negative height is the character (em) height in
// pixels, a positive one is taken as that size too, 0 the default size;
// weights from 700 take the bold face.
struct LogFont {
    int32_t height = -11;
    int32_t weight = 400;
};

// The system's default GUI font.
inline constexpr LogFont kDefaultGuiFont{-11, 400};

// An off-screen surface over a rectangle of a window. Drawing uses the
// window's coordinates; the rectangle is copied to the window when the
// object goes. Without memory for the pixels it draws straight into the
// window instead.
class CMemDC {
public:
    // `clip` in the window's own coordinates.
    CMemDC(uint16_t windowId, const WndRect& clip);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    Surface& surface() { return surface_; }
    bool offScreen() const { return pixels_ != nullptr; }

private:
    uint16_t windowId_;
    WndRect clip_;
    std::unique_ptr<uint16_t[]> pixels_;
    int32_t pitch_ = 0;
    TextContext text_;
    Surface surface_;
};

// The alignments of a static text.
inline constexpr int32_t kSsLeft = 0;
inline constexpr int32_t kSsCenter = 1;
inline constexpr int32_t kSsRight = 2;

class CLabel : public Widget {
public:
    CLabel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
           const char* text = "");
    ~CLabel() override;

    // Stored for the next paint; the setters return the label for chaining.
    CLabel& SetTextColor(COLORREF colour);
    CLabel& SetBkColor(COLORREF colour);
    CLabel& SetFontBold(bool bold);
    // The character height in pixels.
    CLabel& SetFontSize(int32_t size);
    using Widget::SetFontSize;
    // Makes the font again from the description.
    void ReconstructFont();

    // Repaints when the text changed.
    void SetWindowText(const char* text);
    const std::string& windowText() const { return text_; }

    COLORREF textColor() const { return textColour_; }
    COLORREF bkColor() const { return bkColour_; }
    const LogFont& logFont() const { return logFont_; }
    int32_t font() const { return font_; }

    int32_t align = kSsLeft;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    std::string text_;
    COLORREF textColour_ = kSysColorWindowText;
    COLORREF bkColour_ = kSysColorButtonFace;
    LogFont logFont_ = kDefaultGuiFont;
    int32_t font_ = -1;
};

// Progress bar styles.
inline constexpr uint32_t kPbsSmooth = 0x01;
inline constexpr uint32_t kPbsVertical = 0x04;

struct PbRange {
    int32_t low = 0;
    int32_t high = 0;
};

class CTextProgressCtrl : public Widget {
public:
    CTextProgressCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t style = kPbsSmooth);
    ~CTextProgressCtrl() override;

    // The bounds as two 16-bit words; 0.
    int32_t SetRange(uint16_t lower, uint16_t upper);
    // Stores the bounds without repainting; 0.
    int32_t SetRange32(int32_t lower, int32_t upper);
    // Fills `range` (when given); the lower bound when `lower`, else the upper.
    int32_t GetRange(bool lower, PbRange* range) const;
    // Repaints at once when the filled width in pixels changes; the old
    // position, or -1 when the window is gone.
    int32_t SetPos(int32_t position);
    int32_t OffsetPos(int32_t delta);
    int32_t SetStep(int32_t step);  // the old step
    int32_t StepIt();
    int32_t GetPos() const { return position_; }

    // Each repaints the whole control and returns the old colour.
    COLORREF SetBarColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    void SetShowText(bool show);

    // Shown in place of the percentage when not empty.
    void SetWindowText(const char* text);
    // Copies at most size - 1 bytes and a terminating zero; the bytes copied.
    int32_t GetWindowText(char* buffer, int32_t size) const;

    // The control's client area became width x height: the next position
    // repaints whatever its filled width. (Windows of this toolkit keep the
    // size they were made with; what falls outside is clipped.)
    void OnSize(int32_t width, int32_t height);

    // The font the text is drawn in (the parent's).
    void SetFont(const LogFont& font);

    COLORREF barColor() const { return barColour_; }
    COLORREF bkColor() const { return bkColour_; }
    COLORREF textColor() const { return textColour_; }
    bool showText() const { return showText_ != 0; }
    int32_t step() const { return step_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    double Fraction() const;
    int32_t FilledWidth() const;
    void Paint();

    COLORREF textColour_ = kClrDefault;
    int32_t position_ = 0;
    int32_t step_ = 1;
    int32_t upper_ = 100;
    int32_t lower_ = 0;
    std::string text_;
    int32_t showText_ = 1;
    int32_t lastFilledWidth_ = -1;
    COLORREF barColour_ = kClrDefault;
    COLORREF bkColour_ = kClrDefault;
    uint32_t style_;
    int32_t clientWidth_;
    int32_t clientHeight_;
    LogFont logFont_ = kDefaultGuiFont;
    int32_t font_ = -1;
};

}  // namespace nav::updater
