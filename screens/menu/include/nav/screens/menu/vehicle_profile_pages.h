// The vehicle profile list and the summary of the current profile.
//
// VehicleProfilesPage lists every saved profile (name, lengths and
// weights, options) with buttons to edit the selected one, add one (at
// most Settings::kMaxProfiles) and delete the selected one after a
// question. The editor and the boxes it opens hide it; it shows itself
// again and refills the list when they close. The settings operations save;
// the page writes nothing itself.
//
// VehicleSummaryPage shows the current profile in a text box. Its change
// button leads, behind the profile PIN when that lock (main byte 48) is
// set, to the profile chooser. From the main menu (fromMainMenu 1) it has a
// close button beside the change button; from the route-start checks (0) a
// confirm button, which closes it without closedByUser so that the caller
// goes on with its route. When the chooser leaves no profile, the summary
// closes as well.
//
// In the caravan edition both pages hold on-demand text section 4 for the
// option names while they live. User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class InfoLabel;
class ListCtrl;
class TextLabel;

class VehicleProfilesPage : public Page {
public:
    VehicleProfilesPage(Widget* parent, int32_t selectIndex);
    ~VehicleProfilesPage() override;

    // The row the list selects when it is created and after the editor
    // closes: the opener's choice, then the row last edited.
    int32_t selectIndex() const { return selectIndex_; }
    ListCtrl* list() const { return list_; }
    TextLabel* title() const { return title_; }
    ImageButton* editButton() const { return edit_; }
    ImageButton* addButton() const { return add_; }
    ImageButton* deleteButton() const { return delete_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;

private:
    void BuildLayout();
    void FillList();
    void OnEdit();
    void OnNew();
    void OnDelete();
    static void OnEditClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnNewClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnDeleteClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnEditorClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnNewEditorClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnFullBoxClosed(void* page, const WndMsg& msg, intptr_t child);
    static int32_t OnDeleteAnswered(void* page, const WndMsg& msg, intptr_t box);

    bool caravan_;
    int32_t selectIndex_;
    TextLabel* title_ = nullptr;
    ListCtrl* list_ = nullptr;
    ImageButton* edit_ = nullptr;
    ImageButton* add_ = nullptr;
    ImageButton* delete_ = nullptr;
};

class VehicleSummaryPage : public Page {
public:
    VehicleSummaryPage(Widget* parent, int32_t fromMainMenu);
    ~VehicleSummaryPage() override;

    int32_t fromMainMenu() const { return fromMainMenu_; }
    TextLabel* title() const { return title_; }
    InfoLabel* box() const { return box_; }
    // Null from the main menu.
    ImageButton* confirmButton() const { return confirm_; }
    ImageButton* changeButton() const { return change_; }
    // Null from the route-start checks.
    ImageButton* pageCloseButton() const { return close_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void ShowProfile();
    void OnChange();
    void OpenChooser();
    static void OnConfirmClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnChangeClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCloseClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnPinAnswered(void* page, const WndMsg& msg, intptr_t keypad);
    static int32_t OnChooserClosed(void* page, const WndMsg& msg, intptr_t chooser);

    bool caravan_;
    int32_t fromMainMenu_;
    TextLabel* title_ = nullptr;
    InfoLabel* box_ = nullptr;
    ImageButton* confirm_ = nullptr;
    ImageButton* change_ = nullptr;
    ImageButton* close_ = nullptr;
};

}  // namespace nav
