/*
 * Turns text sources, one per language, into a single binary string archive. WriteStringArc drives
 * the path: each source is read and parsed into a StringArcLanguage, optionally adjusted by a
 * callback, and then BuildStringArc lays all languages out in memory before the output is opened.
 * A section travels as one integer id, which the parser uses to choose where a string is stored
 * and the builder uses to choose what to emit next. Parsing stops at the first error, and messages
 * gain the line number and then the file path on the way up.
 */
#include "nav/cardbuilder/string_arc_writer.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

constexpr size_t kHeaderSize = 4096;
constexpr size_t kEntrySize = 36;
constexpr size_t kBlockHeadSize = 256;
// (4096 - 16) / 36 gives 113, so the last entry ends at byte 4084, inside the header, and the
// count fits the single byte that holds it.
constexpr size_t kMaxLanguages = (kHeaderSize - 16) / kEntrySize;
// Resident indexes: A B C D E clamped message F.
constexpr int kA = 0, kB = 1, kC = 2, kD = 3, kE = 4, kClamped = 5, kMessage = 6, kF = 7;
// Coded and demand ids start far above the resident indexes 0 to 7, so one int can tell the three
// kinds of section apart.
constexpr int kCodedSection = 100;
constexpr int kDemandBase = 200;
// The file order of the 17 sections.
constexpr int kFileOrder[17] = {kA,      kB,  kC,        kD,           kE,
                                kDemandBase + 0, kClamped, kCodedSection, kMessage,
                                kDemandBase + 1, kDemandBase + 2, kDemandBase + 3, kF,
                                kDemandBase + 4, kDemandBase + 5, kDemandBase + 6, kDemandBase + 7};
// Maximum string number a source may give: keeps a typo from making a
// huge section.
constexpr long kMaxNumber = 100000;

// The length goes in front and no terminator follows, so an empty string still takes up its length
// field and keeps its place in the sequence.
void AppendString(std::vector<uint8_t>& out, const std::string& s) {
    Append32(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

bool FailAtLine(std::string* error, int line, const std::string& text) {
    if (error) *error = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + text;
    return false;
}

// Stripping '\r' as well lets sources with CRLF line ends parse like those with LF. The result is
// a view into the caller's buffer.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Fails on an unknown escape or a lone backslash at the end, leaving a partial result in out.
// Since values are trimmed before they get here, \s is how a source keeps a leading or trailing
// space: "\sof" becomes " of".
bool Unescape(std::string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
            continue;
        }
        if (++i == in.size()) return false;
        switch (in[i]) {
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 's': out->push_back(' '); break;
            case '\\': out->push_back('\\'); break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

int ResidentSectionIndex(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}, {"E", kE},
        {"clamped", kClamped}, {"message", kMessage}, {"F", kF}};
    for (const auto& [n, i] : kNames) {
        if (n == name) return i;
    }
    return -1;
}

// A small state machine: section stays -1 while the language settings are read, and the first
// bracketed name ends that phase for good. Settings must therefore come before every section.
bool ParseTextSource(std::string_view text, StringArcLanguage* out, std::string* error) {
    *out = StringArcLanguage{};
    int section = -1;  // resident index, kCodedSection, kDemandBase + s
    int lineNo = 0;
    std::istringstream in{std::string(text)};
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string_view line = Trim(raw);
        // '#' starts a comment only as the first visible character; later in a line it is part of
        // the text.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return FailAtLine(error, lineNo, "unterminated section name");
            const std::string_view name = line.substr(1, line.size() - 2);
            if (name == "coded") {
                section = kCodedSection;
            } else if (name.size() == 7 && name.substr(0, 6) == "demand" && name[6] >= '0' &&
                       name[6] <= '7') {
                section = kDemandBase + (name[6] - '0');
            } else {
                section = ResidentSectionIndex(name);
                if (section < 0) return FailAtLine(error, lineNo, "unknown section " + std::string(name));
            }
            continue;
        }
        const size_t space = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, space);
        // A key with nothing after it is valid here and gives an empty value.
        const std::string_view rest = space == std::string_view::npos ? std::string_view()
                                                                       : Trim(line.substr(space));
        std::string value;
        if (!Unescape(rest, &value)) return FailAtLine(error, lineNo, "bad escape");
        if (section < 0) {
            if (key == "language" && !value.empty() && value.size() <= 2) {
                out->code = value;
            } else if (key == "region" && value.size() <= 2) {
                out->region = value;
            } else if (key == "separator" && !value.empty() && value.size() <= 4) {
                out->separator = value;
            } else {
                return FailAtLine(error, lineNo, "expected language, region or separator");
            }
            continue;
        }
        long number = 0;
        int base = 10;
        std::string_view digits = key;
        // The size test leaves a bare "0x" to the decimal parse, which stops at the 'x' and is
        // rejected below.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.remove_prefix(2);
            base = 16;
        }
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
        // Checking the end pointer rejects trailing characters such as "12a", which from_chars
        // alone would accept as 12.
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || number < 0) {
            return FailAtLine(error, lineNo, "expected a string number");
        }
        // Coded strings stay a list of pairs in source order, because their codes are written out
        // with them and need not be dense.
        if (section == kCodedSection) {
            if (number > 0xFFFF) return FailAtLine(error, lineNo, "code above 0xFFFF");
            out->coded.emplace_back(static_cast<uint16_t>(number), value);
            continue;
        }
        if (number > kMaxNumber) return FailAtLine(error, lineNo, "string number too large");
        auto& strings = section >= kDemandBase ? out->demand[section - kDemandBase]
                                               : out->resident[section];
        // The string number is the position in the vector, so gaps are filled with empty strings:
        // number 5 in an empty section makes six entries, 0 to 5.
        if (strings.size() <= static_cast<size_t>(number)) strings.resize(number + 1);
        if (!strings[number].empty()) return FailAtLine(error, lineNo, "string number given twice");
        strings[number] = value;
    }
    if (out->code.empty()) return FailAtLine(error, 0, "no language code");
    return true;
}

bool ReadTextSource(const std::filesystem::path& file, StringArcLanguage* out, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return FailAtLine(error, 0, "cannot read " + file.string());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string message;
    if (!ParseTextSource(ss.str(), out, &message)) {
        return FailAtLine(error, 0, file.string() + ": " + message);
    }
    return true;
}

// Layout is the fixed header, then one block per language: a 256-byte head of section counts
// followed by the 17 sections. Languages beyond kMaxLanguages are dropped here; WriteStringArc
// refuses such a list beforehand.
std::vector<uint8_t> BuildStringArc(const std::vector<StringArcLanguage>& languages) {
    const size_t count = std::min(languages.size(), kMaxLanguages);
    std::vector<uint8_t> out(kHeaderSize, 0);
    out[12] = static_cast<uint8_t>(count);
    for (size_t l = 0; l < count; ++l) {
        const StringArcLanguage& lang = languages[l];
        const size_t entry = 16 + l * kEntrySize;
        std::copy_n(lang.code.begin(), std::min<size_t>(lang.code.size(), 2), out.begin() + entry);
        std::copy_n(lang.region.begin(), std::min<size_t>(lang.region.size(), 2),
                    out.begin() + entry + 3);
        std::copy_n(lang.separator.begin(), std::min<size_t>(lang.separator.size(), 4),
                    out.begin() + entry + 23);
        // The block starts at the current end of the buffer, so its offset has to be stored before
        // the block head is added. The first language gets 4096.
        Put32(out, entry + 28, static_cast<uint32_t>(out.size()));

        // Kept as an index, not a pointer, since appending strings may reallocate the buffer.
        const size_t head = out.size();
        out.resize(head + kBlockHeadSize, 0);
        for (int i = 0; i < 17; ++i) {
            const int id = kFileOrder[i];
            size_t n = 0;
            if (id == kCodedSection) {
                n = lang.coded.size();
                for (const auto& [code, text] : lang.coded) {
                    Append32(out, static_cast<uint32_t>(text.size()));
                    out.push_back(static_cast<uint8_t>(code));
                    out.push_back(static_cast<uint8_t>(code >> 8));
                    out.insert(out.end(), text.begin(), text.end());
                }
            } else {
                const auto& strings = id >= kDemandBase ? lang.demand[id - kDemandBase] : lang.resident[id];
                n = strings.size();
                for (const std::string& s : strings) AppendString(out, s);
            }
            // The slot follows the file order, not the section id: message has id 6 but is ninth
            // in the file, so its count lands at head + 36. Counts are patched in after the
            // section is written.
            Put32(out, head + 4 + 4 * i, static_cast<uint32_t>(n));
        }
    }
    return out;
}

bool WriteStringArc(const std::filesystem::path& out, const std::vector<std::filesystem::path>& sources,
                    std::string* error, const std::function<void(StringArcLanguage*)>& complete) {
    if (sources.empty()) return FailAtLine(error, 0, "no text sources");
    if (sources.size() > kMaxLanguages) return FailAtLine(error, 0, "too many languages");
    std::vector<StringArcLanguage> languages(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!ReadTextSource(sources[i], &languages[i], error)) return false;
        // Runs after parsing and before building, so whatever the callback changes in the language
        // ends up in the archive.
        if (complete) complete(&languages[i]);
    }
    const std::vector<uint8_t> bytes = BuildStringArc(languages);
    // Opening truncates the target, so it waits until every source has parsed; a bad source leaves
    // an existing archive as it was.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file) return FailAtLine(error, 0, "cannot write " + out.string());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) return FailAtLine(error, 0, "cannot write " + out.string());
    return true;
}

}  // namespace nav::cardbuilder
