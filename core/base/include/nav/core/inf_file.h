// A data file's .inf companion: text lines of a key and value tokens
// ("md5sum<TAB>0123...", "version 3"), written beside each data file by
// the PC updater.
//
// Lines are cut at space, ';', tab, CR, LF and NUL. A line whose first
// non-separator is '#' is a comment; '#' later in a line is an ordinary
// token. A key without any value yields no entry. Every '/' after a key's
// first character becomes '\' (paths in values use backslashes).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace nav {

class InfFile final {
public:
    struct Entry {
        const char* key = nullptr;      // zero-terminated, inside the file's text
        int tokenCount = 0;             // value tokens on the key's line
        const char* lineEnd = nullptr;  // just behind the line; tokens never pass it
    };

    // The parsed file, or null when it cannot be opened (a debug line with
    // the path and the error is written), is empty, or memory runs out.
    static std::unique_ptr<InfFile> Load(std::string_view devicePath);
    // The first entry whose key equals key exactly (case-sensitive); null
    // for a null file or no match.
    static const Entry* Find(const InfFile* file, std::string_view key);
    // The next value token of the entry's line. Without a position, or with
    // position 0, the first token; with a position, the token from there on,
    // and the position is moved behind it (offsets count from the key).
    // Null when the line has no further token.
    static const char* NextToken(const Entry* entry, size_t* position);
    static void Free(std::unique_ptr<InfFile> file) { file.reset(); }

    const std::vector<Entry>& Entries() const { return entries_; }

    InfFile(const InfFile&) = delete;
    InfFile& operator=(const InfFile&) = delete;

private:
    InfFile() = default;
    bool Parse();

    std::unique_ptr<char[]> text_;  // the whole file plus a zero byte
    size_t size_ = 0;               // file bytes, without that zero
    std::vector<Entry> entries_;
};

}  // namespace nav
