// The profile list, the summary and the chooser through taps on the real
// pages, the real editor, keypad and message boxes, and the message loop,
// over a real settings store: profiles, the current index and the saves are
// read back from the store; the editor is driven as its save button would.
// Layouts on the three screens in both editions.
#include <gtest/gtest.h>

#include <array>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/menu/vehicle_attr_page.h"
#include "nav/screens/menu/vehicle_dims_page.h"
#include "nav/screens/menu/vehicle_profile_pages.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/user_data_store.h"
#include "pin_splash.h"
#include "vehicle_page_fixture.h"

namespace nav::test {
namespace {

constexpr uint16_t kVptPureBlue = 0x001F;

// Whether the page's close hook ran, and how it was closed.
struct VptCloseRecord {
    bool closed = false;
    bool byUser = false;
    static int32_t Hook(void* user, const WndMsg&, intptr_t page) {
        auto* r = static_cast<VptCloseRecord*>(user);
        r->closed = true;
        r->byUser = reinterpret_cast<Page*>(page)->closedByUser;
        return 0;
    }
};

class VehicleProfilePagesTest : public VehiclePageFixture {
protected:
    void SetUp() override {
        VehiclePageFixture::SetUp();
        ResetPinAttempts();
    }

    // Profiles "P<i>" with a height of i + 1 metres, i counting on from
    // the profiles already stored.
    void AddMeasured(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = settings_->ProfileCount();
            VehicleProfile p = NamedProfile(("P" + std::to_string(n)).c_str());
            p.height = 100 * (n + 1);
            ASSERT_TRUE(settings_->AddProfile(p));
        }
    }
    static VehicleProfile Profile(const char* name, int32_t height, int32_t weight, int32_t option1,
                                  int32_t option2, int32_t option3) {
        VehicleProfile p = NamedProfile(name);
        p.height = height;
        p.weight = weight;
        SetProfileOption(p, 0, option1);
        SetProfileOption(p, 1, option2);
        SetProfileOption(p, 2, option3);
        return p;
    }

    // A page under the one tested, then the page, its close recorded.
    template <typename P, typename... Args>
    P* OpenOnBase(Args... args) {
        (new Page(nullptr, false, true))->Show();
        auto* page = new P(nullptr, args...);
        page->Show();
        page->AddMessageHook(MSG_DESTROY, &closed_, &VptCloseRecord::Hook, reinterpret_cast<intptr_t>(page));
        Pump();
        EXPECT_FALSE(busyOn_);
        return page;
    }

    template <typename P>
    static P* Top() {
        return dynamic_cast<P*>(GetTopPage());
    }

    void TapShown(const Widget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsShown());
        ASSERT_TRUE(w->enabled());
        TapCentre(w);
    }

    static std::vector<std::u16string> RowNames(const ListCtrl* list) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < list->GetCount(); ++i) names.emplace_back(list->GetItem(i)->textString());
        return names;
    }

    // Settings loaded afresh from the store.
    std::unique_ptr<Settings> Reread() {
        auto s = std::make_unique<Settings>(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        EXPECT_TRUE(s->Load());
        return s;
    }
    static std::vector<std::u16string> StoredNames(const Settings& s) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < s.ProfileCount(); ++i) names.emplace_back(s.GetProfile(i)->name.View());
        return names;
    }

    // The delete question answered with its first (1) or second button.
    void AnswerDelete(VehicleProfilesPage* page, int32_t button) {
        TapShown(page->deleteButton());
        auto* box = Top<MessageBoxPage>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textLabel->text(), u"C37");
        EXPECT_EQ(box->buttonStyle, 2);
        EXPECT_FALSE(page->IsShown());
        TapShown(box->buttons[button - 1]);
        Pump();
        EXPECT_EQ(GetTopPage(), page);
        EXPECT_TRUE(page->IsShown());
    }

    VptCloseRecord closed_;
};

// ---- The profile list ----------------------------------------------------------------

// Rows carry the name, the lines and the blue row colours; add, edit and
// delete go through the editor and the question, each refilling the list
// from what the settings stored.
TEST_F(VehicleProfilePagesTest, ListAddsEditsAndDeletesThroughTheEditorAndQuestion) {
    ASSERT_TRUE(settings_->AddProfile(Profile("Lorry", 405, 750, 2, 0, 24)));
    AddMeasured(1);
    const uint32_t savesBefore = Saves();

    auto* page = OpenOnBase<VehicleProfilesPage>(1);
    ListCtrl* list = page->list();
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(RowNames(list), (std::vector<std::u16string>{u"Lorry", u"P1"}));
    auto* row = dynamic_cast<ProfileListItem*>(list->GetItem(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->texts[0], u"T210:4m/ T213:0/ T215:0/ 7.5t(0)");
    EXPECT_EQ(row->texts[1], u"E2 / E4 ");
    EXPECT_EQ(row->texts[2], u"E18 ");
    EXPECT_EQ(row->painterWords[1], kVptPureBlue);
    EXPECT_EQ(row->painterWords[3], kVptPureBlue);
    EXPECT_TRUE(page->editButton()->enabled());

    // Add: a new editor with no index; its save lands in the list.
    TapShown(page->addButton());
    auto* editor = Top<VehicleDimsPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), VehicleDimsPage::kNewMode);
    EXPECT_EQ(editor->index(), -1);
    EXPECT_FALSE(page->IsShown());
    VehicleProfile added = NamedProfile("Added");
    added.weight2 = 1200;
    editor->working() = added;
    editor->Save();
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(RowNames(list), (std::vector<std::u16string>{u"Lorry", u"P1", u"Added"}));
    EXPECT_EQ(dynamic_cast<ProfileListItem*>(list->GetItem(2))->texts[0], u"T210:0/ T213:0/ T215:0/ 0(12t)");

    // Edit the second row: the editor gets its index, the list comes back
    // with that row selected and its new lines.
    TapRow(list, 1);
    EXPECT_EQ(list->selected, 1);
    TapShown(page->editButton());
    editor = Top<VehicleDimsPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), VehicleDimsPage::kEditMode);
    EXPECT_EQ(editor->index(), 1);
    VehicleProfile edited = NamedProfile("Edited");
    edited.width = 810;
    edited.imperial[1] = 1;
    editor->working() = edited;
    editor->Save();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->selectIndex(), 1);
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(RowNames(list), (std::vector<std::u16string>{u"Lorry", u"Edited", u"Added"}));
    EXPECT_EQ(dynamic_cast<ProfileListItem*>(list->GetItem(1))->texts[0], u"T210:0/ T213:8.1ft/ T215:0/ 0(0)");

    // Delete the first row: answered no, then yes.
    TapRow(list, 0);
    AnswerDelete(page, 2);
    EXPECT_EQ(list->GetCount(), 3);
    AnswerDelete(page, 1);
    EXPECT_EQ(RowNames(list), (std::vector<std::u16string>{u"Edited", u"Added"}));

    const auto stored = Reread();
    EXPECT_EQ(StoredNames(*stored), (std::vector<std::u16string>{u"Edited", u"Added"}));
    EXPECT_EQ(stored->GetProfile(0)->width, 810);
    EXPECT_EQ(Saves(), savesBefore + 3);
}

// An editor left with its close button stores nothing; the list comes back
// as it was.
TEST_F(VehicleProfilePagesTest, EditorClosedByItsButtonChangesNothing) {
    AddMeasured(2);
    const uint32_t savesBefore = Saves();
    auto* page = OpenOnBase<VehicleProfilesPage>(0);
    TapShown(page->addButton());
    auto* editor = Top<VehicleDimsPage>();
    ASSERT_NE(editor, nullptr);
    TapShown(editor->closeButton());
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->list()->GetCount(), 2);
    EXPECT_EQ(Saves(), savesBefore);
}

// With ten profiles the add button opens message 39 instead of the editor,
// and the list comes back when the box is closed.
TEST_F(VehicleProfilePagesTest, TenProfilesRefuseAdd) {
    AddMeasured(Settings::kMaxProfiles);
    const uint32_t savesBefore = Saves();
    auto* page = OpenOnBase<VehicleProfilesPage>(0);
    TapShown(page->addButton());
    EXPECT_EQ(Top<VehicleDimsPage>(), nullptr);
    auto* box = Top<MessageBoxPage>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textLabel->text(), u"C39");
    EXPECT_FALSE(page->IsShown());
    TapShown(box->buttons[0]);
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->list()->GetCount(), Settings::kMaxProfiles);
    EXPECT_EQ(Saves(), savesBefore);
}

// Deleting the last profile leaves an empty list whose edit button is
// disabled; add and delete stay enabled.
TEST_F(VehicleProfilePagesTest, DeletingTheLastProfileDisablesEdit) {
    AddMeasured(1);
    auto* page = OpenOnBase<VehicleProfilesPage>(0);
    AnswerDelete(page, 1);
    EXPECT_EQ(page->list()->GetCount(), 0);
    EXPECT_FALSE(page->editButton()->enabled());
    EXPECT_TRUE(page->addButton()->enabled());
    EXPECT_TRUE(page->deleteButton()->enabled());
    EXPECT_EQ(Reread()->ProfileCount(), 0);
}

// ---- The chooser ---------------------------------------------------------------------

// Selecting a row describes it at once without touching the settings; OK
// stores the choice once, and OK on the current profile saves nothing.
TEST_F(VehicleProfilePagesTest, ChooserStoresTheSelectionOnlyOnOkAndOnlyAChange) {
    AddMeasured(3);
    ASSERT_TRUE(settings_->SetCurrentProfile(1));
    const uint32_t savesBefore = Saves();

    auto* chooser = OpenOnBase<VehicleAttrPage>();
    EXPECT_EQ(chooser->selectedIndex(), 1);
    EXPECT_EQ(chooser->list()->selected, 1);
    EXPECT_EQ(RowNames(chooser->list()), (std::vector<std::u16string>{u"P0", u"P1", u"P2"}));
    EXPECT_EQ(chooser->box()->text(), u"T210:2m/ T213:0/ T215:0");
    EXPECT_EQ(chooser->box()->secondText, u"0(0)");
    EXPECT_EQ(chooser->box()->thirdText, u"E0 / E4 ");

    TapRow(chooser->list(), 2);
    EXPECT_EQ(chooser->selectedIndex(), 2);
    EXPECT_EQ(chooser->box()->text(), u"T210:3m/ T213:0/ T215:0");
    EXPECT_EQ(settings_->CurrentProfile(), 1);
    EXPECT_EQ(Saves(), savesBefore);

    TapShown(chooser->okButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_EQ(Saves(), savesBefore + 1);
    EXPECT_EQ(Reread()->CurrentProfile(), 2);

    closed_ = {};
    PopAllPages();
    Pump();
    chooser = OpenOnBase<VehicleAttrPage>();
    EXPECT_EQ(chooser->selectedIndex(), 2);
    TapShown(chooser->okButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_EQ(Saves(), savesBefore + 1);

    // Another row, then the close button: nothing changes.
    closed_ = {};
    chooser = OpenOnBase<VehicleAttrPage>();
    TapRow(chooser->list(), 0);
    TapShown(chooser->closeButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_EQ(settings_->CurrentProfile(), 2);
    EXPECT_EQ(Saves(), savesBefore + 1);
}

// The profile list opens on the chooser's selected row; when it closes the
// chooser selects and describes the current profile again.
TEST_F(VehicleProfilePagesTest, ReturningFromTheListResetsTheChooserToTheCurrentProfile) {
    AddMeasured(3);
    auto* chooser = OpenOnBase<VehicleAttrPage>();
    TapRow(chooser->list(), 2);
    TapShown(chooser->profilesButton());
    auto* list = Top<VehicleProfilesPage>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(chooser->IsShown());
    EXPECT_EQ(list->selectIndex(), 2);
    EXPECT_EQ(list->list()->selected, 2);

    TapShown(list->closeButton());
    Pump();
    EXPECT_EQ(GetTopPage(), chooser);
    EXPECT_TRUE(chooser->IsShown());
    EXPECT_EQ(chooser->selectedIndex(), 0);
    EXPECT_EQ(chooser->list()->selected, 0);
    EXPECT_EQ(chooser->box()->text(), u"T210:1m/ T213:0/ T215:0");
}

// ---- The summary ---------------------------------------------------------------------

// From the route checks: a confirm button that closes the page without
// the cancel flag, and one wide change button; from the main menu: change
// and close side by side, no confirm.
TEST_F(VehicleProfilePagesTest, SummaryButtonsByOpener) {
    ASSERT_TRUE(settings_->AddProfile(Profile("Rig", 410, 1200, 1, 0, 25)));
    AddMeasured(1);
    ASSERT_TRUE(settings_->SetCurrentProfile(0));

    auto* summary = OpenOnBase<VehicleSummaryPage>(0);
    EXPECT_EQ(summary->closeButton(), nullptr);
    EXPECT_EQ(summary->pageCloseButton(), nullptr);
    ASSERT_NE(summary->confirmButton(), nullptr);
    EXPECT_EQ(summary->changeButton()->width(), 798);
    EXPECT_EQ(summary->title()->text(), u"B43");
    InfoLabel* box = summary->box();
    EXPECT_EQ(box->text(), u"Rig");
    EXPECT_EQ(box->secondText, u"T210:4.1m/ T213:0/ T215:0");
    EXPECT_EQ(box->thirdText, u"12t(0)");
    EXPECT_EQ(box->notes[0], u"E1 / E4 ");
    EXPECT_EQ(box->notes[1], u"E19 ");
    TapShown(summary->confirmButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_FALSE(closed_.byUser);
    EXPECT_EQ(GetPageCount(), 1);

    closed_ = {};
    summary = OpenOnBase<VehicleSummaryPage>(1);
    EXPECT_EQ(summary->confirmButton(), nullptr);
    ASSERT_NE(summary->pageCloseButton(), nullptr);
    EXPECT_EQ(summary->changeButton()->width(), 399);
    TapShown(summary->pageCloseButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_EQ(GetPageCount(), 2);
}

// The summary falls back to profile 0 when the current index names none.
TEST_F(VehicleProfilePagesTest, SummaryOfAStaleCurrentIndexShowsTheFirstProfile) {
    AddMeasured(2);
    // A stored block may name a current profile beyond the stored ones.
    std::array<uint8_t, Settings::kBlockSize> block{};
    settings_->BuildBlock(block);
    constexpr size_t kCurrentProfileByte = 6144 + 1;
    block[kCurrentProfileByte] = 7;
    settings_->UnpackBlock(block, kBlockVersion);
    ASSERT_EQ(settings_->CurrentProfile(), 7);
    auto* summary = OpenOnBase<VehicleSummaryPage>(1);
    EXPECT_EQ(summary->box()->text(), u"P0");
}

// The chooser changed the current profile: the summary shows it when the
// chooser closes. Without the lock no keypad is asked.
TEST_F(VehicleProfilePagesTest, SummaryShowsTheChosenProfile) {
    AddMeasured(2);
    auto* summary = OpenOnBase<VehicleSummaryPage>(1);
    TapShown(summary->changeButton());
    auto* chooser = Top<VehicleAttrPage>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(summary->IsShown());
    TapRow(chooser->list(), 1);
    TapShown(chooser->okButton());
    Pump();
    EXPECT_EQ(GetTopPage(), summary);
    EXPECT_TRUE(summary->IsShown());
    EXPECT_EQ(summary->box()->text(), u"P1");
    EXPECT_FALSE(closed_.closed);
}

// Every press of the change button asks the profile PIN while the lock is
// set; the keypad's close button, a wrong code or a keypad closed without
// a checked code lead nowhere.
TEST_F(VehicleProfilePagesTest, ChangeAsksThePinEveryTimeWhileLocked) {
    AddMeasured(1);
    settings_->SetProfileLockOn(1);
    ASSERT_TRUE(settings_->SetProfilePin(4321));
    auto* summary = OpenOnBase<VehicleSummaryPage>(0);

    auto openKeypad = [&]() -> PinKeypadPage* {
        TapCentre(summary->changeButton());
        auto* pad = Top<PinKeypadPage>();
        EXPECT_NE(pad, nullptr);
        if (pad == nullptr) return nullptr;
        EXPECT_EQ(pad->mode(), 3);
        EXPECT_FALSE(summary->IsShown());
        PostPinSplashEnd(pad);
        Pump();
        return pad;
    };
    auto type = [&](PinKeypadPage* pad, const std::string& digits) {
        for (char d : digits) pad->PressKey(d == '0' ? 9 : d - '1');
        pad->PressOk();
        Pump();
    };

    // Cancelled with the keypad's close button.
    PinKeypadPage* pad = openKeypad();
    ASSERT_NE(pad, nullptr);
    TapShown(pad->closeButton());
    Pump();
    EXPECT_EQ(GetTopPage(), summary);
    EXPECT_TRUE(summary->IsShown());

    // The back key closes the keypad without its cancel flag and without
    // a code.
    pad = openKeypad();
    ASSERT_NE(pad, nullptr);
    pad->SetFocus();
    Key(kKeyBack, true);
    Key(kKeyBack, false);
    EXPECT_EQ(GetTopPage(), summary);
    EXPECT_TRUE(summary->IsShown());

    // The right code opens the chooser; next time the keypad comes again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pad = openKeypad();
        ASSERT_NE(pad, nullptr);
        type(pad, "1111");
        if (auto* box = Top<MessageBoxPage>()) {
            TapShown(box->buttons[0]);
            Pump();
        }
        EXPECT_EQ(GetTopPage(), pad);
        type(pad, "4321");
        auto* chooser = Top<VehicleAttrPage>();
        ASSERT_NE(chooser, nullptr);
        TapShown(chooser->closeButton());
        Pump();
        EXPECT_EQ(GetTopPage(), summary);
        EXPECT_TRUE(summary->IsShown());
    }
    EXPECT_FALSE(closed_.closed);
}

// With the PIN 0000 the keypad's untouched result looks like the right
// code: the back key, with nothing or other digits typed, still opens
// nothing.
TEST_F(VehicleProfilePagesTest, BackKeyOnTheKeypadIsNoCodeEvenForPin0000) {
    AddMeasured(1);
    settings_->SetProfileLockOn(1);
    ASSERT_TRUE(settings_->SetProfilePin(0));
    auto* summary = OpenOnBase<VehicleSummaryPage>(0);
    for (const std::string typed : {"", "12"}) {
        SCOPED_TRACE("typed '" + typed + "'");
        TapShown(summary->changeButton());
        auto* pad = Top<PinKeypadPage>();
        ASSERT_NE(pad, nullptr);
        PostPinSplashEnd(pad);
        Pump();
        for (char d : typed) pad->PressKey(d == '0' ? 9 : d - '1');
        pad->SetFocus();
        Key(kKeyBack, true);
        Key(kKeyBack, false);
        EXPECT_EQ(GetTopPage(), summary);
        EXPECT_TRUE(summary->IsShown());
    }
}

// Deleting every profile from the chooser's list closes the list, the
// chooser and the summary in turn, the summary without the cancel flag.
TEST_F(VehicleProfilePagesTest, ChooserLeftWithoutProfilesClosesTheSummary) {
    AddMeasured(1);
    auto* summary = OpenOnBase<VehicleSummaryPage>(0);
    TapShown(summary->changeButton());
    auto* chooser = Top<VehicleAttrPage>();
    ASSERT_NE(chooser, nullptr);
    TapShown(chooser->profilesButton());
    auto* list = Top<VehicleProfilesPage>();
    ASSERT_NE(list, nullptr);
    AnswerDelete(list, 1);
    EXPECT_FALSE(list->editButton()->enabled());
    TapShown(list->closeButton());
    Pump();
    EXPECT_TRUE(closed_.closed);
    EXPECT_FALSE(closed_.byUser);
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(Reread()->ProfileCount(), 0);
}

// ---- The caravan edition -------------------------------------------------------------

// Option 1 comes from the on-demand section, which the pages hold while
// they live; options 2 and 3 are not shown; the titles are the caravan's.
TEST_F(VehicleProfilePagesTest, CaravanEditionRowsAndTitles) {
    SetCaravan(true);
    ASSERT_TRUE(settings_->AddProfile(Profile("Van", 0, 0, 1, 20, 24)));
    ASSERT_FALSE(pgTextTable->IsLoaded(4));

    auto* page = OpenOnBase<VehicleProfilesPage>(0);
    EXPECT_TRUE(pgTextTable->IsLoaded(4));
    EXPECT_EQ(page->title()->text(), u"T241/T238");
    auto* row = dynamic_cast<ProfileListItem*>(page->list()->GetItem(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->texts[1], u"D154 ");
    EXPECT_EQ(row->texts[2], u"");
    PopAllPages();
    Pump();
    EXPECT_FALSE(pgTextTable->IsLoaded(4));

    auto* summary = OpenOnBase<VehicleSummaryPage>(1);
    EXPECT_EQ(summary->title()->text(), u"B9");
    EXPECT_EQ(summary->box()->notes[0], u"D154 ");
    EXPECT_EQ(summary->box()->notes[1], u"");
    TapShown(summary->changeButton());
    auto* chooser = Top<VehicleAttrPage>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->box()->thirdText, u"D154 ");
    EXPECT_EQ(chooser->box()->notes[0], u"");
    PopAllPages();
    Pump();
    EXPECT_FALSE(pgTextTable->IsLoaded(4));
}

// ---- Layouts -------------------------------------------------------------------------

struct VptRect {
    int32_t x, y, w, h;
    bool operator==(const VptRect&) const = default;
};

VptRect VptRectOf(const Widget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

std::ostream& operator<<(std::ostream& os, const VptRect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

struct VptLayoutCase {
    int32_t W, H;
    bool caravan;
    // Profile list: title, list, edit, add, delete.
    VptRect listTitle, list, edit, add, del;
    // Summary from the route checks: title, box, confirm, change; from
    // the main menu: change, close.
    VptRect sumTitle, sumBox, confirm, change, menuChange, menuClose;
    // Chooser: list, box, profiles, OK.
    VptRect chList, chBox, profiles, ok;
};

TEST_F(VehicleProfilePagesTest, LayoutsOnThreeScreensInBothEditions) {
    const VptLayoutCase cases[] = {
        {800, 480, false, {1, 1, 800, 50}, {0, 52, 800, 375}, {1, 429, 255, 51}, {257, 429, 255, 51},
         {513, 429, 255, 51}, {6, 6, 788, 50}, {20, 67, 760, 250}, {250, 267, 300, 57}, {1, 429, 798, 51},
         {1, 429, 399, 51}, {401, 429, 399, 51}, {0, 0, 800, 252}, {20, 272, 760, 150}, {1, 429, 383, 51},
         {385, 429, 383, 51}},
        {800, 480, true, {1, 1, 800, 50}, {0, 52, 800, 375}, {1, 429, 255, 51}, {257, 429, 255, 51},
         {513, 429, 255, 51}, {6, 6, 788, 50}, {20, 67, 760, 250}, {250, 267, 300, 57}, {1, 429, 798, 51},
         {1, 429, 399, 51}, {401, 429, 399, 51}, {0, 0, 800, 252}, {20, 272, 760, 150}, {1, 429, 383, 51},
         {385, 429, 383, 51}},
        {480, 272, false, {1, 1, 480, 29}, {0, 30, 480, 211}, {1, 242, 149, 30}, {151, 242, 149, 30},
         {301, 242, 149, 30}, {5, 6, 470, 33}, {20, 50, 440, 100}, {150, 165, 180, 34}, {1, 242, 478, 30},
         {1, 242, 239, 30}, {241, 242, 239, 30}, {0, 0, 480, 150}, {20, 155, 440, 75}, {1, 242, 223, 30},
         {225, 242, 223, 30}},
        {480, 272, true, {1, 1, 480, 29}, {0, 30, 480, 211}, {1, 242, 149, 30}, {151, 242, 149, 30},
         {301, 242, 149, 30}, {5, 6, 470, 33}, {20, 50, 440, 100}, {150, 165, 180, 34}, {1, 242, 478, 30},
         {1, 242, 239, 30}, {241, 242, 239, 30}, {0, 0, 480, 150}, {20, 160, 440, 70}, {1, 242, 223, 30},
         {225, 242, 223, 30}},
        {320, 240, false, {1, 1, 320, 29}, {0, 30, 320, 179}, {1, 210, 95, 30}, {97, 210, 95, 30},
         {193, 210, 95, 30}, {5, 6, 310, 33}, {20, 50, 280, 100}, {70, 150, 180, 34}, {1, 210, 318, 30},
         {1, 210, 159, 30}, {161, 210, 159, 30}, {0, 0, 320, 120}, {20, 125, 280, 73}, {1, 210, 143, 30},
         {145, 210, 143, 30}},
        {320, 240, true, {1, 1, 320, 29}, {0, 30, 320, 179}, {1, 210, 95, 30}, {97, 210, 95, 30},
         {193, 210, 95, 30}, {5, 6, 310, 33}, {20, 50, 280, 100}, {70, 150, 180, 34}, {1, 210, 318, 30},
         {1, 210, 159, 30}, {161, 210, 159, 30}, {0, 0, 320, 120}, {20, 130, 280, 68}, {1, 210, 143, 30},
         {145, 210, 143, 30}},
    };
    AddMeasured(1);
    for (const VptLayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + (c.caravan ? " caravan" : " truck"));
        Screen(c.W, c.H);
        SetCaravan(c.caravan);

        auto* list = OpenOnBase<VehicleProfilesPage>(0);
        EXPECT_EQ(VptRectOf(list->title()), c.listTitle);
        EXPECT_EQ(VptRectOf(list->list()), c.list);
        EXPECT_EQ(VptRectOf(list->editButton()), c.edit);
        EXPECT_EQ(VptRectOf(list->addButton()), c.add);
        EXPECT_EQ(VptRectOf(list->deleteButton()), c.del);
        PopAllPages();
        Pump();

        auto* summary = OpenOnBase<VehicleSummaryPage>(0);
        EXPECT_EQ(VptRectOf(summary->title()), c.sumTitle);
        EXPECT_EQ(VptRectOf(summary->box()), c.sumBox);
        ASSERT_NE(summary->confirmButton(), nullptr);
        EXPECT_EQ(VptRectOf(summary->confirmButton()), c.confirm);
        EXPECT_EQ(VptRectOf(summary->changeButton()), c.change);
        PopAllPages();
        Pump();

        summary = OpenOnBase<VehicleSummaryPage>(1);
        EXPECT_EQ(VptRectOf(summary->changeButton()), c.menuChange);
        ASSERT_NE(summary->pageCloseButton(), nullptr);
        EXPECT_EQ(VptRectOf(summary->pageCloseButton()), c.menuClose);
        PopAllPages();
        Pump();

        auto* chooser = OpenOnBase<VehicleAttrPage>();
        EXPECT_EQ(VptRectOf(chooser->list()), c.chList);
        EXPECT_EQ(VptRectOf(chooser->box()), c.chBox);
        EXPECT_EQ(VptRectOf(chooser->profilesButton()), c.profiles);
        EXPECT_EQ(VptRectOf(chooser->okButton()), c.ok);
        PopAllPages();
        Pump();
    }
}

}  // namespace
}  // namespace nav::test
