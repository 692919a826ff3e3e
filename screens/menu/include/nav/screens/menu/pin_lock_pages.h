// The PIN lock pages of the settings tab: switch a lock on or off and set
// its PIN.
//
//   page            lock byte  PIN                 keypad that asks for it
//   StartupPinPage  47         Settings start PIN  mode 2 at start-up
//   ProfilePinPage  48         profile PIN         mode 3 before profile
//                                                  editing and the settings
//
// Both are on/off pages (radio rows 118 "on" and 119 "off") whose bottom
// row holds a PIN button on the left and apply on the right. The PIN
// button opens the keypad in mode 1 for a new PIN; it is disabled while
// the lock is chosen off. A lock stored off cannot be applied on before a
// PIN was typed. Turning a lock off keeps the stored PIN.
//
// Where the program has the music player, the profile page has a second
// section, the MP3 switch: byte 49 keeps 1 - allowed, and the main menu
// drops its MP3 entry while it is 1.
//
// Nothing is stored until apply; apply stores what differs from the
// settings, saves once when anything changed and closes every page. The
// close button and the back key destroy the page alone. The typed PIN
// stays in the page until apply and is never handed out, drawn or logged.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/screens/menu/onoff_page.h"
#include "nav/ui/list_page.h"
#include "nav/ui/widget.h"

namespace nav {

class PinKeypadPage;
class Settings;

// What the two pages share: one lock with its PIN.
class PinLockPage : public ListPage {
public:
    ~PinLockPage() override;

    // ---- Handlers (also what the buttons call) ---------------------------
    // Row 0 chooses on, row 1 off.
    virtual void OnChoice(int32_t row);
    // Hides the page and opens the keypad for a new PIN; nothing while the
    // lock is chosen off or a keypad is open.
    void EnterPin();
    // Stores and saves what changed, then closes every page. Refused (the
    // page stays) while the apply button would be disabled.
    void Apply();

    // The lock as chosen on the page (1 on).
    uint8_t lock() const { return lock_; }
    // Whether a new PIN was typed since the page opened.
    bool pinTyped() const { return newPin_ >= 0; }
    const OnOffRows& rows() const { return rows_; }
    // The keypad while it is open.
    PinKeypadPage* keypad() const { return keypad_; }

protected:
    struct Lock {
        size_t byte = 0;
        void (*storeLock)(Settings& settings, uint8_t on) = nullptr;
        bool (*pinMatches)(const Settings& settings, int32_t pin) = nullptr;
        bool (*storePin)(Settings& settings, int32_t pin) = nullptr;
    };

    // Builds the section buttons, the bottom row and the radio rows with
    // the busy icon on; the derived page refreshes and turns it off.
    PinLockPage(Widget* parent, const Lock& lock, int32_t sectionCount, const int32_t* sectionTexts);

    // The rows show the lock, the PIN and apply buttons follow it.
    void ShowLock();
    virtual void Refresh() { ShowLock(); }
    // Further values apply stores; true when any changed.
    virtual bool StoreMore(Settings& settings);

    bool StoredOn() const;
    // Whether apply may store: not a lock switched on without a PIN.
    bool MayApply() const;

    int32_t OnPaint(const WndMsg& msg) override;

    OnOffRows rows_;

private:
    static void OnRow(void* page, const char* name, void* payload, intptr_t row);
    static void OnPinClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnApplyClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnPinEntered(void* page, const WndMsg& msg, intptr_t keypad);

    Lock binding_;
    uint8_t lock_ = 0;
    // -1 while none was typed.
    int32_t newPin_ = -1;
    PinKeypadPage* keypad_ = nullptr;
};

// The start-up lock: byte 47 and the start-up PIN.
class StartupPinPage final : public PinLockPage {
public:
    explicit StartupPinPage(Widget* parent);
};

// The vehicle-profile lock (byte 48 and the profile PIN) and, with the
// music player, the MP3 switch (byte 49).
class ProfilePinPage final : public PinLockPage {
public:
    explicit ProfilePinPage(Widget* parent);

    // 0 the profile lock, 1 the MP3 switch (only with the music player).
    void OnSection(int32_t section);
    void OnChoice(int32_t row) override;

    int32_t section() const { return section_; }
    // 1 while the MP3 player is chosen available.
    uint8_t mp3Allowed() const { return mp3Allowed_; }
    bool hasMp3Section() const { return mp3Section_; }

protected:
    void Refresh() override;
    bool StoreMore(Settings& settings) override;

private:
    static void OnSectionClicked(void* page, const char* name, void* payload, intptr_t section);

    bool mp3Section_ = false;
    int32_t section_ = 0;
    uint8_t mp3Allowed_ = 1;
};

}  // namespace nav
