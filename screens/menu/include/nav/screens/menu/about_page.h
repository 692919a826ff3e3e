// The about page: the device name, the program version with its edition,
// the map's region and product codes and the speed-camera data version,
// one row each (caption button, value line). Two hidden service actions
// hang on it, each started by tapping five rows in a fixed order: the
// captions 0, 1, 2, 1, 2 ask whether to reset the GPS receiver and the
// user data, the values 2, 1, 0, 1, 0 ask whether to run the data-file
// check.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nav/platform/registry.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MessageBoxPage;
class TextLabel;

// The question asked before the GPS and user-data reset (message texts).
inline constexpr int32_t kAboutResetQuestionText = 31;
// The question asked before the data-file check.
inline constexpr int32_t kAboutFileCheckQuestionText = 28;

// "2.0.2.25" with the platform's and the edition's suffixes (gPlatformCode
// and the feature bytes of gAppRecord).
std::string AboutVersionText();

// The host registry's version text of platform 5: "<nation>_<ver>-<hi>.<lo>"
// from HKEY_LOCAL_MACHINE\version; a missing value (or one too long for
// its buffer) gives a space, a missing BootVer 0.0.
std::string AboutRegistryVersionText();

// The speed-camera row's value: the version of the program's warner's
// data, or the text that says why there is none.
std::string AboutCameraDataText();

// Where the rows go on a screen of this size and platform.
struct AboutLayout {
    int32_t top = 0;        // d: the offset of the first row
    int32_t rowStep = 0;
    int32_t captionX = 0;
    int32_t valueX = 0;
    int32_t valueHeight = 0;
    int32_t captionFont = 0;  // cell size of the caption font
    int32_t valueFont = 0;
    int32_t RowTop(int32_t row) const { return top + 11 + row * rowStep; }
};
AboutLayout AboutLayoutFor(int32_t screenWidth, int32_t screenHeight, int32_t platformCode);

// The separators OnPaint draws: their rows, the dash length.
struct AboutSeparators {
    std::array<int32_t, 5> y{};
    int32_t count = 0;
    int32_t dashLength = 0;
};
AboutSeparators AboutSeparatorsFor(int32_t screenWidth, int32_t screenHeight, int32_t platformCode);

class AboutPage : public Page {
public:
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kSequenceLength = 5;

    explicit AboutPage(Widget* parent);
    ~AboutPage() override;

    // 1 when read into out (UTF-8); 0, with the default text in out, when
    // the value is missing or its UTF-16 form with the terminator does not
    // fit bufferBytes (the device's query buffer).
    static int ReadRegVersion(platform::RegRoot root, std::string_view subkey, std::string_view name,
                              const char* defaultText, std::string* out, size_t bufferBytes);
    static uint32_t ReadBootVersion(platform::RegRoot root, std::string_view subkey,
                                    std::string_view name, uint32_t defaultValue);

    // A tap on row k's caption / value: counts toward the sequence and, at
    // the fifth matching tap, asks the question of its action.
    void ResetGps(int32_t row);
    void StartFileCheck(int32_t row);

    int32_t resetCount() const { return resetCount_; }
    int32_t checkCount() const { return checkCount_; }
    // The rows as built (row 4 only on platforms 9, 11 and 12).
    ImageButton* caption(int32_t row) const { return row >= 0 && row < 5 ? captions_[row] : nullptr; }
    TextLabel* value(int32_t row) const { return row >= 0 && row < 5 ? values_[row] : nullptr; }
    const std::string& valueText(int32_t row) const { return valueTexts_[row >= 0 && row < 5 ? row : 0]; }
    // The open question, null when none.
    MessageBoxPage* question() const { return question_; }
    // How often the reset has run on this page.
    int32_t resetsRun() const { return resetsRun_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    void BuildLayout();
    void AskQuestion(int32_t textId, MessageHookFn answer);
    void RunReset();
    static void OnCaptionClicked(void* page, const char* name, void* payload, intptr_t row);
    static int32_t OnValuePenDown(void* page, const WndMsg& msg, intptr_t row);
    static int32_t OnResetAnswer(void* page, const WndMsg& msg, intptr_t box);
    static int32_t OnFileCheckAnswer(void* page, const WndMsg& msg, intptr_t box);

    int32_t resetCount_ = 0;
    std::array<int32_t, kSequenceLength> resetSequence_{};
    int32_t checkCount_ = 0;
    std::array<int32_t, kSequenceLength> checkSequence_{};

    std::array<ImageButton*, 5> captions_{};
    std::array<TextLabel*, 5> values_{};
    std::array<std::string, 5> valueTexts_{};
    MessageBoxPage* question_ = nullptr;
    int32_t resetsRun_ = 0;
};

}  // namespace nav
