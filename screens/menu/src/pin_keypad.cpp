/*
 * Asks for a four-digit PIN: mode 1 takes a new one, mode 2 is the start-up lock and mode 3 the
 * profile lock. Mode 1 builds the keypad at once; the locks first show a splash picture until a
 * timer message builds it. Keys edit typed_, the field shows a hint or mask characters, and
 * PressOk() checks the input and either calls Reject() or stores value_ and destroys the page.
 * Wrong codes are counted per lock in gAttempts, outside the page, so closing and reopening it
 * does not clear the wait.
 */
#include "nav/screens/menu/pin_keypad.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "nav/platform/host_device.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace pinpad {

constexpr int32_t kPinLength = 4;
constexpr int32_t kTitleText = 228;
constexpr int32_t kHintNewPin = 44;
constexpr int32_t kHintEnterPin = 45;
constexpr int32_t kMsgNotFourDigits = 41;
constexpr int32_t kMsgWrongPin = 42;
constexpr int32_t kSplashFrame = 23;
// The longest wait between attempts: the doubling stops here.
constexpr int64_t kLongestWaitMs = 24LL * 3600 * 1000;

int64_t SteadyNowMs() {
    // The steady clock does not follow changes of the system time, so setting the clock neither
    // shortens nor lengthens a wait.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t (*gNowMs)() = nullptr;

int64_t NowMs() { return gNowMs != nullptr ? gNowMs() : SteadyNowMs(); }

// Wrong codes in a row and the time the next attempt is taken, for the
// start-up lock and the profile lock; process lifetime only.
struct AttemptRecord {
    // The count stays when a wait runs out; a right code or ResetPinAttempts() clears it.
    int32_t wrongInRow = 0;
    int64_t lockedUntilMs = 0;
};
AttemptRecord gAttempts[2];

// Any mode but 2 gets the profile record, so callers rule out mode 1 beforehand.
AttemptRecord& AttemptsFor(int32_t mode) { return gAttempts[mode == 2 ? 0 : 1]; }

// The text as a number: digits only, leading zeros dropped; -1 for
// anything else (also more than nine significant digits, which no PIN or
// master code has).
int64_t DigitsValue(const std::u16string& text) {
    // "0042" gives 42, "0000" gives 0, and an empty text or "12a4" gives -1. Nine significant
    // digits at most also means the result fits into the int32_t values used later.
    if (text.empty()) return -1;
    int64_t v = 0;
    int significant = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        if (v == 0 && c == u'0') continue;
        if (++significant > 9) return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

}  // namespace pinpad
}  // namespace

PinMasterCodes GetPinMasterCodes() {
    const platform::HostConfig config = platform::GetHostConfig();
    // Filled by position, so the order must follow the members of PinMasterCodes: profile first,
    // then start-up.
    return {config.profileMasterCode, config.startupMasterCode};
}

void SetPinClockForTesting(int64_t (*nowMs)()) { pinpad::gNowMs = nowMs; }

void ResetPinAttempts() {
    for (auto& a : pinpad::gAttempts) a = {};
}

int64_t PinAttemptWaitMs(int32_t mode) {
    // Choosing a new PIN is not limited, so other modes have no wait. A lock time already past
    // gives 0, not a negative number.
    if (mode != 2 && mode != 3) return 0;
    return std::max<int64_t>(0, pinpad::AttemptsFor(mode).lockedUntilMs - pinpad::NowMs());
}

PinKeypadPage::PinKeypadPage(Widget* parent, int32_t mode)
    : ListPage(parent, true, true), mode_(mode) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The close button stays hidden while the splash is up; mode 3 gets it back in
    // OnSplashTimer().
    if (mode_ == 1) {
        BuildKeypad();
        splash_ = false;
    } else if (closeButton() != nullptr) {
        closeButton()->Hide();
        // The start-up lock has no way out but the code.
        if (mode_ == 2) SetCloseButtonState(false);
    }
    ShowBusyIcon(false, -1, -1);
}

PinKeypadPage::~PinKeypadPage() {
    // A box still open must not call back into a page that is gone.
    if (box_ != nullptr) box_->RemoveMessageHook(MSG_DESTROY, this, &PinKeypadPage::OnBoxClosed, 0);
}

int32_t PinKeypadPage::OnCreate(const WndMsg& msg) {
    ListPage::OnCreate(msg);
    if (mode_ == 2 || mode_ == 3) {
        timerSlot_ = SetTimer(kSplashTimer, kSplashMs);
        AddMessageHook(kSplashTimer, this, &PinKeypadPage::OnSplashTimer, 0);
    }
    return 0;
}

int32_t PinKeypadPage::OnSplashTimer(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<PinKeypadPage*>(user);
    // A tick arriving after the keypad is built must not build it a second time. Timer and hook
    // are removed before that for the same reason.
    if (!page->splash_) return 0;
    if (page->timerSlot_ >= 0) page->KillTimer(page->timerSlot_);
    page->timerSlot_ = -1;
    page->RemoveMessageHook(kSplashTimer, page, &PinKeypadPage::OnSplashTimer, 0);
    page->splash_ = false;
    page->BuildKeypad();
    if (page->mode_ == 3 && page->closeButton() != nullptr) page->closeButton()->Show();
    page->Invalidate();
    return 0;
}

int32_t PinKeypadPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    if ((mode_ == 2 || mode_ == 3) && splash_) {
        SetColour(kBlack565);
        FillRect(0, 0, width(), height());
        int32_t w = 0, h = 0;
        GetImageSize(gCommonImageSet, pinpad::kSplashFrame, &w, &h);
        if (w > 0 && h > 0) {
            DrawImage(width() / 2 - w / 2, height() / 2 - h / 2, gCommonImageSet, pinpad::kSplashFrame);
        }
        // Leaves before the skin frame is drawn, so the splash covers the whole page.
        return 0;
    }
    DrawSkinFrame(this, mode_ == 2 ? 8 : 7);
    return 0;
}

void PinKeypadPage::BuildKeypad() {
    const std::u16string title = Utf8ToUtf16String(GetText(pinpad::kTitleText));
    // The last argument is false for the start-up lock alone, in line with its missing way out.
    BuildNumericKeypad(this, title.c_str(), static_cast<int32_t>(title.size()), mode_ != 2);
    hintShown_ = true;
    typed_.clear();
    ShowField();
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (buttons[i] != nullptr) {
            // The index tells PressKey() which key it was; buttons that were not created are
            // passed over.
            buttons[i]->AddEventHandler("clicked", this, &PinKeypadPage::OnKeyClicked, i);
        }
    }
    if (mainButton != nullptr) {
        mainButton->AddEventHandler("clicked", this, &PinKeypadPage::OnOkClicked, 0);
    }
}

void PinKeypadPage::ShowField() {
    if (entryField == nullptr) return;
    if (hintShown_) {
        const std::u16string hint = Utf8ToUtf16String(
            GetTextB(mode_ == 1 ? pinpad::kHintNewPin : pinpad::kHintEnterPin));
        entryField->SetTextW(hint.c_str(), static_cast<int32_t>(hint.size()));
        entryField->Invalidate();
        return;
    }
    // One mask character per digit: the digits themselves are never drawn.
    entryField->Clear();
    for (size_t i = 0; i < typed_.size(); ++i) entryField->InputChar(kMaskChar);
    entryField->Invalidate();
}

void PinKeypadPage::PressKey(int32_t index) {
    if (index < 0 || index >= kButtonCount || entryField == nullptr) return;
    // The first key replaces the hint, even when it is the delete key, which then leaves an empty
    // field.
    if (hintShown_) {
        hintShown_ = false;
        typed_.clear();
    }
    // Indexes 0 to 8 type the digits 1 to 9, index 9 types 0 and index 10 deletes the last digit.
    // A full field ignores further digits.
    if (index == 10) {
        if (!typed_.empty()) typed_.pop_back();
    } else if (static_cast<int32_t>(typed_.size()) < kFieldLength) {
        typed_.push_back(index == 9 ? u'0' : static_cast<char16_t>(u'1' + index));
    }
    ShowField();
}

void PinKeypadPage::Reject(int32_t messageId) {
    std::string text = GetTextC(messageId);
    if (mode_ == 2 || mode_ == 3) {
        // Rounded up, so the box does not announce 0 seconds while time is left: 1500 ms shows as
        // 2 s.
        const int64_t waitMs = PinAttemptWaitMs(mode_);
        if (waitMs > 0) text += " (" + std::to_string((waitMs + 999) / 1000) + " s)";
    }
    // The field comes back empty, without the hint, ready for the next attempt.
    hintShown_ = false;
    typed_.clear();
    ShowField();
    auto* box = new MessageBoxPage(text.c_str(), 1, 0, gMessageBoxWidth);
    box->Show();
    box->AddMessageHook(MSG_DESTROY, this, &PinKeypadPage::OnBoxClosed, 0);
    // A set box_ blocks PressOk() until OnBoxClosed() clears it.
    box_ = box;
}

int32_t PinKeypadPage::OnBoxClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<PinKeypadPage*>(user);
    page->box_ = nullptr;
    page->Show();
    return 0;
}

void PinKeypadPage::PressOk() {
    if (entryField == nullptr || box_ != nullptr) return;
    // OK on the hint weighs the hint like typed text: it opens nothing.
    const std::u16string input =
        hintShown_ ? std::u16string(entryField->GetText(), static_cast<size_t>(entryField->GetLength()))
                   : typed_;
    const int64_t v = pinpad::DigitsValue(input);
    // The length is checked on the text, since the number has lost its leading zeros: "0042"
    // passes as 42, while "42" is refused.
    const bool fourDigits = static_cast<int32_t>(input.size()) == pinpad::kPinLength && v >= 0;

    if (mode_ == 1) {
        if (!fourDigits) {
            Reject(pinpad::kMsgNotFourDigits);
            return;
        }
    } else {
        pinpad::AttemptRecord& attempts = pinpad::AttemptsFor(mode_);
        // Taken once, so the check and the new lock time rest on the same moment. An attempt made
        // too early is not counted and does not lengthen the wait.
        const int64_t now = pinpad::NowMs();
        if (now < attempts.lockedUntilMs) {
            // Too soon after a run of wrong codes: the attempt is not taken.
            Reject(pinpad::kMsgWrongPin);
            return;
        }
        const PinMasterCodes masters = GetPinMasterCodes();
        const std::optional<int64_t>& master = mode_ == 2 ? masters.startup : masters.profile;
        // The master code is compared as a number and need not have four digits; without one
        // configured this is false. The user's PIN is tried afterwards and does require four.
        bool accepted = v >= 0 && master.has_value() && v == *master;
        if (!accepted && fourDigits && pgSettings != nullptr) {
            const int32_t pin = static_cast<int32_t>(v);
            accepted = mode_ == 2 ? pgSettings->CheckStartPin(pin) : pgSettings->CheckProfilePin(pin);
        }
        if (!accepted) {
            ++attempts.wrongInRow;
            if (attempts.wrongInRow >= kFreeAttempts) {
                // The wrong code number kFreeAttempts brings the first wait, the next one doubles
                // it and the one after makes it four times as long. The limit of 20 keeps the
                // shift small however long the run gets, and the result is capped at 24 hours.
                const int32_t doublings = std::min(attempts.wrongInRow - kFreeAttempts, 20);
                const int64_t wait = std::min(kFirstWaitMs << doublings, pinpad::kLongestWaitMs);
                attempts.lockedUntilMs = now + wait;
            }
            // Called after lockedUntilMs is set, so the box already names the new wait.
            Reject(pinpad::kMsgWrongPin);
            return;
        }
        attempts = {};
    }
    // Stored before Destroy(), since whoever waits for the page to close reads the result from it.
    value_ = static_cast<int32_t>(v);
    Destroy();
    ShowBusyIcon(false, -1, -1);
}

int32_t PinKeypadPage::OnKeyDown(const WndMsg& msg) {
    if (msg.param2 != kKeyBack) return ListPage::OnKeyDown(msg);
    // The panel's own back key would destroy the page without the cancel
    // flag, and every opener reads that as the right code.
    if (mode_ != 2) {
        // The flag has to be set before Destroy(), because the listeners run while the page goes.
        // In mode 2 the key is swallowed.
        closedByUser = true;
        Destroy();
    }
    return 0;
}

void PinKeypadPage::OnKeyClicked(void* user, const char*, void*, intptr_t index) {
    static_cast<PinKeypadPage*>(user)->PressKey(static_cast<int32_t>(index));
}

void PinKeypadPage::OnOkClicked(void* user, const char*, void*, intptr_t) {
    static_cast<PinKeypadPage*>(user)->PressOk();
}

int ShowPinKeypad(Widget* parent, int32_t mode, uint32_t messageType, void* owner,
                  MessageHookFn callback) {
    auto* page = new PinKeypadPage(parent, mode);
    page->Show();
    if (owner != nullptr) {
        // The page pointer goes along as the hook's user value, so the callback can tell which
        // page it belongs to. Without an owner nothing is hooked up and the page just runs.
        page->AddMessageHook(messageType, owner, callback, reinterpret_cast<intptr_t>(page));
    }
    return 0;
}

}  // namespace nav
