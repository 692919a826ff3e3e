// Records every label the frame places, its text narrowed to ASCII ('?'
// for any other character), for the label and sign tests.
#pragma once

#include <string>
#include <vector>

#include "nav/render/map_frame.h"

namespace nav::test {

struct PlacedItem {
    PlacedLabelKind kind;
    int32_t labelClass;
    LabelRect rect;
    std::string text;
};

class RecordingLabelSink final : public PlacedLabelSink {
public:
    void OnPlaced(PlacedLabelKind kind, int32_t c, const LabelRect& r, int32_t, const char16_t* t,
                  int32_t n) override {
        std::string s;
        for (int32_t i = 0; i < n; ++i) s += t[i] < 0x80 ? static_cast<char>(t[i]) : '?';
        items.push_back({kind, c, r, std::move(s)});
    }
    std::vector<PlacedItem> items;
};

}  // namespace nav::test
