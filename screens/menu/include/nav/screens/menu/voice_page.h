// The guidance voice (settings byte 19): one check-list row per voice of
// the voice archive with its flag ("FLAG" set), a test button that plays a
// sample in the marked voice and the apply button. Applying a new voice
// also switches the text language (byte 17) to the voice's language and
// tells the navigation engine.
//
// Row order: voices 0..4, then 13 and 14 (the second Dutch voice and the
// Flemish one sit beside the first), then 5..12; voices the archive lacks
// are left out and any beyond 14 follow in their own order. An archive of
// the 15 voices the persona tables describe labels its rows "persona
// (language)"; any other archive names each voice's language from its own
// language code, so that a French voice in slot 1 is not called English.
//
// The sample is heard in the marked voice: the voice player stays on it
// while the page is open, and leaving the page without applying a new
// voice puts back the voice that was current when the page opened.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/ui/list_page.h"

namespace nav {

class VoicePlayer;

class VoicePage final : public ListPage {
public:
    // Voices 0..14 of the persona and language tables.
    static constexpr int32_t kNamedVoiceCount = 15;

    explicit VoicePage(Widget* parent);
    ~VoicePage() override;

    // Refills the rows from the program's voice player (pgVoicePlayer).
    void FillList();
    // The list's "item_selected": marks the row and chooses its voice.
    void ChooseRow(int32_t row);
    // The test button: the sample prompt (type 5) in the chosen voice.
    void Test();
    // The apply button.
    void Apply();

    // The voice index shown on each row, in row order.
    const std::vector<int32_t>& rowVoices() const { return rowVoices_; }
    int32_t selectedVoice() const { return selectedVoice_; }
    // The row of the voice stored in byte 19 (0 when it is not listed).
    int32_t storedRow() const { return storedRow_; }
    // 1 when row r is marked.
    int32_t RowMarked(int32_t row) const;
    // The "FLAG" frame of row r (-1: no flag).
    int32_t RowFlagFrame(int32_t row) const;

    // The rows over an archive of `voiceCount` voices.
    static std::vector<int32_t> RowOrder(int32_t voiceCount);

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static void OnRowEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnTestEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnApplyEvent(void* page, const char* name, void* payload, intptr_t extra);

    int32_t selectedVoice_ = 0;
    int32_t storedRow_ = 0;
    int32_t flagSet_ = -1;
    std::vector<int32_t> rowVoices_;
    // The player's voice when the page opened, put back unless apply made
    // another one permanent.
    int32_t voiceOnOpen_ = -1;
    bool keepVoice_ = false;
};

}  // namespace nav
