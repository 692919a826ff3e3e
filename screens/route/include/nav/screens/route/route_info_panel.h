// The facts of a route or a leg, as a one-line bar across the top of a page
// (mode 1: a destination name and a clock value) or as a tall black panel
// (mode 2: a name, a distance and a time under captions). All texts are
// UTF-8, cut to their limits on character boundaries; the setters do not
// repaint.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"

namespace nav {

class RouteInfoPanel final : public Widget {
public:
    static constexpr int32_t kBar = 1;
    static constexpr int32_t kPanel = 2;
    static constexpr size_t kNameLimit = 127;
    static constexpr size_t kShortLimit = 9;
    static constexpr size_t kCaptionLimit = 15;

    // imageSet: the set whose frames 61 to 65 draw the bar ("MENU").
    RouteInfoPanel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
                   int32_t mode);
    ~RouteInfoPanel() override;

    void SetName(const char* text, int32_t length, const TextParts* parts);
    void SetValueText(const char* text, int32_t length);
    void SetNameCaption(const char* text, int32_t length);
    void SetDistanceText(const char* text, int32_t length);
    void SetDistanceUnitText(const char* text, int32_t length);
    void SetValueSuffix(const char* text, int32_t length);
    void SetDistanceCaption(const char* text, int32_t length);
    void SetValueCaption(const char* line1, int32_t length1, const char* line2, int32_t length2);
    // The standard captions: texts 72, 73, 74 and 75 (75 and 74 under UI
    // language 7).
    void SetStandardCaptions();

    int32_t mode() const { return mode_; }
    std::string_view name() const { return {name_.data(), nameLength_}; }
    std::string_view valueText() const { return {value_.data(), valueLength_}; }
    std::string_view valueSuffix() const { return {caption1_.data(), caption1Length_}; }
    std::string_view valueCaption2() const { return {caption2_.data(), caption2Length_}; }
    std::string_view nameCaption() const { return {nameCaption_.data(), nameCaptionLength_}; }
    std::string_view distanceCaption() const { return {distanceCaption_.data(), distanceCaptionLength_}; }
    std::string_view distanceText() const { return {distance_.data(), distanceLength_}; }
    std::string_view distanceUnit() const { return {unit_.data(), unitLength_}; }
    int32_t mainStart() const { return mainStart_; }
    int32_t mainLength() const { return mainLength_; }

    // How a name was last laid out by the fitting rule (tests, and the
    // page dump): the cell width used, and the two lines (line2 empty for
    // one line).
    struct FitResult {
        int32_t cellWidth = 0;
        std::string line1;
        std::string line2;
    };
    const FitResult& lastFit() const { return lastFit_; }
    // The cell width of the bar's value suffix at the last paint (0 when
    // there was none), and of the panel's two value caption lines after
    // their shared narrowing.
    int32_t lastSuffixCell() const { return lastSuffixCell_; }
    int32_t lastCaptionCell() const { return lastCaptionCell_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    int32_t TextWidth(const char* text, size_t length, int32_t font);
    void DrawName(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight, int32_t font);
    void DrawNameFitted(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight, uint16_t colour, int32_t font);
    void DrawNameParts(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight);
    // Narrows the font's cell until the wider of the texts fits the box;
    // answers the cell width reached (the caller restores the font).
    int32_t NarrowToFit(int32_t font, int32_t boxWidth, const char* a, size_t aLength, const char* b,
                        size_t bLength);
    void DrawBar();
    void DrawPanel();

    int32_t imageSet_;
    int32_t mode_;
    std::array<int32_t, 9> fonts_{};
    std::array<char, 128> name_{};
    size_t nameLength_ = 0;
    std::array<char, 12> value_{};
    size_t valueLength_ = 0;
    std::array<char, 12> nameCaption_{};
    size_t nameCaptionLength_ = 0;
    std::array<char, 16> distanceCaption_{};
    size_t distanceCaptionLength_ = 0;
    std::array<char, 12> distance_{};
    size_t distanceLength_ = 0;
    std::array<char, 12> unit_{};
    size_t unitLength_ = 0;
    std::array<char, 16> caption1_{};
    size_t caption1Length_ = 0;
    std::array<char, 16> caption2_{};
    size_t caption2Length_ = 0;
    int32_t mainStart_ = 0;
    int32_t mainLength_ = 0;
    TextParts parts_{};
    FitResult lastFit_;
    int32_t lastSuffixCell_ = 0;
    int32_t lastCaptionCell_ = 0;
};

}  // namespace nav
