/*
 * Reads a text file into one buffer and splits it in place into lines of a key followed by tokens.
 * Load fills the buffer and runs Parse, which overwrites separators with NUL and records where
 * each kept line starts and ends. Find then picks a line by key and NextToken steps through its
 * tokens. Entries and tokens point into text_, so they must not outlive the InfFile.
 */
#include "nav/core/inf_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "nav/core/sys_helpers.h"

namespace nav {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == ';' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

constexpr size_t kEntryGrowth = 64;

}  // namespace

std::unique_ptr<InfFile> InfFile::Load(std::string_view devicePath) {
    const FileHandle f =
        FileOpen(devicePath, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
    if (f == kInvalidFileHandle) {
        // Building the string may change errno, which LogLastError reads, so it is saved and
        // restored.
        const int error = errno;
        const std::string text = "InfFile::Load cannot open " + std::string(devicePath);
        errno = error;
        LogLastError(text.c_str());
        return nullptr;
    }
    const int64_t size = FileSeek(f, 0, kFileEnd);
    // Empty files are refused too; the SIZE_MAX test keeps size + 1 below from wrapping to 0.
    if (size <= 0 || static_cast<uint64_t>(size) >= SIZE_MAX || FileSeek(f, 0, kFileBegin) != 0) {
        FileClose(f);
        return nullptr;
    }
    std::unique_ptr<InfFile> inf(new (std::nothrow) InfFile);
    // The extra zero byte terminates the last token when the file has no final newline.
    if (inf) inf->text_.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
    if (!inf || !inf->text_) {
        FileClose(f);
        return nullptr;
    }
    inf->size_ = static_cast<size_t>(size);
    // A file that shrank meanwhile leaves zeros, which read as separators.
    size_t done = 0;
    while (done < inf->size_) {
        const size_t want = std::min<size_t>(inf->size_ - done, 1u << 20);
        const uint32_t n = FileRead(f, inf->text_.get() + done, static_cast<uint32_t>(want));
        if (n == 0) break;
        done += n;
    }
    FileClose(f);
    if (!inf->Parse()) return nullptr;
    return inf;
}

bool InfFile::Parse() {
    char* t = text_.get();
    const size_t n = size_;
    size_t i = 0;
    try {
        while (i < n) {
            if (entries_.size() == entries_.capacity()) {
                entries_.reserve(entries_.capacity() + kEntryGrowth);
            }
            while (i < n && IsSeparator(t[i])) t[i++] = '\0';
            if (i >= n) break;
            // A '#' starts a comment only as the first non-separator of a line; later it is
            // ordinary text.
            if (t[i] == '#') {
                while (i < n && t[i] != '\n') t[i++] = '\0';
                continue;
            }
            Entry entry;
            entry.key = t + i;
            ++i;
            bool afterSeparator = false;
            while (i < n) {
                const char c = t[i];
                if (c == '\n') {
                    t[i++] = '\0';
                    break;
                }
                if (IsSeparator(c)) {
                    t[i] = '\0';
                    afterSeparator = true;
                } else {
                    // Counts a token at its first character after a separator: "KEY a/b c" gives
                    // 2, and a/b is stored as a\b.
                    if (afterSeparator) ++entry.tokenCount;
                    afterSeparator = false;
                    if (c == '/') t[i] = '\\';
                }
                ++i;
            }
            entry.lineEnd = t + i;
            // A key with no token after it is dropped, so Find returns null for it.
            if (entry.tokenCount > 0) entries_.push_back(entry);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const InfFile::Entry* InfFile::Find(const InfFile* file, std::string_view key) {
    if (!file) return nullptr;
    for (const Entry& e : file->entries_) {
        // The match is exact and case-sensitive, and the first of duplicate keys wins.
        if (std::string_view(e.key) == key) return &e;
    }
    return nullptr;
}

const char* InfFile::NextToken(const Entry* entry, size_t* position) {
    if (!entry || !entry->key) return nullptr;
    const size_t lineLength = static_cast<size_t>(entry->lineEnd - entry->key);
    // Position 0 means start after the key. For "KEY a b" the calls return a with position 5, b
    // with position 7, then null.
    size_t at = (position && *position != 0) ? *position : std::strlen(entry->key);
    while (at < lineLength && entry->key[at] == '\0') ++at;
    if (at >= lineLength) return nullptr;
    const char* token = entry->key + at;
    if (position) *position = at + ::strnlen(token, lineLength - at);
    return token;
}

}  // namespace nav
