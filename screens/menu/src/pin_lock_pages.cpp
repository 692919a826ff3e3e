/*
 * Lets the user switch a PIN lock on or off and enter a new PIN, for the start-up lock and for the
 * vehicle-profile lock, which adds an MP3 switch where the device has a player. The shared page
 * edits copies of the stored state; the Lock passed in by each derived page names the settings
 * byte and the functions that store and compare. A keypad page delivers the PIN when it is
 * destroyed. Nothing reaches the settings until Apply, which saves once and pops the open pages.
 */
#include "nav/screens/menu/pin_lock_pages.h"

#include "nav/screens/menu/pin_keypad.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kPnStartupText = 224;
constexpr int32_t kPnProfileText = 225;
constexpr int32_t kPnMp3Text = 205;
constexpr int32_t kPnPinSetText = 226;
constexpr int32_t kPnPinNewText = 227;
constexpr int32_t kPnNewPinMode = 1;

const char* PnText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

// The main menu's test for its MP3 entry: the player exists on this device.
bool PnHasMusicPlayer() { return gAppRecord.features.musicPlayer != 0; }

}  // namespace

// ---- The shared lock page ---------------------------------------------------------------

PinLockPage::PinLockPage(Widget* parent, const Lock& lock, int32_t sectionCount, const int32_t* sectionTexts)
    : ListPage(parent, true, true), binding_(lock) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // The byte may hold values above 1, so it is brought down to 0 or 1, which the comparisons
    // with lock_ rely on.
    lock_ = StoredOn() ? 1 : 0;

    // Builds the buttons that the lines below label and connect, so it has to come first. The
    // first Refresh is left to the derived constructors, which call it once their own fields are
    // set.
    BuildOptionList(this, sectionCount, sectionTexts, 2);
    const bool storedOn = StoredOn();
    secondButton->SetText(PnText(storedOn ? kPnPinSetText : kPnPinNewText), nullptr);
    secondButton->SetEnabled(storedOn);
    secondButton->AddEventHandler("clicked", this, &PinLockPage::OnPinClicked, 0);
    mainButton->AddEventHandler("clicked", this, &PinLockPage::OnApplyClicked, 0);

    rows_ = BuildOnOffRows(this, kBlack565, this, &PinLockPage::OnRow);
}

PinLockPage::~PinLockPage() {
    // A keypad left open must not call back into a page that is gone.
    if (keypad_ != nullptr) {
        keypad_->RemoveMessageHook(MSG_DESTROY, this, &PinLockPage::OnPinEntered,
                                   reinterpret_cast<intptr_t>(keypad_));
        keypad_ = nullptr;
    }
}

int32_t PinLockPage::OnPaint(const WndMsg& msg) {
    ListPage::OnPaint(msg);
    DrawListPanel(this);
    return 0;
}

// The readers of the lock bytes take any value but 0 for on.
bool PinLockPage::StoredOn() const { return pgSettings != nullptr && pgSettings->Main(binding_.byte) != 0; }

// Switching the lock off needs no PIN, and a lock already stored on can keep its old one. With the
// lock stored off and On chosen, lock_ is 1 and newPin_ is -1, so Apply waits until a PIN such as
// 1234 is entered.
bool PinLockPage::MayApply() const { return lock_ != 1 || StoredOn() || newPin_ >= 0; }

void PinLockPage::ShowLock() {
    rows_.ShowChoice(lock_);
    if (lock_ == 1) {
        secondButton->SetEnabled(true);
        mainButton->SetEnabled(MayApply());
    } else {
        secondButton->SetEnabled(false);
        mainButton->SetEnabled(true);
    }
}

bool PinLockPage::StoreMore(Settings&) { return false; }

void PinLockPage::OnChoice(int32_t row) {
    if (row != 0 && row != 1) return;
    // Row 0 is on and row 1 is off, so 1 - row gives the lock value.
    lock_ = static_cast<uint8_t>(1 - row);
    Refresh();
}

void PinLockPage::EnterPin() {
    // A non-null keypad_ marks a keypad that is still open, which keeps a second tap from opening
    // another.
    if (keypad_ != nullptr || lock_ != 1) return;
    Hide();
    keypad_ = new PinKeypadPage(nullptr, kPnNewPinMode);
    keypad_->Show();
    keypad_->AddMessageHook(MSG_DESTROY, this, &PinLockPage::OnPinEntered, reinterpret_cast<intptr_t>(keypad_));
}

// Runs on the keypad's destroy message, so the value is taken here and the pointer is not kept. A
// keypad closed by the user brings the page back but leaves newPin_ as it was.
int32_t PinLockPage::OnPinEntered(void* user, const WndMsg&, intptr_t keypad) {
    auto* self = static_cast<PinLockPage*>(user);
    const auto* pad = reinterpret_cast<const PinKeypadPage*>(keypad);
    self->keypad_ = nullptr;
    self->Show();
    if (pad == nullptr || pad->closedByUser) return 0;
    self->newPin_ = pad->value();
    self->secondButton->SetText(PnText(kPnPinSetText), nullptr);
    self->mainButton->SetEnabled(true);
    return 0;
}

void PinLockPage::Apply() {
    if (!MayApply()) return;
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    // Without settings nothing is stored, but the pages are still popped.
    if (pgSettings != nullptr) {
        Settings& settings = *pgSettings;
        bool changed = false;
        if (lock_ != (StoredOn() ? 1 : 0)) {
            binding_.storeLock(settings, lock_);
            changed = true;
        }
        // The stored PIN is only ever compared, never read back.
        if (lock_ == 1 && newPin_ >= 0 && !binding_.pinMatches(settings, newPin_) &&
            binding_.storePin(settings, newPin_)) {
            changed = true;
        }
        // Called whatever changed before it, so an MP3 choice is stored even when the lock stays
        // the same.
        if (StoreMore(settings)) changed = true;
        if (changed) settings.Save();
    }
    newPin_ = -1;
    while (GetPageCount() > 0) PopPage();
    ShowBusyIcon(false, -1, -1);
}

// The void pointer must go back to the class type it was registered with, here PinLockPage even
// for a derived page.
void PinLockPage::OnRow(void* page, const char*, void*, intptr_t row) {
    static_cast<PinLockPage*>(page)->OnChoice(static_cast<int32_t>(row));
}

void PinLockPage::OnPinClicked(void* page, const char*, void*, intptr_t) {
    static_cast<PinLockPage*>(page)->EnterPin();
}

void PinLockPage::OnApplyClicked(void* page, const char*, void*, intptr_t) {
    static_cast<PinLockPage*>(page)->Apply();
}

// ---- Start-up lock ----------------------------------------------------------------------

namespace {

constexpr int32_t kPnStartupSections[] = {kPnStartupText};
// The MP3 text stands last, so a section count of 1 leaves it out.
constexpr int32_t kPnProfileSections[] = {kPnProfileText, kPnMp3Text};

}  // namespace

StartupPinPage::StartupPinPage(Widget* parent)
    : PinLockPage(parent,
                  Lock{Settings::kStartLock, [](Settings& s, uint8_t on) { s.SetStartLockOn(on); },
                       [](const Settings& s, int32_t pin) { return s.CheckStartPin(pin); },
                       [](Settings& s, int32_t pin) { return s.SetStartPin(pin); }},
                  1, kPnStartupSections) {
    Refresh();
    ShowBusyIcon(false, -1, -1);
}

// ---- Vehicle-profile lock and the MP3 switch ----------------------------------------------

ProfilePinPage::ProfilePinPage(Widget* parent)
    : PinLockPage(parent,
                  Lock{Settings::kProfileLock, [](Settings& s, uint8_t on) { s.SetProfileLockOn(on); },
                       [](const Settings& s, int32_t pin) { return s.CheckProfilePin(pin); },
                       [](Settings& s, int32_t pin) { return s.SetProfilePin(pin); }},
                  PnHasMusicPlayer() ? 2 : 1, kPnProfileSections),
      mp3Section_(PnHasMusicPlayer()) {
    // The main menu hides its MP3 entry exactly while byte 49 is 1.
    mp3Allowed_ = pgSettings != nullptr && pgSettings->Main(Settings::kMusicLock) == 1 ? 0 : 1;
    if (mp3Section_) {
        for (int32_t i = 0; i < 2; ++i) {
            buttons[i]->AddEventHandler("clicked", this, &ProfilePinPage::OnSectionClicked, i);
        }
    }
    Refresh();
    ShowBusyIcon(false, -1, -1);
}

// Section 1 exists only with a music player; its rows then set mp3Allowed_ in place of the lock.
void ProfilePinPage::OnSection(int32_t section) {
    if (section < 0 || section > (mp3Section_ ? 1 : 0)) return;
    section_ = section;
    Refresh();
}

void ProfilePinPage::OnChoice(int32_t row) {
    if (section_ == 0) {
        PinLockPage::OnChoice(row);
        return;
    }
    if (row != 0 && row != 1) return;
    mp3Allowed_ = static_cast<uint8_t>(1 - row);
    Refresh();
}

void ProfilePinPage::Refresh() {
    if (mp3Section_) {
        for (int32_t i = 0; i < 2; ++i) buttons[i]->SetSelected(i == section_);
    }
    if (section_ == 0) {
        ShowLock();
    } else {
        // The PIN and apply buttons keep their state from the lock section, so a lock chosen
        // without a PIN still holds back Apply here.
        rows_.ShowChoice(mp3Allowed_);
    }
}

bool ProfilePinPage::StoreMore(Settings& settings) {
    if (!mp3Section_) return false;
    // Reads the byte by the constructor's rule, where only 1 means hidden, so an untouched choice
    // compares equal and causes no save.
    const uint8_t storedAllowed = settings.Main(Settings::kMusicLock) == 1 ? 0 : 1;
    if (mp3Allowed_ == storedAllowed) return false;
    // The setter keeps 1 - allowed.
    settings.SetMusicLockOn(mp3Allowed_);
    return true;
}

void ProfilePinPage::OnSectionClicked(void* page, const char*, void*, intptr_t section) {
    static_cast<ProfilePinPage*>(page)->OnSection(static_cast<int32_t>(section));
}

}  // namespace nav
