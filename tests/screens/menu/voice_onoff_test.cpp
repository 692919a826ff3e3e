// The voice page, the automatic-zoom and keyboard on/off pages and the POI
// symbol switch, through taps on the real pages and the message loop, over
// a real settings store (bytes and save count read back), a voice player on
// archives written by the card builder and a sound output whose mixed
// buffers tell which voice spoke which sample.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/voice_arc_writer.h"
#include "nav/platform/audio_out.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/menu/onoff_page.h"
#include "nav/screens/menu/poi_option_page.h"
#include "nav/screens/menu/voice_page.h"
#include "nav/shell/app_globals.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

// ---- Voices that can be told apart by ear ----------------------------------------------

constexpr int32_t kVoToneSamples = 8000;  // half a second at 16000 Hz

// Voice v says "go_straight" (k = 0) and "destination" (k = 1) as a tone of
// its own, all below 2 kHz where the codec keeps a tone's pitch well.
int32_t VoToneHz(int32_t voice, int32_t key) { return 200 + 60 * (2 * voice + key); }

std::vector<int16_t> VoTone(int32_t hz) {
    std::vector<int16_t> s(kVoToneSamples);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * hz * i / 16000.0)));
    }
    return s;
}

struct VoCodes {
    const char* language;
    const char* region;
    uint8_t units;
};

// The device's fifteen voices by their codes.
const std::vector<VoCodes> kVoFifteen = {
    {"en", "gb", 7}, {"en", "us", 6}, {"fr", "fr", 1}, {"de", "de", 1}, {"nl", "nl", 1},
    {"sv", "se", 1}, {"fi", "fi", 1}, {"da", "dk", 1}, {"es", "es", 1}, {"it", "it", 1},
    {"no", "no", 1}, {"pt", "pt", 1}, {"pl", "pl", 1}, {"nl", "nl", 1}, {"nl", "be", 1},
};

std::vector<uint8_t> VoArchive(const std::vector<VoCodes>& voices) {
    cardbuilder::VoiceArcContent c;
    for (size_t v = 0; v < voices.size(); ++v) {
        const auto k = static_cast<uint32_t>(c.segments.size());
        c.segments.push_back(VoTone(VoToneHz(static_cast<int32_t>(v), 0)));
        c.segments.push_back(VoTone(VoToneHz(static_cast<int32_t>(v), 1)));
        c.voices.push_back({voices[v].language, voices[v].region, voices[v].units,
                            {{"go_straight", {k}}, {"destination", {k + 1}}}});
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(cardbuilder::BuildVoiceArc(c, &bytes, &error)) << error;
    return bytes;
}

// Archives are built once per voice list.
const std::vector<uint8_t>& VoArchiveOf(const std::vector<VoCodes>& voices) {
    static std::map<std::string, std::vector<uint8_t>> built;
    std::string key;
    for (const VoCodes& v : voices) key += std::string(v.language) + v.region + ";";
    auto it = built.find(key);
    if (it == built.end()) it = built.emplace(key, VoArchive(voices)).first;
    return it->second;
}

// A sound output whose sink finishes buffers at once and keeps them.
class VoEar {
public:
    VoEar() {
        auto sink = platform::CreateHeadlessAudioOut({platform::SinkPace::kAtOnce, nullptr, {}});
        sink->SetObserver([this](const int16_t* s, size_t n) {
            std::lock_guard lk(mutex_);
            buffers_.emplace_back(s, s + n);
            cv_.notify_all();
        });
        sound = std::make_unique<SoundImp>(std::move(sink));
    }
    // The pitch in Hz of the one tone played, from the left channel's
    // swings through an eighth of the peak; -1 when nothing arrived.
    int32_t HeardHz() {
        {
            std::unique_lock lk(mutex_);
            if (!cv_.wait_for(lk, std::chrono::seconds(30), [&] { return buffers_.size() >= 2; })) return -1;
        }
        if (!sound->WaitForPlaybackWait(SoundImp::Waiting::kIdleTimer, 30000)) return -1;
        std::vector<int16_t> left;
        {
            std::lock_guard lk(mutex_);
            for (const auto& b : buffers_) {
                for (size_t i = 0; i < b.size(); i += 2) left.push_back(b[i]);
            }
        }
        int32_t peak = 0;
        for (int16_t s : left) peak = std::max<int32_t>(peak, std::abs(s));
        if (peak == 0) return -1;
        // Swings from one side to the other; the pitch from the first to
        // the last, as the codec softens the tone's onset.
        int32_t side = 0;
        std::vector<size_t> swings;
        for (size_t i = 0; i < left.size(); ++i) {
            const int32_t now = left[i] > peak / 8 ? 1 : left[i] < -peak / 8 ? -1 : side;
            if (now != side && side != 0) swings.push_back(i);
            side = now;
        }
        if (swings.size() < 2) return -1;
        const double seconds = static_cast<double>(swings.back() - swings.front()) / 16000.0;
        return static_cast<int32_t>(std::lround(static_cast<double>(swings.size() - 1) / (2.0 * seconds)));
    }

    std::unique_ptr<SoundImp> sound;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::vector<int16_t>> buffers_;
};

// Records what the pages tell the navigation engine.
class VoRecordingEngine final : public NaviEngine {
public:
    struct Call {
        int32_t language, units;
        bool roadNumbers;
        bool operator==(const Call&) const = default;
    };
    void SetLanguageAndUnits(int32_t language, int32_t units, bool roadNumbers) override {
        calls.push_back({language, units, roadNumbers});
    }
    std::vector<Call> calls;
};

std::ostream& operator<<(std::ostream& os, const VoRecordingEngine::Call& c) {
    return os << "{" << c.language << ", " << c.units << ", " << c.roadNumbers << "}";
}

// ---- The fixture --------------------------------------------------------------------

constexpr int32_t kVoMainTexts[] = {22, 60, 104, 118, 119, 161, 230};
constexpr int32_t kVoThirdTexts[] = {10, 15};

// "<prefix><id>": the English texts have prefix T, the French ones F.
std::u16string VoText(char prefix, int32_t id) {
    const std::string s = prefix + std::to_string(id);
    return std::u16string(s.begin(), s.end());
}

// A device root with save files, texts in English (en-gb) and French
// (fr-fr), the program's settings over a real store, an engine that
// records, and a screen whose image archive also has the "FLAG" and
// "MAPICON" sets.
class VoiceOnOffTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        previousEngine_ = pgNaviEngine;
        pgNaviEngine = &engine_;

        std::vector<cardbuilder::StringArcLanguage> languages(2);
        const int third = cardbuilder::ResidentSectionIndex("C");
        ASSERT_GE(third, 0);
        for (size_t l = 0; l < 2; ++l) {
            auto& lang = languages[l];
            const char prefix = l == 0 ? 'T' : 'F';
            lang.code = l == 0 ? "en" : "fr";
            lang.region = l == 0 ? "gb" : "fr";
            lang.resident[0].resize(300);
            lang.resident[static_cast<size_t>(third)].resize(50);
            for (int32_t id : kVoMainTexts) lang.resident[0][static_cast<size_t>(id)] = prefix + std::to_string(id);
            for (int32_t id : kVoThirdTexts) {
                lang.resident[static_cast<size_t>(third)][static_cast<size_t>(id)] = prefix + std::to_string(id);
            }
        }
        // The POI row's text keeps its first line only.
        languages[0].resident[0][230] = "T230\nsecond line";
        UseTexts(languages);
        Screen(800, 480);
    }
    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        StopPlayer();
        DropTexts();
        pgNaviEngine = previousEngine_;
        CloseSettings();
    }

    void LoadScreenImages() override {
        std::vector<ArchiveSet> sets = FixtureSets();
        ArchiveSet flags{"FLAG", {}};
        for (int32_t f = 0; f <= 12; ++f) flags.frames.push_back(SolidFrame(8, 6, FrameColour(f)));
        ArchiveSet mapIcons{"MAPICON", {}};
        mapIcons.frames.resize(62);
        mapIcons.frames[61] = SolidFrame(12, 12, 0xF800);
        sets.push_back(flags);
        sets.push_back(mapIcons);
        UseImageSets(sets);
    }

    // The program's voice player on an archive of these voices, on voice
    // `voice`, speaking into a fresh ear.
    void StartPlayer(const std::vector<VoCodes>& voices, int voice) {
        StopPlayer();
        root_.WriteFile("voice.arc", VoArchiveOf(voices));
        ear_ = std::make_unique<VoEar>();
        player_ = std::make_unique<VoicePlayer>();
        player_->AttachSoundOutput(ear_->sound.get());
        ASSERT_TRUE(player_->OpenArchive("\\voice.arc", voice));
        pgVoicePlayer = player_.get();
    }
    void StopPlayer() {
        pgVoicePlayer = nullptr;
        player_.reset();
        ear_.reset();
    }

    void TapRow(const ListPage* page, int32_t row) {
        const IconList* list = page->iconList;
        Tap(list->x() + 100, list->y() + list->headerHeight + list->topMargin + list->rowHeight * row +
                                 list->rowHeight / 2);
    }
    // The back key on the page's list.
    void BackKey(ListPage* page) {
        page->iconList->SetFocus();
        Key(kKeyBack, true);
        Key(kKeyBack, false);
    }

    static std::u16string RowText(const ListPage* page, int32_t row) {
        return page->iconList->GetItem(row)->textString();
    }
    static std::u16string U16(const std::string& s) {
        std::u16string out;
        // The few accented letters of the tables are Latin-1.
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == 0xC3 && i + 1 < s.size()) {
                out += static_cast<char16_t>(0xC0 + (static_cast<unsigned char>(s[++i]) & 0x3F));
            } else {
                out += static_cast<char16_t>(c);
            }
        }
        return out;
    }

    VoRecordingEngine engine_;
    NaviEngine* previousEngine_ = nullptr;
    std::unique_ptr<VoEar> ear_;
    std::unique_ptr<VoicePlayer> player_;
};

const std::vector<VoCodes> kVoEnFr = {{"en", "gb", 7}, {"fr", "fr", 1}};

// ---- Voice page: rows --------------------------------------------------------------------

// Which voices are listed in which order, their labels and flags, and the
// row marked and selected at opening, for archives of several sizes.
TEST_F(VoiceOnOffTest, VoiceRowsListTheArchivesVoicesWithLabelsAndFlags) {
    std::vector<VoCodes> seven(kVoFifteen.begin(), kVoFifteen.begin() + 7);
    seven[1] = {"fr", "fr", 1};  // a French voice in the second slot
    std::vector<VoCodes> sixteen = kVoFifteen;
    sixteen.push_back({"pl", "pl", 1});
    const struct {
        const char* name;
        std::vector<VoCodes> voices;
        uint8_t stored;
        std::vector<int32_t> rows;       // voice per row
        std::vector<int32_t> flags;      // flag frame per row
        std::vector<std::string> texts;  // label per row (empty: not checked)
        int32_t storedRow;
    } cases[] = {
        {"two voices", kVoEnFr, 1, {0, 1}, {0, 1}, {"English", "Français"}, 1},
        {"seven voices: no row for 13 or 14",
         seven,
         0,
         {0, 1, 2, 3, 4, 5, 6},
         {0, 1, 1, 2, 3, 4, 5},
         {"English", "Français", "Français", "Deutsch", "Nederlands", "Svenska", "Suomi"},
         0},
        {"the fifteen voices",
         kVoFifteen,
         13,
         {0, 1, 2, 3, 4, 13, 14, 5, 6, 7, 8, 9, 10, 11, 12},
         {0, 0, 1, 2, 3, 3, 12, 4, 5, 6, 7, 8, 9, 10, 11},
         {"Orwy (English)", "Tobb (English)", "Solvienne (Français)", "Ulke (Deutsch)", "Ferke (Nederlands)",
          "Elvje (Nederlands)", "Quila (Vlaams)", "Sovilla (Svenska)", "Tiira (Suomi)", "Selvine (Dansk)",
          "Vería (Español)", "Benedilla (Italiano)", "Sovilla (Norsk)", "Rovenadra (Português)",
          "Wanisa (Polski)"},
         5},
        {"a sixteenth voice follows the fifteen",
         sixteen,
         15,
         {0, 1, 2, 3, 4, 13, 14, 5, 6, 7, 8, 9, 10, 11, 12, 15},
         {0, 0, 1, 2, 3, 3, 12, 4, 5, 6, 7, 8, 9, 10, 11, 11},
         {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "Polski"},
         15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlayer(c.voices, c.stored);
        settings_->SetVoice(c.stored);
        auto* page = Open<VoicePage>();
        EXPECT_EQ(page->titleLabel->text(), VoText('T', 10));
        EXPECT_EQ(page->secondButton->text(), VoText('T', 104));
        EXPECT_EQ(page->mainButton->text(), VoText('T', 60));
        EXPECT_EQ(page->rowVoices(), c.rows);
        ASSERT_EQ(page->iconList->GetCount(), static_cast<int32_t>(c.rows.size()));
        EXPECT_EQ(page->storedRow(), c.storedRow);
        EXPECT_EQ(page->iconList->selected, c.storedRow);
        EXPECT_EQ(page->iconList->iconGap, 14);
        for (int32_t r = 0; r < page->iconList->GetCount(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(page->RowFlagFrame(r), c.flags[static_cast<size_t>(r)]);
            if (!c.texts[static_cast<size_t>(r)].empty()) {
                EXPECT_EQ(RowText(page, r), U16(c.texts[static_cast<size_t>(r)]));
            }
            EXPECT_EQ(page->RowMarked(r), r == c.storedRow ? 1 : 0);
        }
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// Tapping the marked row changes nothing; another row takes the mark and
// chooses its voice.
TEST_F(VoiceOnOffTest, VoiceChoosingRowsMovesTheOnlyMark) {
    StartPlayer(kVoFifteen, 0);
    settings_->SetVoice(0);
    auto* page = Open<VoicePage>();
    const struct {
        int32_t row;
        int32_t voice;
    } taps[] = {{0, 0}, {5, 13}, {5, 13}, {4, 4}, {7, 5}, {7, 5}, {0, 0}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.row);
        // Six rows show: the later ones are chosen as the list reports them.
        if (t.row < page->iconList->rowsPerPage) {
            TapRow(page, t.row);
        } else {
            page->ChooseRow(t.row);
        }
        EXPECT_EQ(page->selectedVoice(), t.voice);
        for (int32_t r = 0; r < page->iconList->GetCount(); ++r) EXPECT_EQ(page->RowMarked(r), r == t.row ? 1 : 0) << r;
    }
    EXPECT_EQ(Byte(Settings::kVoice), 0);
    EXPECT_EQ(Saves(), 0u);
}

// ---- Voice page: the sample ----------------------------------------------------------

// What the test button plays, heard at the sound output: the sample key
// of the voice chosen, in that voice; the player stays on it while the
// page is open and goes back to the stored voice when the page is closed.
TEST_F(VoiceOnOffTest, VoiceTestPlaysTheChosenVoicesSample) {
    const struct {
        const char* name;
        std::vector<VoCodes> voices;
        uint8_t stored;
        int32_t tapRow;  // -1 none
        int32_t voice, key;
    } cases[] = {
        {"the stored voice", kVoEnFr, 0, -1, 0, 0},
        {"the other voice", kVoEnFr, 0, 1, 1, 0},
        {"the stored voice 4 says destination", kVoFifteen, 4, -1, 4, 1},
        {"voice 13 on row 5 says destination", kVoFifteen, 0, 5, 13, 1},
        {"voice 5 on row 7", kVoFifteen, 0, 7, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlayer(c.voices, c.stored);
        settings_->SetVoice(c.stored);
        auto* page = Open<VoicePage>();
        if (c.tapRow >= page->iconList->rowsPerPage) {
            page->ChooseRow(c.tapRow);
        } else if (c.tapRow >= 0) {
            TapRow(page, c.tapRow);
        }
        TapCentre(page->secondButton);
        EXPECT_EQ(player_->voiceIndex(), c.voice);
        const int32_t heard = ear_->HeardHz();
        EXPECT_NEAR(heard, VoToneHz(c.voice, c.key), 20);
        TapCentre(page->closeButton());
        Pump();
        EXPECT_EQ(GetPageCount(), 1);
        EXPECT_EQ(player_->voiceIndex(), c.stored);
        EXPECT_EQ(Byte(Settings::kVoice), c.stored);
        EXPECT_EQ(Saves(), 0u);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// Without an archive no thread takes the request, so its type stays to be
// read: the sample is a type-5 sequence.
TEST_F(VoiceOnOffTest, VoiceTestQueuesATypeFiveSequence) {
    VoicePlayer idle;
    pgVoicePlayer = &idle;
    auto* page = Open<VoicePage>();
    EXPECT_EQ(page->iconList->GetCount(), 0);
    page->Test();
    EXPECT_EQ(idle.GetPlayingId(), 5);
    const char* guidance[] = {"go_straight"};
    EXPECT_EQ(idle.PlayPrompts(4, 1, guidance), 1);  // a sample gives way only to a sample
    while (GetPageCount() > 0) PopPage();
    Pump();
    pgVoicePlayer = nullptr;
}

// ---- Voice page: apply and close -----------------------------------------------------

TEST_F(VoiceOnOffTest, VoiceApplySwitchesVoiceLanguageAndEngineOnlyOnAChange) {
    enum End { kApply, kClose, kBack };
    const struct {
        const char* name;
        uint8_t unit;  // byte 23 before
        std::vector<int32_t> rows;
        bool test;
        End end;
        uint8_t voice, language, unitAfter;
        uint32_t saves;
        std::vector<VoRecordingEngine::Call> calls;
        int32_t pagesAfter;
    } cases[] = {
        {"French voice", 0, {1}, false, kApply, 1, 1, 0, 1, {{1, 0, true}}, 0},
        {"French voice after a test", 0, {1}, true, kApply, 1, 1, 0, 1, {{1, 0, true}}, 0},
        {"the unit fitted to the voice reaches the engine", 1, {1}, false, kApply, 1, 1, 0, 1, {{1, 0, true}}, 0},
        {"nothing chosen", 1, {}, true, kApply, 0, 0, 1, 0, {}, 0},
        {"chosen and chosen back", 0, {1, 0}, true, kApply, 0, 0, 0, 0, {}, 0},
        {"close after a test", 0, {1}, true, kClose, 0, 0, 0, 0, {}, 1},
        {"back key after a test", 0, {1}, true, kBack, 0, 0, 0, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlayer(kVoEnFr, 0);
        settings_->SetVoice(0);
        settings_->SetLanguage(0);
        settings_->SetDistanceUnit(c.unit);
        SetUiLanguage(0);
        engine_.calls.clear();
        const uint32_t savesBefore = Saves();

        auto* page = Open<VoicePage>();
        for (int32_t row : c.rows) TapRow(page, row);
        if (c.test) {
            TapCentre(page->secondButton);
            EXPECT_GT(ear_->HeardHz(), 0);
        }
        EXPECT_EQ(Byte(Settings::kVoice), 0);  // nothing before apply
        switch (c.end) {
            case kApply: TapCentre(page->mainButton); break;
            case kClose: TapCentre(page->closeButton()); break;
            case kBack: BackKey(page); break;
        }
        Pump();
        EXPECT_EQ(GetPageCount(), c.pagesAfter);
        EXPECT_EQ(Byte(Settings::kVoice), c.voice);
        EXPECT_EQ(Byte(Settings::kLanguage), c.language);
        EXPECT_EQ(Byte(Settings::kDistanceUnit), c.unitAfter);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_EQ(engine_.calls, c.calls);
        EXPECT_EQ(player_->voiceIndex(), c.voice);
        EXPECT_EQ(GetUiLanguage(), c.language);
        EXPECT_EQ(std::string(GetText(60)), std::string(c.language == 1 ? "F60" : "T60"));
        EXPECT_FALSE(busyOn_);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// ---- On/off pages ----------------------------------------------------------------------

enum class VoOnOff { kAutoZoom, kKeyboard };

// The stored byte, the row tapped (-1 none) and the end: the byte after,
// the saves, and every page closed by apply, none by close.
TEST_F(VoiceOnOffTest, OnOffPagesStoreTheirByteOnlyWhenChanged) {
    const struct {
        VoOnOff page;
        size_t byte;
        int32_t caption;
        uint16_t focused;
    } pages[] = {
        {VoOnOff::kAutoZoom, Settings::kAutoZoom, 22, kBlack565},
        {VoOnOff::kKeyboard, Settings::kKeyboard, 161, kWhite565},
    };
    const struct {
        uint8_t stored;
        int32_t tap;
        bool apply;
        uint8_t after;
        uint32_t saves;
    } cases[] = {
        {0, -1, true, 0, 0}, {0, 0, true, 0, 0}, {1, 1, true, 1, 0}, {0, 1, true, 1, 1},
        {1, 0, true, 0, 1},  {0, 1, false, 0, 0}, {1, 0, false, 1, 0},
    };
    for (const auto& p : pages) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "byte " << p.byte << " stored " << int(c.stored) << " tap " << c.tap
                                            << " apply " << c.apply);
            if (p.page == VoOnOff::kAutoZoom) {
                settings_->SetAutoZoom(static_cast<uint8_t>(1 - c.stored));
            } else {
                settings_->SetKeyboardLayout(static_cast<uint8_t>(1 - c.stored));
            }
            ASSERT_EQ(Byte(p.byte), c.stored);
            const uint32_t savesBefore = Saves();
            OnOffPage* page = p.page == VoOnOff::kAutoZoom ? static_cast<OnOffPage*>(Open<AutoZoomPage>())
                                                           : static_cast<OnOffPage*>(Open<KeyboardLayoutPage>());
            EXPECT_EQ(page->buttons[0]->text(), VoText('T', p.caption));
            EXPECT_EQ(page->rows().captions[0]->captionColours[ImageButton::kFocused], p.focused);
            EXPECT_EQ(page->on(), 1 - c.stored);
            EXPECT_EQ(page->rows().radios[0]->selected, c.stored == 0);
            if (c.tap >= 0) TapCentre(page->rows().captions[c.tap]);
            EXPECT_EQ(page->rows().radios[0]->selected, c.tap >= 0 ? c.tap == 0 : c.stored == 0);
            EXPECT_EQ(page->rows().radios[1]->selected, c.tap >= 0 ? c.tap == 1 : c.stored == 1);
            TapCentre(c.apply ? page->mainButton : page->closeButton());
            Pump();
            EXPECT_EQ(GetPageCount(), c.apply ? 0 : 1);
            EXPECT_EQ(Byte(p.byte), c.after);
            EXPECT_EQ(Saves() - savesBefore, c.saves);
            while (GetPageCount() > 0) PopPage();
            Pump();
        }
    }
}

// ---- POI symbol switch -----------------------------------------------------------------

// Byte 76 at opening, taps on the row, and OK or close: the mark shown,
// byte 76 and the saves after. OK closes this page alone.
TEST_F(VoiceOnOffTest, PoiOptionStoresByte76OnlyWhenChanged) {
    const struct {
        uint8_t stored;
        int32_t taps;
        bool ok;
        uint8_t after;
        uint32_t saves;
    } cases[] = {
        {0, 0, true, 0, 0}, {0, 1, true, 1, 1}, {0, 2, true, 0, 0}, {1, 1, true, 0, 1},
        {1, 2, true, 1, 0}, {0, 1, false, 0, 0}, {1, 0, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " taps " << c.taps << " ok " << c.ok);
        settings_->SetMapLayerOption(static_cast<uint8_t>(1 - c.stored));
        ASSERT_EQ(Byte(Settings::kMapLayerOption), c.stored);
        const uint32_t savesBefore = Saves();
        auto* page = Open<PoiDisplayOptionPage>();
        ASSERT_EQ(page->iconList->GetCount(), 1);
        EXPECT_EQ(page->titleLabel->text(), VoText('T', 15));
        EXPECT_EQ(page->mainButton->text(), VoText('T', 60));
        EXPECT_EQ(RowText(page, 0), VoText('T', 230));
        const auto* row = dynamic_cast<const ColourListItem*>(page->iconList->GetItem(0));
        ASSERT_NE(row, nullptr);
        EXPECT_GE(row->further[0], 0);
        EXPECT_EQ(row->further[1], 61);
        EXPECT_EQ(page->marked(), c.stored == 0 ? 1 : 0);
        for (int32_t i = 0; i < c.taps; ++i) TapRow(page, 0);
        EXPECT_EQ(page->marked(), (c.stored == 0) != (c.taps % 2 == 1) ? 1 : 0);
        EXPECT_EQ(Byte(Settings::kMapLayerOption), c.stored);  // nothing before OK
        TapCentre(c.ok ? page->mainButton : page->closeButton());
        Pump();
        EXPECT_EQ(GetPageCount(), 1);
        EXPECT_EQ(Byte(Settings::kMapLayerOption), c.after);
        EXPECT_EQ(Saves() - savesBefore, c.saves);
        EXPECT_FALSE(busyOn_);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

}  // namespace
}  // namespace nav::test
