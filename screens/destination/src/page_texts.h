// Small helpers the destination pages share: their texts by number, the
// busy icon, and texts quoted for the trace lines the pages print.
#pragma once

#include <cstdint>
#include <string>

#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget.h"

namespace nav {

// A main text; empty when the table has none.
inline const char* DestText(int32_t id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

// A main text in wide characters; empty when the table has none.
inline std::u16string DestTextW(int32_t id) { return Utf8ToUtf16String(DestText(id)); }

// A second-table text in wide characters; empty when the table has none.
inline std::u16string DestTextB(int32_t id) {
    const char* t = GetTextB(id);
    return t != nullptr ? Utf8ToUtf16String(t) : std::u16string();
}

inline void DestBusy(bool on) {
    if (on) Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(on, -1, -1);
}

// Quotes and backslashes escaped, so that a name stays one field of a
// trace line.
inline std::string DestQuoted(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A wide text as one quoted field of a trace line.
inline std::string DestQuotedW(const std::u16string& text) {
    return "\"" + DestQuoted(Utf16ToUtf8String(text)) + "\"";
}

}  // namespace nav
