// The editor of one vehicle profile: a value button for the name, the
// three lengths, the two weights and the options (the caravan edition has
// no options 2 and 3), each opening its entry page (text keyboard, unit
// keyboard or option list), and a save button that stores the profile as
// a new one (mode 1) or over profile `index` (mode 2).
//
// The page works on a copy of the profile: nothing reaches the settings
// before the save button, and leaving with the close button discards it.
// While an entry page is open the editor is hidden; an entry page left with
// its own close button changes nothing.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/ui/page.h"
#include "nav/userdata/settings.h"

namespace nav {

class ImageButton;
class ValueButton;

class VehicleDimsPage : public Page {
public:
    static constexpr int32_t kNewMode = 1;
    static constexpr int32_t kEditMode = 2;

    // The value buttons in their order on the page.
    enum Slot : int32_t {
        kName, kLength1, kLength2, kWeight1, kLength3, kWeight2, kOption1, kOption2, kOption3, kSlotCount
    };

    VehicleDimsPage(Widget* parent, int32_t mode, int32_t index);
    ~VehicleDimsPage() override;

    int32_t mode() const { return mode_; }
    int32_t index() const { return index_; }
    // The working copy: nothing reaches the settings before Save.
    VehicleProfile& working() { return working_; }
    // The save button: adds or replaces the profile, then closes the page.
    void Save();

    // Null for the options 2 and 3 of the caravan edition.
    ValueButton* button(Slot slot) const { return buttons_[static_cast<size_t>(slot)]; }
    ImageButton* saveButton() const { return saveButton_; }
    // The entry page open now (null when none).
    Page* entryPage() const { return entry_; }

    // The buttons' actions: k is the length (0..2), weight (0..1) or
    // option (0..2) the entry page edits.
    void OnNameClicked();
    void OnDimensionClicked(int32_t k);
    void OnWeightClicked(int32_t k);
    void OnOptionClicked(int32_t k);

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    enum class Entry : int32_t { kName, kLength, kWeight, kOption };

    void BuildLayout();
    void LoadValues();
    void OpenEntry(Page* page, Entry kind);
    void OnEntryClosed(Entry kind);
    void ShowValue(Slot slot, const std::string& text);
    static int32_t OnEntryClosedHook(void* page, const WndMsg& msg, intptr_t kind);
    static void OnButtonEvent(void* page, const char* name, void* payload, intptr_t slot);
    static void OnSaveEvent(void* page, const char* name, void* payload, intptr_t extra);

    std::array<ValueButton*, kSlotCount> buttons_{};
    ImageButton* saveButton_ = nullptr;
    // Which length, weight or option the open entry page edits.
    int32_t editing_ = 0;
    VehicleProfile working_{};
    int32_t mode_;
    int32_t index_;
    bool caravan_ = false;
    Page* entry_ = nullptr;
};

}  // namespace nav
