#include "nav/screens/menu/startup_notice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "nav/core/sys_helpers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr const char* kNormal = "VERA_SANS_N";
constexpr const char* kBold = "VERA_SANS_B";

constexpr int kFeatureTruck = 434;
constexpr int kEditionQumar = 435;
constexpr int kEditionCaravan = 439;

// The notice texts: on-demand section 0 holds the bodies.
constexpr int kNoticeSection = 0;
constexpr int kTitleText = 59;
constexpr int kOkText = 162;
constexpr int kMarkerMessage = 53;
constexpr int kVehicleChoiceText = 208;
constexpr int kCarChoiceText = 221;
constexpr int kQumarChoiceTextA = 241;
constexpr int kQumarChoiceTextB = 238;

constexpr int32_t kOkFrame = 196;
constexpr int32_t kOkPressedFrame = 204;
constexpr int32_t kRadioFrame = 155;
constexpr int32_t kRadioMarkFrame = 52;

constexpr uint32_t kMarkerPathSlot = 39;
constexpr size_t kMarkerLength = 15;

bool Feature(int byte) { return gAppRecord.FeatureByte(byte).value_or(0) != 0; }

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

bool IsDigits(const char* p, size_t n) {
    return std::all_of(p, p + n, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

NoticeButtonLayout NoticeOkLayout(int32_t screenWidth, int32_t screenHeight) {
    if (screenWidth == 800) return {350, 200, 60, 30};
    if (screenWidth == 480) return {screenHeight <= 240 ? 170 : 200, 150, 49, 20};
    return {180, 90, 49, 14};
}

NoticeBodyLayout NoticeBodyLayoutFor(int32_t screenWidth, int32_t screenHeight, bool caravanEdition) {
    NoticeBodyLayout l{13, 50};
    if (screenWidth == 800) {
        l = {20, 80};
    } else if (screenWidth == 480) {
        l = caravanEdition ? NoticeBodyLayout{13, 35} : NoticeBodyLayout{15, 60};
    }
    if (screenHeight <= 240) l.y0 -= 25;
    return l;
}

int32_t NoticeBodyIndex(int32_t textBase, int32_t screenWidth) {
    if (screenWidth != 480 && screenWidth != 800) return textBase;
    if (!Feature(kFeatureTruck)) return textBase + 1;
    if (Feature(kEditionCaravan)) return textBase + 5;
    if (Feature(kEditionQumar)) return textBase + 4;
    return textBase + 3;
}

// ---- StartupNoticePage -------------------------------------------------------------

StartupNoticePage::StartupNoticePage(int32_t textBase) : Page(nullptr, false, true), textBase_(textBase) {
    AcquireTextSection(kNoticeSection);

    const NoticeButtonLayout l = NoticeOkLayout(width(), height());
    const char* caption = GetText(kOkText);
    const int32_t font = GetFont(kBold);
    SetFontSize(font, l.fontSize, l.fontSize);
    int32_t tw = 0, th = 0;
    MeasureText(caption, Length(caption), font, &tw, &th);
    ReleaseFont(font);
    const int32_t w = std::max(tw + 10, l.minWidth);

    ok_ = new ImageButton(this, width() - w - 20, l.y, w, l.height, gMenuImageSet, 3, true);
    ok_->SetImages(kOkFrame, kOkPressedFrame, kOkFrame, kOkFrame);
    ok_->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    ok_->SetFont(kBold, l.fontSize, l.fontSize);
    ok_->captionColours[ImageButton::kNormal] = kWhite565;
    ok_->captionColours[ImageButton::kPressed] = kBlue565;
    ok_->captionColours[ImageButton::kFocused] = kWhite565;
    ok_->captionColours[ImageButton::kDisabled] = kGrey565;
    ok_->backgroundColour = kBlack565;
    ok_->SetText(caption, nullptr);
    ok_->Show();
    ok_->AddEventHandler("clicked", this, &StartupNoticePage::OnOk, 0);

    SetCloseButtonState(false);
    markerCheckPending_ = true;
}

StartupNoticePage::~StartupNoticePage() { ReleaseTextSection(kNoticeSection); }

void StartupNoticePage::OnOk(void* page, const char*, void*, intptr_t) {
    PostLauncherMessage();
    static_cast<StartupNoticePage*>(page)->Destroy();
}

int32_t StartupNoticePage::OnPaint(const WndMsg&) {
    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const char* body = GetDemandText0(NoticeBodyIndex(textBase_, W));

    SetColour(kBlack565);
    FillRect(0, 0, W, H);
    SetColour(kWhite565);
    DrawRect(0, 1, W, wide ? 40 : 30);

    const int32_t bold = GetFont(kBold);
    const int32_t titleSize = wide ? 30 : 20;
    SetFontSize(bold, titleSize, titleSize);
    const char* title = GetText(kTitleText);
    DrawText(5, 2, title, Length(title), bold);

    const NoticeBodyLayout l = NoticeBodyLayoutFor(W, H, Feature(kEditionCaravan));
    const int32_t normal = GetFont(kNormal);
    SetFontSize(normal, l.fontSize, l.fontSize);
    int32_t y = l.y0;
    for (const char* line = body; line != nullptr && *line != '\0'; y += l.fontSize) {
        const char* end = std::strchr(line, '\n');
        const int32_t n = end != nullptr ? static_cast<int32_t>(end - line) : Length(line);
        int32_t tw = 0, th = 0;
        MeasureText(line, n, normal, &tw, &th);
        DrawText((W - tw) / 2, y, line, n, normal);
        line = end != nullptr ? end + 1 : nullptr;
    }
    ReleaseFont(normal);
    ReleaseFont(bold);

    if (markerCheckPending_) {
        markerCheckPending_ = false;
        const std::string* path = gAppRecord.PathBySlot(kMarkerPathSlot);
        if (path != nullptr && CheckUpdateMarker(*path)) {
            ShowMessageBoxEx(kMarkerMessage, 1, 0, 0, MSG_DESTROY, this, &ShowPageHook);
        }
    }
    return 0;
}

// ---- ChoiceNoticePage --------------------------------------------------------------

ChoiceNoticePage::ChoiceNoticePage() : StartupNoticePage(0) {
    int32_t w = 0, h = 0;
    GetImageSize(gMenuImageSet, kRadioFrame, &w, &h);
    const bool wide = width() == 800;
    const int32_t c = wide ? 24 : 16;
    const int32_t labelHeight = wide ? 40 : 30;
    const int32_t labelWidth = wide ? 300 : 180;
    int32_t y = height() < 241 ? 160 : height() == 480 ? 320 : 190;

    std::string captions[2] = {GetText(kVehicleChoiceText), GetText(kCarChoiceText)};
    if (Feature(kEditionQumar)) {
        captions[0] = std::string(GetText(kQumarChoiceTextA)) + "/" + GetText(kQumarChoiceTextB);
    }
    for (int i = 0; i < 2; ++i) {
        auto* b = new ImageButton(this, 50, y, w, h, gMenuImageSet, 0, true);
        b->SetImages(kRadioFrame, kRadioFrame, kRadioFrame, kRadioFrame);
        b->SetSelectedMark(kRadioMarkFrame, -1, -1);
        b->Show();
        b->AddEventHandler("clicked", this, &ChoiceNoticePage::OnChoice, i);
        buttons_[i] = b;

        // On the small screens the OK button sits beside the rows: a caption
        // ends short of it rather than running under it.
        int32_t captionWidth = labelWidth;
        const ImageButton* ok = okButton();
        const int32_t labelX = w + 55, labelY = y + 3;
        if (labelY < ok->y() + ok->height() && ok->y() < labelY + labelHeight && labelX + labelWidth > ok->x() - 4) {
            captionWidth = std::max<int32_t>(1, ok->x() - 4 - labelX);
        }
        auto* label = new TextButton(this, labelX, labelY, captionWidth, labelHeight, captions[i].c_str(), true);
        label->SetFont(kBold, c, c);
        label->selectedCaptionColour = kBlue565;
        label->Show();
        label->AddEventHandler("clicked", this, &ChoiceNoticePage::OnChoice, i);
        labels_[i] = label;
        y += h + 10;
    }
    // After the base's handler, which destroys the page: the window goes
    // only when its destroy message is dispatched, so this still runs on a
    // live page and the flag is written before the opener hears of it.
    okButton()->AddEventHandler("clicked", this, &ChoiceNoticePage::OnOk, 0);

    choice_ = 0;
    buttons_[0]->SetSelected(true);
    labels_[0]->SetSelected(true);
}

void ChoiceNoticePage::Choose(int32_t choice) {
    if (choice != 0 && choice != 1) return;
    const int32_t previous = choice_;
    choice_ = choice;
    buttons_[previous]->SetSelected(false);
    labels_[previous]->SetSelected(false);
    buttons_[choice]->SetSelected(true);
    labels_[choice]->SetSelected(true);
}

void ChoiceNoticePage::OnChoice(void* page, const char*, void*, intptr_t choice) {
    static_cast<ChoiceNoticePage*>(page)->Choose(static_cast<int32_t>(choice));
}

void ChoiceNoticePage::OnOk(void* page, const char*, void*, intptr_t) {
    const auto* self = static_cast<ChoiceNoticePage*>(page);
    if (pgSharedState != nullptr) pgSharedState->vehicleProfileSwitch.store(self->choice_ == 0 ? 1 : 0);
}

// ---- Opening -------------------------------------------------------------------------

int ShowStartupNotice(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t extra) {
    auto* page = new StartupNoticePage(0);
    page->Show();
    page->AddMessageHook(messageType, owner, callback, extra);
    return 0;
}

int ShowChoiceNotice(uint32_t messageType, void* owner, MessageHookFn callback, intptr_t extra) {
    auto* page = new ChoiceNoticePage();
    page->Show();
    page->AddMessageHook(messageType, owner, callback, extra);
    return 0;
}

// ---- Update marker -----------------------------------------------------------------

int ParseUpdateMarker(std::string_view devicePath) {
    const FileHandle f = FileOpen(devicePath, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                                  kOpenExisting, kFileAttributeNormal);
    if (f == kInvalidFileHandle) return 0;
    std::array<char, kMarkerLength + 1> buffer{};
    const uint32_t n = FileRead(f, buffer.data(), kMarkerLength);
    FileClose(f);
    if (n < kMarkerLength) return 0;
    if (std::memchr(buffer.data(), 0, kMarkerLength) != nullptr) return 0;
    const char* b = buffer.data();
    return IsDigits(b, 6) && b[6] == ';' && IsDigits(b + 7, 6) && b[13] == ';' && b[14] == '1' ? 1 : 0;
}

int CheckUpdateMarker(std::string_view devicePath) { return ParseUpdateMarker(devicePath); }

}  // namespace nav
