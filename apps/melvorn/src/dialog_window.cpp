/*
 * Draws the dialog and its boxes into one RGB565 frame and turns keys and taps on a box into
 * answers. A sink call changes a control and then goes through Refresh, which hands the queued
 * messages to the controls for painting and flushes the window manager so the frame reaches the
 * screen. Boxes wait in boxes_, whose front is the one shown; Key and Tap end in AnswerBox, which
 * removes it, brings up the next and passes the answer on. Init has to run before the sink calls,
 * because it makes the controls they use.
 */
#include "nav/melvorn/dialog_window.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "melvorn_pictures.h"
#include "nav/platform/screen.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget.h"
#include "nav/updater/controls.h"

namespace nav::melvorn {

using updater::CLabel;
using updater::ColorRefTo565;
using updater::CTextProgressCtrl;
using updater::Rgb;

namespace {

constexpr int32_t DlgPx(int32_t units) { return units * kDialogUnitPixels; }

constexpr uint16_t kWinBlack = 0x0000;
constexpr uint16_t kWinWhite = 0xFFFF;
constexpr uint16_t kWinBoxFill = 0x2945;    // 40, 40, 40
constexpr uint16_t kWinButtonFill = 0x52AA;  // 80, 84, 80
constexpr updater::COLORREF kWinBarColour = 0x4EB200;
// Where message boxes appear over the dialog.
constexpr WndRect kWinBoxRect{60, 60, kDialogWidth - 120, kDialogHeight - 120};

// Keeps the top 5, 6 and 5 bits of the channels, so each must lie in 0..255 or it spills into its
// neighbour. 80, 84, 80 gives 0x5000 | 0x02A0 | 0x000A = 0x52AA.
uint16_t WinPack(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

}  // namespace

// ---- Pictures -----------------------------------------------------------------------------------

bool DecodePicture(const unsigned char* png, size_t size, Picture565* out) {
    if (png == nullptr || size == 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, size)) return false;
    // The format is set before the buffer is sized, since PNG_IMAGE_SIZE counts bytes for the
    // format chosen here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // `out` is touched only once the whole picture has decoded; after a failure it holds what it
    // held before, which for a fresh Picture565 means no pixels.
    out->width = static_cast<int32_t>(image.width);
    out->height = static_cast<int32_t>(image.height);
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        // Laid on the dialog's black.
        const unsigned a = rgba[i * 4 + 3];
        // Over black, blending is just the colour times its alpha: 200 at alpha 128 becomes 200 *
        // 128 / 255 = 100.
        out->pixels[i] = WinPack(rgba[i * 4] * a / 255, rgba[i * 4 + 1] * a / 255, rgba[i * 4 + 2] * a / 255);
    }
    return true;
}

Picture565 FitPicture(const Picture565& picture, int32_t w, int32_t h) {
    Picture565 out;
    if (picture.width <= 0 || picture.height <= 0 || w <= 0 || h <= 0) return out;
    // The largest size of the same shape inside w x h, never enlarged.
    double scale = std::min({1.0, double(w) / picture.width, double(h) / picture.height});
    // Rounded to the nearest pixel and held at 1 or more, so a very thin picture keeps a row or
    // column. 300 x 100 into 100 x 50 has scale 1/3 and gives 100 x 33.
    out.width = std::max(1, static_cast<int32_t>(picture.width * scale + 0.5));
    out.height = std::max(1, static_cast<int32_t>(picture.height * scale + 0.5));
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int32_t y = 0; y < out.height; ++y) {
        // Neighbouring bands share their border, so no source row is skipped or counted twice: 10
        // rows into 4 give 0-1, 2-4, 5-6 and 7-9. The max keeps a band at one row or more, so `n`
        // below cannot be zero.
        const int32_t y0 = y * picture.height / out.height;
        const int32_t y1 = std::max(y0 + 1, (y + 1) * picture.height / out.height);
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t x0 = x * picture.width / out.width;
            const int32_t x1 = std::max(x0 + 1, (x + 1) * picture.width / out.width);
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int32_t sy = y0; sy < y1; ++sy) {
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const uint16_t p = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
                    // Channels are widened to 0..255 because WinPack expects that range. At scale
                    // 1 a pixel comes back unchanged: red 16 widens to 131, and 131 >> 3 is 16
                    // again.
                    r += (p >> 11) * 255 / 31;
                    g += ((p >> 5) & 63) * 255 / 63;
                    b += (p & 31) * 255 / 31;
                    ++n;
                }
            }
            out.pixels[static_cast<size_t>(y) * out.width + x] = WinPack(r / n, g / n, b / n);
        }
    }
    return out;
}

// A static picture: drawn centred in its rectangle on black.
class PictureCtrl : public Widget {
public:
    // Fits the picture once and keeps its own copy, so painting does no scaling and the caller's
    // picture may go afterwards, as Init's local ones do.
    PictureCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const Picture565& picture)
        : Widget(parent, x, y, w, h, false), picture_(FitPicture(picture, w, h)) {}

protected:
    int32_t OnPaint(const WndMsg&) override {
        SetColour(kWinBlack);
        FillRect(0, 0, width(), height());
        // A picture that could not be decoded leaves a plain black rectangle.
        if (picture_.pixels.empty()) return 0;
        CopyPixels((width() - picture_.width) / 2, (height() - picture_.height) / 2, 0, 0, picture_.width,
                   picture_.height, picture_.pixels.data(), picture_.width * 2);
        return 0;
    }

private:
    Picture565 picture_;
};

// The plain black client area behind the controls.
class DialogBackground : public Widget {
public:
    DialogBackground(int32_t w, int32_t h) : Widget(nullptr, 0, 0, w, h, false) {}

protected:
    int32_t OnPaint(const WndMsg&) override {
        SetColour(kWinBlack);
        FillRect(0, 0, width(), height());
        return 0;
    }
};

// A message box over the dialog: caption, text lines, and its buttons.
class BoxCtrl : public Widget {
public:
    BoxCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h) : Widget(parent, x, y, w, h, false) {
        font_ = GetFont("VERA_SANS_N");
        if (font_ >= 0) SetFontSize(font_, 15, 15);
        bold_ = GetFont("VERA_SANS_B");
        if (bold_ >= 0) SetFontSize(bold_, 15, 15);
    }
    ~BoxCtrl() override {
        if (font_ >= 0) ReleaseFont(font_);
        if (bold_ >= 0) ReleaseFont(bold_);
    }

    // Splits the text at each '\n'. An empty text still gives one empty line, and a '\n' at the
    // end adds one. The icon is kept by pointer, so it must outlive its use here; the window
    // passes its own icon_.
    void Set(int kind, const std::string& caption, const std::string& text, const Picture565* icon) {
        kind_ = kind;
        caption_ = caption;
        lines_.clear();
        size_t start = 0;
        for (;;) {
            const size_t end = text.find('\n', start);
            lines_.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        icon_ = icon;
        Invalidate();
    }

    // The buttons' rectangles in the box: OK alone, or Yes then No.
    std::vector<WndRect> Buttons() const {
        // Relative to the box, so Tap has to add the box's origin. In the 500 x 200 box the
        // buttons' top is 200 - 30 - 12 = 158; OK starts at x 205, Yes at 152 and No at 258.
        // OnPaint and Tap both use this, which keeps what is drawn and what reacts in step.
        const int32_t bw = 90, bh = 30, gap = 16, y = height() - bh - 12;
        if (kind_ == 1) {
            const int32_t x = (width() - 2 * bw - gap) / 2;
            return {{x, y, bw, bh}, {x + bw + gap, y, bw, bh}};
        }
        return {{(width() - bw) / 2, y, bw, bh}};
    }

protected:
    int32_t OnPaint(const WndMsg&) override {
        SetColour(kWinBoxFill);
        FillRect(0, 0, width(), height());
        SetColour(kWinWhite);
        DrawRect(0, 0, width(), height());
        DrawRect(1, 1, width() - 2, height() - 2);
        // Caption bar.
        SetColour(WinPack(0, 90, 50));
        FillRect(2, 2, width() - 4, 26);
        SetColour(kWinWhite);
        DrawText(10, 5, caption_.data(), static_cast<int32_t>(caption_.size()), bold_);
        int32_t x = 16;
        if (icon_ != nullptr && !icon_->pixels.empty()) {
            CopyPixels(16, 40, 0, 0, icon_->width, icon_->height, icon_->pixels.data(), icon_->width * 2);
            x = 16 + icon_->width + 14;
        }
        // Lines step 21 pixels from 40, so five fit above the buttons; a sixth would start at 145
        // and run into them at 158.
        int32_t y = 40;
        for (const std::string& line : lines_) {
            DrawText(x, y, line.data(), static_cast<int32_t>(line.size()), font_);
            y += 21;
        }
        const auto buttons = Buttons();
        for (size_t i = 0; i < buttons.size(); ++i) {
            const WndRect& r = buttons[i];
            SetColour(kWinButtonFill);
            FillRect(r.x, r.y, r.width, r.height);
            SetColour(kWinWhite);
            DrawRect(r.x, r.y, r.width, r.height);
            const char* label = kind_ == 1 ? (i == 0 ? "Yes" : "No") : "OK";
            int32_t w = 0, h = 0;
            MeasureText(label, static_cast<int32_t>(std::strlen(label)), font_, &w, &h);
            DrawText(r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, label, static_cast<int32_t>(std::strlen(label)),
                     font_);
        }
        return 0;
    }

private:
    int kind_ = 0;
    std::string caption_;
    std::vector<std::string> lines_;
    const Picture565* icon_ = nullptr;
    int32_t font_ = -1;
    int32_t bold_ = -1;
};

// ---- The window -----------------------------------------------------------------------------------

DialogWindow::DialogWindow(platform::ScreenBackend& screen, std::function<void(DlgMsg)> post)
    : screen_(screen), post_(std::move(post)) {}

// Undoes Init in reverse. The controls go while the window manager is still attached, and the
// global font manager is put back before fonts_ is freed, so that pgFontMgr does not point at a
// dead object. Without Init there is nothing to undo.
DialogWindow::~DialogWindow() {
    if (!attached_) return;
    if (registry_) registry_->DestroyAll();
    registry_.reset();
    WmDetach();
    mgr_.reset();
    pgFontMgr = previousFonts_;
    fonts_.reset();
}

bool DialogWindow::Init() {
    pixels_.assign(static_cast<size_t>(kDialogWidth) * kDialogHeight, kWinBlack);
    // The surface draws straight into pixels_, which therefore must not be resized from here on.
    // The pitch here is in bytes (two a pixel), while Present is given its width in pixels.
    surface_.Attach(&context_, pixels_.data(), kDialogWidth, kDialogHeight, kDialogWidth * 2, 0, 0);
    fonts_ = std::make_unique<FontMgr>(FontMgrConfig{});
    previousFonts_ = pgFontMgr;
    pgFontMgr = fonts_.get();
    mgr_ = std::make_unique<WndMgr>();
    // The callback ignores which area changed and presents the whole frame.
    mgr_->Init([this](bool, int32_t, int32_t) {
        screen_.Present(pixels_.data(), kDialogWidth, kDialogHeight, kDialogWidth);
    }, &surface_);
    WmAttach(mgr_.get());
    registry_ = std::make_unique<WidgetRegistry>();
    attached_ = true;

    Picture565 logo, connect;
    // Only the logo and the connect picture decide the result; without the icon the About box
    // merely lacks its picture. The window is built and painted either way.
    const bool pictures = DecodePicture(kMelvornLogoPng, kMelvornLogoPngSize, &logo) &&
                          DecodePicture(kMelvornConnectPng, kMelvornConnectPngSize, &connect);
    DecodePicture(kMelvornIconPng, kMelvornIconPngSize, &icon_);

    background_ = new DialogBackground(kDialogWidth, kDialogHeight);
    background_->Show();
    logo_ = new PictureCtrl(background_, DlgPx(80), DlgPx(4), DlgPx(139), DlgPx(47), logo);
    logo_->Show();

    bar_ = new CTextProgressCtrl(background_, DlgPx(34), DlgPx(56), DlgPx(233), DlgPx(11), updater::kPbsSmooth);
    bar_->SetBarColor(kWinBarColour);
    bar_->SetBkColor(Rgb(255, 255, 255));
    bar_->SetShowText(false);
    // The same range that CMelvornDlg::ProgressPosition yields, so Progress can pass positions on
    // unscaled.
    bar_->SetRange32(0, kProgressRange);
    bar_->Show();

    auto makeLine = [&](int32_t x, int32_t y) {
        auto* label = new CLabel(background_, DlgPx(x), DlgPx(y), DlgPx(234), DlgPx(12), "Static");
        label->align = updater::kSsCenter;
        label->SetBkColor(Rgb(0, 0, 0)).SetTextColor(Rgb(255, 255, 255)).SetFontBold(true).SetFontSize(18);
        label->ReconstructFont();
        return label;
    };
    // The status lines, the connect picture and the box are made without Show and appear when
    // first asked for. The picture covers 74 to 160 units down, right over both lines, so the
    // dialog hides it before it reveals them.
    line1_ = makeLine(34, 88);
    line2_ = makeLine(36, 105);

    connect_ = new PictureCtrl(background_, DlgPx(8), DlgPx(74), DlgPx(292), DlgPx(86), connect);

    box_ = new BoxCtrl(background_, kWinBoxRect.x, kWinBoxRect.y, kWinBoxRect.width, kWinBoxRect.height);
    Refresh();
    return pictures;
}

// Handling a message may queue more, so the loop runs until the queue is empty, with a bound that
// keeps an endless stream from holding the dialog's thread. A quit message or an error is passed
// over and does not stop the painting.
void DialogWindow::Refresh() {
    if (!attached_) return;
    for (int guard = 0; guard < 100000 && mgr_->Queue().HasMessages(); ++guard) {
        WndMsg m;
        const int r = mgr_->GetMessage(&m);
        if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
        registry_->Dispatch(m);
    }
    mgr_->Flush();
}

bool DialogWindow::SaveShot(const std::string& path) {
    Refresh();
    // The frame as it is now, even when nothing was repainted since the
    // last present.
    screen_.Present(pixels_.data(), kDialogWidth, kDialogHeight, kDialogWidth);
    return screen_.SavePng(path);
}

void DialogWindow::StatusText(int line, const std::string& text) {
    (line == 1 ? line1_ : line2_)->SetWindowText(text.c_str());
    Refresh();
}

void DialogWindow::StatusLinesShown(bool shown) {
    for (CLabel* label : {line1_, line2_}) {
        if (shown) {
            label->Show();
        } else {
            label->Hide();
        }
    }
    Refresh();
}

void DialogWindow::PictureShown(bool shown) {
    if (shown) {
        connect_->Show();
    } else {
        connect_->Hide();
        // What the picture covered is the dialog's black again.
        background_->Invalidate();
    }
    Refresh();
}

void DialogWindow::Progress(int32_t pos, uint64_t, uint64_t) {
    bar_->SetPos(pos);
    Refresh();
}

// Returns without waiting for the user. If a box is already up, this one stays queued until
// AnswerBox reaches it.
void DialogWindow::Message(const std::string& text, const std::string& caption) {
    boxes_.push_back({Box::kOk, text, caption});
    if (boxes_.size() == 1) ShowNextBox();
}

bool DialogWindow::AskClose(const std::string& text, const std::string& caption) {
    boxes_.push_back({Box::kYesNo, text, caption});
    if (boxes_.size() == 1) ShowNextBox();
    // True promises an answer later through `post_`; on false the dialog would drop the question
    // and carry on as for No.
    return true;
}

void DialogWindow::AboutBox() {
    boxes_.push_back({Box::kAbout, kAboutText, kAboutCaption});
    if (boxes_.size() == 1) ShowNextBox();
}

void DialogWindow::ShowNextBox() {
    if (boxes_.empty()) {
        box_->Hide();
        // Has the area the box covered painted again.
        background_->Invalidate();
        Refresh();
        return;
    }
    const Box& b = boxes_.front();
    box_->Set(b.kind == Box::kYesNo ? 1 : 0, b.caption, b.text, b.kind == Box::kAbout ? &icon_ : nullptr);
    box_->Show();
    Refresh();
}

void DialogWindow::AnswerBox(bool yes) {
    if (boxes_.empty()) return;
    // A copy, because pop_front destroys the entry, which is still needed below.
    const Box b = boxes_.front();
    boxes_.pop_front();
    ShowNextBox();
    if (b.kind == Box::kYesNo) {
        DlgMsg m;
        m.kind = DlgMsg::kCloseAnswer;
        m.value = yes ? 1 : 0;
        post_(std::move(m));
    } else if (boxes_.empty() && onBoxClosed_) {
        // Reached when an OK or About box closes and no other waits: with two OK boxes queued it
        // runs once, after the second. A question does not lead here.
        onBoxClosed_();
    }
}

bool DialogWindow::BoxShown() const { return !boxes_.empty(); }

std::string DialogWindow::BoxText() const { return boxes_.empty() ? std::string() : boxes_.front().text; }

bool DialogWindow::Key(uint32_t key) {
    if (boxes_.empty()) return false;
    // Read before any answer, since AnswerBox removes the front box and the next may be of another
    // kind.
    const bool question = boxes_.front().kind == Box::kYesNo;
    // Enter takes the default button (No for the question), Escape says no.
    if (key == kVkReturn || key == kVkEscape || key == kVkSpace) AnswerBox(false);
    if (question && key == 'Y') AnswerBox(true);
    if (question && key == 'N') AnswerBox(false);
    // Keys that mean nothing to the box are taken as well, so none gets past it.
    return true;
}

// Takes dialog pixels. With the box at 60, 60 the OK button covers x 265 to 354 and y 218 to 247.
// A tap beside the buttons is taken too but changes nothing.
bool DialogWindow::Tap(int32_t x, int32_t y) {
    if (boxes_.empty()) return false;
    const WndRect box = kWinBoxRect;
    const auto buttons = box_->Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const WndRect& r = buttons[i];
        const int32_t bx = box.x + r.x, by = box.y + r.y;
        if (x >= bx && x < bx + r.width && y >= by && y < by + r.height) {
            // Two buttons mean the close question, with Yes first; for a single OK the value is
            // not used.
            AnswerBox(buttons.size() == 2 && i == 0);
            break;
        }
    }
    return true;
}

}  // namespace nav::melvorn
