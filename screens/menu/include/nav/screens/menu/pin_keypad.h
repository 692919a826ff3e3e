// The PIN keypad: a full-screen numeric keypad on which the user types a
// four-digit PIN.
//
//   mode 1  enter a new PIN: exactly four characters are accepted
//   mode 2  unlock the program at start-up: the stored start-up PIN or the
//           device's start-up master code; no close button, ever
//   mode 3  unlock vehicle-profile editing: the stored profile PIN or the
//           device's profile master code
//
// Modes 2 and 3 first show the start picture on black for 600 ms. The page
// destroys itself when the input is accepted; the opener hooks its close
// message and reads closedByUser (cancelled) and, when not cancelled,
// value(). A wrong code shows a box and empties the field; after
// kFreeAttempts wrong codes in a row each further attempt waits (30 s,
// doubling), counted for the whole process and per mode group.
//
// The master codes are settings of the device (host.ini
// profile_master_code, startup_master_code). Typed digits are shown masked
// and never written to any log.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nav/ui/list_page.h"
#include "nav/ui/widget.h"

namespace nav {

class MessageBoxPage;

class PinKeypadPage : public ListPage {
public:
    static constexpr uint32_t kSplashTimer = 297;
    static constexpr int32_t kSplashMs = 600;
    static constexpr int32_t kFieldLength = 32;
    static constexpr char16_t kMaskChar = u'*';
    static constexpr int32_t kFreeAttempts = 5;
    static constexpr int64_t kFirstWaitMs = 30000;

    PinKeypadPage(Widget* parent, int32_t mode);
    ~PinKeypadPage() override;

    int32_t value() const { return value_; }
    int32_t mode() const { return mode_; }
    bool hintShown() const { return hintShown_; }
    bool splash() const { return splash_; }
    int32_t timerSlot() const { return timerSlot_; }
    // The typed digits (empty while the hint shows); the field shows them
    // masked.
    const std::u16string& typed() const { return typed_; }
    MessageBoxPage* box() const { return box_; }

    // The keys' and the OK button's actions (also what the buttons call):
    // index 0..8 '1'..'9', 9 '0', 10 backspace.
    void PressKey(int32_t index);
    void PressOk();

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    // The back key is a cancel, never an accepted code; at start-up the
    // keypad cannot be left at all.
    int32_t OnKeyDown(const WndMsg& msg) override;

private:
    void BuildKeypad();
    void ShowField();
    void Reject(int32_t messageId);
    static int32_t OnSplashTimer(void* page, const WndMsg& msg, intptr_t extra);
    static void OnKeyClicked(void* page, const char* name, void* payload, intptr_t index);
    static void OnOkClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnBoxClosed(void* page, const WndMsg& msg, intptr_t extra);

    bool hintShown_ = true;
    bool splash_ = true;
    int32_t mode_ = 1;
    int32_t value_ = 0;
    int32_t timerSlot_ = -1;
    std::u16string typed_;
    // The wrong-code box while it is open.
    MessageBoxPage* box_ = nullptr;
};

// Creates the page (parent may be null) and shows it; with an owner, hooks
// messageType on the page for the owner's callback with the page as the
// extra value. 0.
int ShowPinKeypad(Widget* parent, int32_t mode, uint32_t messageType, void* owner,
                  MessageHookFn callback);

// The device's master codes as host.ini gives them; none for the start-up
// lock unless configured.
struct PinMasterCodes {
    std::optional<int64_t> profile;
    std::optional<int64_t> startup;
};
PinMasterCodes GetPinMasterCodes();

// The attempt limit's clock (ms, monotonic) for tests; null restores the
// steady clock. ResetPinAttempts forgets the wrong codes counted so far.
void SetPinClockForTesting(int64_t (*nowMs)());
void ResetPinAttempts();
// The ms still to wait before the next attempt in the mode's group
// (modes 2 and 3 count separately), 0 when one is taken now.
int64_t PinAttemptWaitMs(int32_t mode);

}  // namespace nav
