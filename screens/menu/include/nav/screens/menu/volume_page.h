// The volume page: the output volume, main record byte 16 (0..100), in
// steps of 5, the profile's default (gDefaultVolume) and a sample prompt.
//
// Every change is heard at once (SetVolumeLevel, and the music player's
// volume while the program has one). Apply stores a changed volume, saves
// once and closes every page. Left any other way, the page puts the stored
// volume back on the output and on the music player; the player writes
// byte 16 itself, so it is set back to the stored value, which it then
// saves as it saves every volume it is given.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class LevelBar;

// Where the test button's sample prompt goes. The default plays it on the
// program's voice player (pgVoicePlayer), and answers 1 (refused) while
// there is none.
class VolumeSampleVoice {
public:
    virtual ~VolumeSampleVoice() = default;
    // 0 queued, 1 refused (a stronger sequence is playing).
    virtual int PlayPrompts(int type, int count, const char* const* keys);
};

class VolumePage final : public Page {
public:
    // The settings pages play their samples with this sequence type.
    static constexpr int kSampleType = 5;
    static constexpr int32_t kStep = 5;

    explicit VolumePage(Widget* parent);
    ~VolumePage() override;

    // Null puts the default back; not owned.
    static void SetSampleVoiceForTest(VolumeSampleVoice* voice);
    // The sample's prompt key for a voice (byte 19).
    static const char* SampleKey(int32_t voice);

    // ---- Handlers (the "clicked" events) ---------------------------------
    // direction -1 minus, +1 plus.
    void StepVolume(int32_t direction);
    void SetDefaultVolume();
    // 0 when the sample was queued, 1 when refused.
    int PlaySample();
    void Apply();

    int32_t volume() const { return volume_; }
    LevelBar* levelBar() const { return levelBar_; }
    ImageButton* minusButton() const { return minus_; }
    ImageButton* plusButton() const { return plus_; }
    ImageButton* defaultButton() const { return default_; }
    ImageButton* testButton() const { return test_; }
    ImageButton* applyButton() const { return apply_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Preview();

    static void StepClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void DefaultClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void TestClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);

    LevelBar* levelBar_ = nullptr;
    ImageButton* minus_ = nullptr;
    ImageButton* plus_ = nullptr;
    ImageButton* default_ = nullptr;
    ImageButton* test_ = nullptr;
    ImageButton* apply_ = nullptr;
    int32_t volume_ = 0;
    // Byte 16 when the page was built: what leaving without apply restores.
    int32_t stored_ = 0;
    bool playerPreviewed_ = false;
    bool applied_ = false;
    int32_t font_ = -1;
};

}  // namespace nav
