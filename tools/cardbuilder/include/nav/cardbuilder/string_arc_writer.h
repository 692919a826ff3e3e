// Writes string.arc, the text archive of the user interface, from plain
// text sources (one per language, kept in tools/cardbuilder/texts).
//
// Source format, one item per line ('#' starts a comment line):
//   language en          two-letter language code
//   region gb            two-letter region code
//   separator .          decimal separator (at most four bytes)
//   [A]                  section: A B C D E F clamped message coded
//                        demand0 .. demand7
//   12 Some text         string number and text; numbers not given are
//                        empty strings. Escapes: \n \r \t \\ and \s for a
//                        leading or trailing space.
//   0x0102 Some text     in [coded]: the 16-bit code; kept in file order.
//
// Archive layout: see nav/text/text_table.h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

struct StringArcLanguage {
    std::string code;
    std::string region;
    std::string separator = ".";
    // A, B, C, D, E, clamped, message, F (the resident sections).
    std::array<std::vector<std::string>, 8> resident;
    std::vector<std::pair<uint16_t, std::string>> coded;
    std::array<std::vector<std::string>, 8> demand;
};

// Index into StringArcLanguage::resident by section name; -1 for none.
int ResidentSectionIndex(std::string_view name);

// Parses one language source. False with a message naming the line.
bool ParseTextSource(std::string_view text, StringArcLanguage* out, std::string* error);
bool ReadTextSource(const std::filesystem::path& file, StringArcLanguage* out, std::string* error);

// The archive bytes for the languages in order (at most 113).
std::vector<uint8_t> BuildStringArc(const std::vector<StringArcLanguage>& languages);

// Reads the sources and writes the archive; complete, when given, may add
// to each language what its source leaves out. False with a message.
bool WriteStringArc(const std::filesystem::path& out, const std::vector<std::filesystem::path>& sources,
                    std::string* error, const std::function<void(StringArcLanguage*)>& complete = {});

}  // namespace nav::cardbuilder
