/*
 * Lets the user pick, try out and apply a voice. FillList turns the player's voices into rows, and
 * rowVoices_ maps each row back to its voice number, because the display order differs from the
 * archive order. Choosing a row changes just the mark and selectedVoice_; Test makes the player
 * speak with that voice, and Apply stores it and switches language and units. Unless Apply has set
 * keepVoice_, the destructor returns the player to the voice it had when the page opened.
 */
#include "nav/screens/menu/voice_page.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "nav/routing/navi_engine.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/voice_language.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr int32_t kVoiTitleText = 10;  // third section
constexpr int32_t kVoiTestText = 104;
constexpr int32_t kVoiIconGap = 14;
constexpr int kVoiSampleType = 5;

// Voices 0..14 of the device's archive: persona and language.
struct VoiNamedVoice {
    // The table entries end in a blank, so that joining persona and language gives "Orwy
    // (English)".
    const char* persona;
    const char* language;
};
constexpr VoiNamedVoice kVoiNamedVoices[VoicePage::kNamedVoiceCount] = {
    {"Orwy ", "English"},       {"Tobb ", "English"},     {"Solvienne ", "Français"}, {"Ulke ", "Deutsch"},
    {"Ferke ", "Nederlands"},   {"Sovilla ", "Svenska"},  {"Tiira ", "Suomi"},        {"Selvine ", "Dansk"},
    {"Vería ", "Español"},      {"Benedilla ", "Italiano"}, {"Sovilla ", "Norsk"},    {"Rovenadra ", "Português"},
    {"Wanisa ", "Polski"},      {"Elvje ", "Nederlands"}, {"Quila ", "Vlaams"},
};

// A voice's language by its codes, with the "FLAG" frame of that language
// (the frames follow the languages of the table above).
struct VoiLanguage {
    const char* code;
    const char* region;  // null: any
    const char* name;
    int32_t flag;
};
// The first match wins, so the Belgian entry must stay ahead of the general "nl" one; behind it,
// "Vlaams" would never be found.
constexpr VoiLanguage kVoiLanguages[] = {
    {"nl", "be", "Vlaams", 12}, {"en", nullptr, "English", 0},   {"fr", nullptr, "Français", 1},
    {"de", nullptr, "Deutsch", 2}, {"nl", nullptr, "Nederlands", 3}, {"sv", nullptr, "Svenska", 4},
    {"fi", nullptr, "Suomi", 5},  {"da", nullptr, "Dansk", 6},      {"es", nullptr, "Español", 7},
    {"it", nullptr, "Italiano", 8}, {"no", nullptr, "Norsk", 9},    {"nb", nullptr, "Norsk", 9},
    {"pt", nullptr, "Português", 10}, {"pl", nullptr, "Polski", 11},
};

bool VoiSameCode(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts keep bytes above 127 from reaching tolower as negative values, for
               // which its behaviour is undefined.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const VoiLanguage* VoiLanguageOf(const VoiceEntry& voice) {
    for (const VoiLanguage& l : kVoiLanguages) {
        if (VoiSameCode(voice.language, l.code) && (l.region == nullptr || VoiSameCode(voice.region, l.region))) {
            return &l;
        }
    }
    // With no match the caller shows the bare language code and no flag.
    return nullptr;
}

// The fixed tables describe an archive only when it holds their voices.
bool VoiNamedArchive(VoicePlayer* player) {
    return player != nullptr && player->voiceCount() >= VoicePage::kNamedVoiceCount;
}

// The flag of a voice of the 15-voice archive: the first entry of the
// voice table with the same codes, at the latest the voice's own.
int32_t VoiNamedFlag(VoicePlayer& player, int32_t voice) {
    // Voice 13 shows the pattern: if voice 4 has the same codes, p becomes 4 and the frame is 3;
    // if none matches, p stays 13 and also gives 3. Frames run one behind from voice 1 on, since
    // voices 0 and 1 share the English flag. The codes are compared exactly here, case included.
    const VoiceEntry own = player.Voice(voice);
    int32_t p = voice;
    for (int32_t i = 0; i < voice; ++i) {
        const VoiceEntry e = player.Voice(i);
        if (e.language == own.language && e.region == own.region) {
            p = i;
            break;
        }
    }
    if (p >= 1 && p <= 12) return p - 1;
    if (p == 13) return 3;
    if (p == 14) return 12;
    return p;
}

// What start-up does with a chosen voice: makes it current, switches the
// text language to the voice's language and fits the distance unit to
// what the voice can say.
void VoiSelectLanguageAndVoice(VoicePlayer& player, Settings& settings) {
    // The voice is read from the settings, not passed in, so the caller must store the new choice
    // first.
    const int voice = settings.Main(Settings::kVoice);
    player.SetVoice(voice);
    const VoiceEntry current = player.CurrentVoice();
    const VoiceCodes codes{current.language, current.region, current.units};

    SwitchLanguageToVoice(player.voiceCount() > 0 ? &codes : nullptr, settings);
}

}  // namespace

// Rows 0 to 4 are voices 0 to 4, rows 5 and 6 are voices 13 and 14, and rows 7 to 14 are voices 5
// to 12, which keeps the Dutch-language voices together. Numbers the archive lacks are skipped:
// with 6 voices the order is plainly 0 to 5. Voices from 15 on follow in archive order.
std::vector<int32_t> VoicePage::RowOrder(int32_t voiceCount) {
    std::vector<int32_t> order;
    for (int32_t r = 0; r < kNamedVoiceCount; ++r) {
        const int32_t v = r < 5 ? r : r == 5 ? 13 : r == 6 ? 14 : r - 2;
        if (v < voiceCount) order.push_back(v);
    }
    for (int32_t v = kNamedVoiceCount; v < voiceCount; ++v) order.push_back(v);
    return order;
}

VoicePage::VoicePage(Widget* parent) : ListPage(parent, true, true) {
    ShowPageBusy(true);
    selectedVoice_ = pgSettings != nullptr ? pgSettings->Main(Settings::kVoice) : 0;
    if (pgVoicePlayer != nullptr) voiceOnOpen_ = pgVoicePlayer->voiceIndex();
    // Opened before FillList, which hands the set number to the rows.
    flagSet_ = OpenImageSet("FLAG");

    BuildCheckList(this, 2);
    const char* title = GetTextB(kVoiTitleText);
    titleLabel->SetText(title != nullptr ? title : "", nullptr);
    secondButton->SetText(GetText(kVoiTestText), nullptr);
    iconList->AddEventHandler("item_selected", this, &VoicePage::OnRowEvent, 0);
    secondButton->AddEventHandler("clicked", this, &VoicePage::OnTestEvent, 0);
    mainButton->AddEventHandler("clicked", this, &VoicePage::OnApplyEvent, 0);
    AddChild(iconList);

    FillList();
    ShowPageBusy(false);
}

VoicePage::~VoicePage() {
    if (flagSet_ >= 0) CloseImageSet(flagSet_);
    // Undoes a voice left behind by Test. A negative voiceOnOpen_ means there is no voice to
    // return to.
    if (!keepVoice_ && pgVoicePlayer != nullptr && voiceOnOpen_ >= 0 && pgVoicePlayer->voiceIndex() != voiceOnOpen_) {
        pgVoicePlayer->SetVoice(voiceOnOpen_);
    }
}

void VoicePage::FillList() {
    iconList->Clear();
    iconList->SetAutoRepaint(false);
    VoicePlayer* player = pgVoicePlayer;
    const bool named = VoiNamedArchive(player);
    rowVoices_ = RowOrder(player != nullptr ? player->voiceCount() : 0);
    // Row 0 is the fallback selection when the chosen voice is not in the list.
    storedRow_ = 0;
    for (size_t r = 0; r < rowVoices_.size(); ++r) {
        const int32_t v = rowVoices_[r];
        const int32_t marked = v == selectedVoice_ ? 1 : 0;
        if (marked != 0) storedRow_ = static_cast<int32_t>(r);

        int32_t flag = -1;
        std::string text;
        if (named && v < kNamedVoiceCount) {
            flag = VoiNamedFlag(*player, v);
            text = std::string(kVoiNamedVoices[v].persona) + "(" + kVoiNamedVoices[v].language + ")";
        } else {
            // The player cannot be null here: without a player rowVoices_ is empty and the loop
            // does not run.
            const VoiceEntry voice = player->Voice(v);
            const VoiLanguage* language = VoiLanguageOf(voice);
            flag = language != nullptr ? language->flag : -1;
            text = language != nullptr ? language->name : voice.language;
        }
        iconList->AddItem(new ColourListItem(marked, flag >= 0 ? flagSet_ : -1, flag, text.c_str(), kBlack565,
                                             kBlue565, kBlack565));
    }
    iconList->iconGap = kVoiIconGap;
    iconList->SetAutoRepaint(true);
}

int32_t VoicePage::RowMarked(int32_t row) const {
    const auto* item = dynamic_cast<const ColourListItem*>(iconList->GetItem(row));
    return item != nullptr && item->ticked != 0 ? 1 : 0;
}

int32_t VoicePage::RowFlagFrame(int32_t row) const {
    const auto* item = dynamic_cast<const ColourListItem*>(iconList->GetItem(row));
    // A missing row, an item of another type and a row without an image set all give -1.
    return item != nullptr && item->further[0] >= 0 ? item->further[1] : -1;
}

void VoicePage::ChooseRow(int32_t row) {
    // Rows out of range and the row already marked are ignored, so one mark is always kept rather
    // than toggled off.
    if (row < 0 || row >= static_cast<int32_t>(rowVoices_.size()) || RowMarked(row) != 0) return;
    for (int32_t r = 0; r < iconList->GetCount(); ++r) {
        if (auto* item = dynamic_cast<ColourListItem*>(iconList->GetItem(r))) item->ticked = r == row ? 1 : 0;
    }
    selectedVoice_ = rowVoices_[static_cast<size_t>(row)];
    iconList->Invalidate();
}

void VoicePage::Test() {
    VoicePlayer* player = pgVoicePlayer;
    if (player == nullptr) return;
    // The player keeps the chosen voice until the page goes (see the
    // destructor): switching back at once could reach the prompt thread
    // before it has decoded the sample.
    if (player->voiceIndex() != selectedVoice_) player->SetVoice(selectedVoice_);
    // The Dutch-language voices (4, 13, 14) say "destination" as their sample.
    const bool dutch = selectedVoice_ == 4 || selectedVoice_ == 13 || selectedVoice_ == 14;
    const char* key = dutch ? "destination" : "go_straight";
    player->PlayPrompts(kVoiSampleType, 1, &key);
}

// Does the storing and switching just when the choice differs from the stored voice, but leaves
// the menu either way by popping every page.
void VoicePage::Apply() {
    ShowPageBusy(true);
    VoicePlayer* player = pgVoicePlayer;
    if (pgSettings != nullptr && player != nullptr && selectedVoice_ != pgSettings->Main(Settings::kVoice)) {
        Settings& settings = *pgSettings;
        // Must come before the language selection, which reads the voice back from the settings.
        settings.SetVoice(static_cast<uint8_t>(selectedVoice_));
        VoiSelectLanguageAndVoice(*player, settings);
        // After the language selection, which may fit byte 23 to the voice.
        if (pgNaviEngine != nullptr) {
            // The distance unit is read from the settings again, as the language switch may have
            // changed it.
            pgNaviEngine->SetLanguageAndUnits(player->GetLanguageIndex(), settings.Main(Settings::kDistanceUnit),
                                              (player->CurrentVoice().units & 1) != 0);
            pgNaviEngine->SetTextLanguage(gMapLanguage);
        }
        // Saved last, so that the voice and whatever the language switch altered are written
        // together.
        settings.Save();
        // Set before the pages are popped, because the destructor would otherwise switch the
        // player back to the old voice.
        keepVoice_ = true;
    }
    while (GetPageCount() > 0) PopPage();
    ShowPageBusy(false);
}

int32_t VoicePage::OnCreate(const WndMsg& msg) {
    const int32_t r = ListPage::OnCreate(msg);
    // storedRow_ was found by FillList in the constructor; the selection is applied once the base
    // class has handled creation.
    iconList->SetSelection(storedRow_);
    return r;
}

int32_t VoicePage::OnPaint(const WndMsg& msg) {
    // Calls Panel's painting directly, passing over ListPage's own, and then draws the skin frame
    // on top.
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

void VoicePage::OnRowEvent(void* page, const char*, void*, intptr_t) {
    auto* self = static_cast<VoicePage*>(page);
    self->ChooseRow(self->iconList->selected);
}

void VoicePage::OnTestEvent(void* page, const char*, void*, intptr_t) { static_cast<VoicePage*>(page)->Test(); }

void VoicePage::OnApplyEvent(void* page, const char*, void*, intptr_t) { static_cast<VoicePage*>(page)->Apply(); }

}  // namespace nav
