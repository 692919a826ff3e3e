// The USB mode page: how the device's USB port works, "USB host" or "USB
// mass storage". The choice belongs to the host's USB mode switch driver,
// which keeps it in its registry key (host.ini usb_mode_key, under
// HKEY_LOCAL_MACHINE) as the string "UsbMode" ("Host" or "MassStorage")
// and learns of a change through the named event whose name it keeps in
// "SystemEvent". Applying a new mode writes "AutoReboot", "RebootDelay"
// (back as they were read; a value the driver did not have is not
// written) and "UsbMode", then sets the event and leaves the page to the
// driver, which restarts the device. Applying the mode the driver already
// has closes every page.
//
// A fault of the driver's key, its values or the event shows a message
// box over the hidden page; closing the box closes the page.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nav/platform/named_event.h"
#include "nav/ui/list_page.h"

namespace nav {

class ImageButton;
class TextButton;

class UsbModePage : public ListPage {
public:
    static constexpr uint8_t kModeHost = 0;
    static constexpr uint8_t kModeOther = 1;  // a stored string of neither mode
    static constexpr uint8_t kModeMassStorage = 2;
    static constexpr uint8_t kModeNone = 255;

    enum Error : int32_t {
        kErrorNoSwitch = 0,      // the driver's key does not open
        kErrorUnsupported = 1,   // no usable "UsbMode"
        kErrorNoSystemEvent = 2,
        kErrorEventOpen = 3,
        kErrorWrite = 4,
    };
    // The texts of the error boxes, by error.
    static const char* ErrorText(int32_t error);

    explicit UsbModePage(Widget* parent);
    ~UsbModePage() override;

    // Row 0 host, row 1 mass storage; marks that row's buttons.
    void Select(int32_t row);
    // The bottom button.
    void Apply();

    uint8_t currentMode() const { return currentMode_; }
    uint8_t readMode() const { return readMode_; }
    ImageButton* checkButton(int32_t row) const { return checks_[row]; }
    TextButton* textButton(int32_t row) const { return captions_[row]; }
    // The error shown, -1 for none.
    int32_t errorShown() const { return errorShown_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void ReadDriverState();
    void ShowError(int32_t error);
    static void OnRow(void* page, const char* name, void* payload, intptr_t row);
    static void OnApply(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnErrorClosed(void* page, const WndMsg& msg, intptr_t extra);

    ImageButton* checks_[2] = {nullptr, nullptr};
    TextButton* captions_[2] = {nullptr, nullptr};
    uint8_t currentMode_ = kModeNone;
    uint8_t readMode_ = kModeNone;
    std::string key_;  // the driver's key once it opened; empty before
    platform::NamedEvent event_;
    std::optional<uint32_t> rebootDelay_;
    std::optional<uint32_t> autoReboot_;
    int32_t errorShown_ = -1;
};

}  // namespace nav
