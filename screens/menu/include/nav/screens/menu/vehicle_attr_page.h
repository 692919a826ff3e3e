// The profile chooser: the names of the saved vehicle profiles, and under
// them the lengths, weights and options of the one selected in the list.
// Selecting a row only describes it; OK makes it the current profile
// (Settings::SetCurrentProfile, which saves only a change). The profiles
// button opens the profile list to edit, add or delete profiles; when it
// closes, the chooser shows the current profile again, or closes itself
// when no profile is left.
//
// In the caravan edition the page holds on-demand text section 4 for the
// option names while it lives. User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class InfoLabel;
class ListCtrl;

class VehicleAttrPage : public Page {
public:
    explicit VehicleAttrPage(Widget* parent);
    ~VehicleAttrPage() override;

    // The profile the box describes and OK would choose (-1: none).
    int32_t selectedIndex() const { return selected_; }
    ListCtrl* list() const { return list_; }
    InfoLabel* box() const { return box_; }
    ImageButton* profilesButton() const { return profiles_; }
    ImageButton* okButton() const { return ok_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void FillList();
    void ShowDetails();
    static void OnSelectionChanged(void* page, const char* name, void* payload, intptr_t extra);
    static void OnProfilesClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnOkClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnProfilesClosed(void* page, const WndMsg& msg, intptr_t child);

    bool caravan_;
    int32_t selected_ = -1;
    ListCtrl* list_ = nullptr;
    InfoLabel* box_ = nullptr;
    ImageButton* profiles_ = nullptr;
    ImageButton* ok_ = nullptr;
};

}  // namespace nav
