/*
 * Lets the user switch a USB driver between host and mass storage mode through the registry.
 * ReadDriverState runs on creation and collects the key, the current mode, the driver's event and
 * its restart values. Taps change only currentMode_; Apply writes the values and then signals the
 * event, in that order. An error replaces the page with a message box, and closing the box
 * destroys the page.
 */
#include "nav/screens/menu/usb_mode_page.h"

#include <algorithm>
#include <iterator>

#include "nav/platform/host_device.h"
#include "nav/platform/registry.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_button.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

using UsbRegRoot = platform::RegRoot;

constexpr int32_t kUsbTitleText = 284;
constexpr int32_t kUsbCheckFrame = 51;
constexpr int32_t kUsbCheckMarkFrame = 52;

constexpr const char* kUsbValueMode = "UsbMode";
constexpr const char* kUsbValueEvent = "SystemEvent";
constexpr const char* kUsbValueAutoReboot = "AutoReboot";
constexpr const char* kUsbValueRebootDelay = "RebootDelay";
constexpr const char* kUsbHostText = "Host";
constexpr const char* kUsbMassStorageText = "MassStorage";
// The driver's mode string as the device reads it: 160 bytes of UTF-16
// with the terminating zero.
constexpr size_t kUsbModeValueBytes = 160;

// The error code is the index into this array, so the order here and the order of the codes must
// stay in step. ErrorText answers any other number with an empty string.
constexpr const char* kUsbErrorTexts[] = {
    "Unable USB mode switch", "Unsupported USB mode", "Unable get SystemEvent",
    "Create USB mode change Event Fail", "USB mode change Fail",
};

}  // namespace

const char* UsbModePage::ErrorText(int32_t error) {
    if (error < 0 || error >= static_cast<int32_t>(std::size(kUsbErrorTexts))) return "";
    return kUsbErrorTexts[error];
}

UsbModePage::UsbModePage(Widget* parent) : ListPage(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    const int32_t W = width(), H = height();
    const bool wide = W == 800;
    const int32_t titleIds[] = {kUsbTitleText};
    BuildOptionList(this, 1, titleIds, 1);
    mainButton->AddEventHandler("clicked", this, &UsbModePage::OnApply, 0);

    int32_t checkW = 0, checkH = 0;
    GetImageSize(gMenuImageSet, kUsbCheckFrame, &checkW, &checkH);
    const int32_t x = wide ? 301 : W == 480 ? 185 : 115;
    // Top of the first row. The second follows 85 or 50 pixels lower, so the rows start at 93 and
    // 178 on a wide screen, 55 and 105 at a height of 272, and 40 and 90 otherwise.
    int32_t y = wide ? 93 : H == 272 ? 55 : 40;
    const int32_t font = wide ? 24 : 14;
    const char* captions[2] = {"USB host", "USB mass storage"};
    for (int32_t row = 0; row < 2; ++row) {
        auto* check = new ImageButton(this, x, y, checkW, checkH, gMenuImageSet, 0, true);
        check->SetImages(kUsbCheckFrame, kUsbCheckFrame, kUsbCheckFrame, kUsbCheckFrame);
        check->SetSelectedMark(kUsbCheckMarkFrame, -1, -1);
        check->Show();
        // The check box and its caption send the same row number to the same handler, so a tap on
        // either selects the row.
        check->AddEventHandler("clicked", this, &UsbModePage::OnRow, row);
        checks_[row] = check;

        // On a 320-wide screen the caption stops at the page's edge rather
        // than running off it.
        const int32_t captionX = x + checkW + 5;
        // With W = 320, x = 115 and a check image 30 wide, the caption starts at 150 and gets
        // min(200, 320 - 150 - 4) = 166 pixels.
        const int32_t captionW = std::min<int32_t>(wide ? 300 : 200, W - captionX - 4);
        auto* caption = new TextButton(this, captionX, y + 5, captionW, wide ? 40 : 20, captions[row], true);
        caption->SetFont("VERA_SANS_B", font, font);
        caption->selectedCaptionColour = kBlue565;
        caption->Show();
        caption->AddEventHandler("clicked", this, &UsbModePage::OnRow, row);
        captions_[row] = caption;
        y += wide ? 85 : 50;
    }
    ShowBusyIcon(false, -1, -1);
}

UsbModePage::~UsbModePage() { event_.Close(); }

int32_t UsbModePage::OnCreate(const WndMsg& msg) {
    ListPage::OnCreate(msg);
    // May hide this page and open a message box, so it runs after the base class has done its own
    // creation step.
    ReadDriverState();
    return 0;
}

int32_t UsbModePage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

// Each step depends on the one before it, and the first failure shows its error and returns. The
// key and the event therefore stay unset unless their step was reached and worked, which is what
// Apply tests before it writes.
void UsbModePage::ReadDriverState() {
    const std::string key = platform::GetHostConfig().usbModeKey;
    if (key.empty() || !platform::RegKeyExists(UsbRegRoot::kLocalMachine, key)) {
        ShowError(kErrorNoSwitch);
        return;
    }
    key_ = key;

    const auto mode = platform::RegGetString(UsbRegRoot::kLocalMachine, key_, kUsbValueMode);
    // Read a second time as raw bytes, because the limit applies to the stored size and not to the
    // converted text. 160 bytes hold 80 UTF-16 units, or 79 characters and the terminating zero.
    const auto modeBytes = platform::RegQueryBytes(UsbRegRoot::kLocalMachine, key_, kUsbValueMode);
    if (!mode || !modeBytes || modeBytes->size() > kUsbModeValueBytes) {
        ShowError(kErrorUnsupported);
        return;
    }
    currentMode_ = *mode == kUsbHostText ? kModeHost : *mode == kUsbMassStorageText ? kModeMassStorage : kModeOther;

    const auto eventName = platform::RegGetString(UsbRegRoot::kLocalMachine, key_, kUsbValueEvent);
    if (!eventName) {
        ShowError(kErrorNoSystemEvent);
        return;
    }
    event_ = platform::OpenNamedEvent(*eventName);
    if (!event_.IsOpen()) {
        ShowError(kErrorEventOpen);
        return;
    }

    // These two may be missing without an error; an empty result tells Apply to leave that value
    // alone.
    autoReboot_ = platform::RegGetDword(UsbRegRoot::kLocalMachine, key_, kUsbValueAutoReboot);
    rebootDelay_ = platform::RegGetDword(UsbRegRoot::kLocalMachine, key_, kUsbValueRebootDelay);

    // An unknown mode leaves both rows unselected until the user picks one.
    if (currentMode_ == kModeOther) return;
    // The baseline against which Apply decides whether anything has changed.
    readMode_ = currentMode_;
    Select(currentMode_ == kModeHost ? 0 : 1);
}

void UsbModePage::Select(int32_t row) {
    if (row != 0 && row != 1) return;
    currentMode_ = row == 0 ? kModeHost : kModeMassStorage;
    for (int32_t r = 0; r < 2; ++r) {
        // True when the row matches the mode. For mass storage, row 0 compares true with false and
        // goes off, while row 1 compares false with false and goes on.
        const bool on = (r == 0) == (currentMode_ == kModeHost);
        checks_[r]->SetSelected(on);
        captions_[r]->SetSelected(on);
    }
}

void UsbModePage::Apply() {
    // Picking the mode that is already active closes the pages without writing to the registry or
    // signalling the driver.
    if (currentMode_ == readMode_) {
        while (GetPageCount() > 0) PopPage();
        return;
    }
    // Nothing to apply to when the driver's state could not be read.
    if (key_.empty() || !event_.IsOpen()) return;

    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Only values the driver had go back: writing a made-up restart
    // setting could change how the device restarts.
    constexpr UsbRegRoot hklm = UsbRegRoot::kLocalMachine;
    // A value the driver never had counts as success. The first failed write stops the later ones,
    // and the mode comes last, so a problem with a restart value leaves the old mode in place.
    bool ok = !autoReboot_ || platform::RegSetDword(hklm, key_, kUsbValueAutoReboot, *autoReboot_);
    ok = ok && (!rebootDelay_ || platform::RegSetDword(hklm, key_, kUsbValueRebootDelay, *rebootDelay_));
    ok = ok && platform::RegSetString(hklm, key_, kUsbValueMode,
                                      currentMode_ != kModeHost ? kUsbMassStorageText : kUsbHostText);
    // Returning here keeps the event unsignalled, so the driver is not told to act on a partial
    // write.
    if (!ok) {
        ShowBusyIcon(false, -1, -1);
        ShowError(kErrorWrite);
        return;
    }
    // The driver takes over from here and restarts the device.
    event_.Set();
}

void UsbModePage::ShowError(int32_t error) {
    errorShown_ = error;
    Hide();
    auto* box = new MessageBoxPage(ErrorText(error), 1, 0, gMessageBoxWidth);
    box->Show();
    // The page stays hidden from here on. This hook is what ends it once the box is closed, after
    // a failed write as well as after a failed read.
    box->AddMessageHook(MSG_DESTROY, this, &UsbModePage::OnErrorClosed, 0);
}

void UsbModePage::OnRow(void* page, const char*, void*, intptr_t row) {
    static_cast<UsbModePage*>(page)->Select(static_cast<int32_t>(row));
}

void UsbModePage::OnApply(void* page, const char*, void*, intptr_t) { static_cast<UsbModePage*>(page)->Apply(); }

int32_t UsbModePage::OnErrorClosed(void* page, const WndMsg&, intptr_t) {
    static_cast<UsbModePage*>(page)->Destroy();
    return 0;
}

}  // namespace nav
