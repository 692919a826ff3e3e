/*
 * Appends the map screen's speed, road, lane and junction state to a text line as key=value
 * fields.
 */
#include "nav/screens/map/widget_state.h"

#include <string_view>
#include <vector>

#include "nav/screens/map/navi_screen.h"
#include "nav/text/text.h"

namespace nav {

void AppendWidgetStateFields(const NaviScreen& s, std::string& line) {
    line += " limit=" + std::to_string(s.speedLimit);
    line += " speeding=" + std::to_string(s.speeding);
    // Three bytes hold any single UTF-16 unit, and a surrogate pair needs four for its two. The
    // extra byte keeps the buffer non-empty when there is no road text.
    std::vector<char> utf8(static_cast<size_t>(s.roadTextLength) * 3 + 1);
    const size_t n = Utf16ToUtf8(std::u16string_view(s.roadText.data(), s.roadTextLength), utf8);
    line += " road=\"";
    for (size_t i = 0; i < n && utf8[i] != 0; ++i) {
        if (utf8[i] == '"' || utf8[i] == '\\') line += '\\';
        line += utf8[i];
    }
    line += "\" lanes=" + std::to_string(s.laneMode);
    line += " jv=" + std::to_string(s.junctionState);
    line += " picture=";
    const auto& name = s.junctionSign.picture;
    size_t length = 0;
    while (length < name.size() && name[length] != 0) ++length;
    // The array may be full without a terminator, so the scan above is bounded by its size.
    const std::string_view picture(name.data(), length);
    if (s.junctionSign.valid != 0 && !picture.empty()) line += picture;
    else line += '-';
}

}  // namespace nav
