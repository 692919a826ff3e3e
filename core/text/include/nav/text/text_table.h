// Localized texts from string.arc: resident sections read when a language
// is selected, eight on-demand sections of category and point-of-interest
// names loaded while screens hold them, and the built-in speed-camera type
// names.
//
// string.arc (little-endian):
//   header, 4096 bytes: byte 12 language count; from 16 one 36-byte entry
//     per language: 0-2 language code, 3-5 region code (zero-terminated),
//     23.. decimal separator (zero-terminated), 28-31 section block offset.
//   section block: 256-byte head (one unused word, then the 17 counts in
//     the file order below), then the strings in this order:
//     A B C D E  D0  clamped coded message  D1 D2 D3  F  D4 D5 D6 D7
//   string: 32-bit length L, L bytes (no terminator); L <= 0 is empty.
//   coded entry: 32-bit length L, 16-bit code, L bytes.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/sys_helpers.h"

namespace nav {

// Resident sections.
enum class TextSection : uint8_t { kA, kB, kC, kD, kE, kClamped, kMessage, kF };
inline constexpr int kResidentSectionCount = 8;
inline constexpr int kDemandSectionCount = 8;
inline constexpr size_t kStringArcHeaderSize = 4096;
inline constexpr size_t kStringArcBlockHeadSize = 256;
inline constexpr size_t kStringArcEntrySize = 36;

class TextTable final {
public:
    TextTable();
    ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // Opens the archive read-only, reads its header and selects the
    // language. False when the file or its header cannot be read.
    bool Open(std::string_view path, int language);
    // Loads the language's resident sections (out of range selects 0).
    // On-demand sections still held are reloaded in the new language at
    // once, keeping their use counts. Answers 0.
    int SelectLanguage(int language);

    int LanguageCount() const;
    int Language() const { return language_; }
    std::string_view LanguageCode(int language) const;
    std::string_view RegionCode(int language) const;
    std::string_view DecimalSeparator() const;

    // The string of a resident section; "" for an index outside it.
    const char* Text(TextSection section, int index) const;
    int Count(TextSection section) const;
    // The first string with the code, or null.
    const char* Coded(uint16_t code) const;
    int CodedCount() const { return static_cast<int>(coded_.size()); }

    void Acquire(int section);
    void Release(int section);
    bool IsLoaded(int section) const;
    int UseCount(int section) const;
    int DemandCount(int section) const;
    // The string of a held on-demand section; null when it is not loaded
    // or the index lies outside it.
    const char* Demand(int section, int index) const;

private:
    struct DemandSection {
        int32_t count = 0;
        int64_t offset = -1;
        uint8_t uses = 0;
        bool loaded = false;
        std::vector<std::string> strings;
    };

    bool ReadText(int32_t len, std::string* out);
    bool ReadStrings(int32_t count, std::vector<std::string>* out);
    bool SkipStrings(int32_t count);
    bool ReadCoded(int32_t count);
    bool LoadDemand(DemandSection& d);
    void FreeDemand(DemandSection& d);
    void LogDamaged() const;

    FileHandle file_ = kInvalidFileHandle;
    int64_t fileSize_ = 0;
    std::vector<uint8_t> header_;
    int language_ = -1;
    std::array<std::vector<std::string>, kResidentSectionCount> resident_;
    std::vector<uint16_t> codes_;
    std::vector<std::string> coded_;
    std::array<DemandSection, kDemandSectionCount> demand_;
};

extern TextTable* pgTextTable;

// Where SetUiLanguage finds string.arc (a device path); the application
// sets it from its data paths before the first call.
void SetStringArchivePath(std::string_view path);
// Creates pgTextTable and opens string.arc on the first call; selects the
// language.
void SetUiLanguage(int language);
void FreeTextTable();

int GetLanguageCount();
int GetUiLanguage();
const char* GetDecimalSeparator();

const char* GetText(int index);          // A
const char* GetTextB(int index);         // C
const char* GetTextC(int index);         // D
const char* GetTextD(int index);         // E
const char* GetTextE(int index);         // F
const char* GetTextClamped(int index);   // beyond the end: the last string
const char* GetMessageText(int index);   // outside: ""
const char* GetCodedText(uint16_t code);
const char* GetGuidanceTextA();          // A[127]
const char* GetGuidanceTextB();          // A[89]
const char* GetSearchTextA();            // A[181]
const char* GetSearchTextB();            // A[182]
const char* GetDemandText0(int index);
const char* GetDemandText2(int index);
const char* GetDemandText3(int index);
const char* GetDemandText4(int index);
const char* GetDemandText5(int index);
const char* GetDemandText6(int index);
const char* GetDemandText7(int index);
// 1..87 section 1, 88..1000 section 2, 1001..10000 section 3; null above.
const char* GetCategoryText(int number);

// Copies a string of section A (or on-demand 7) into destination of
// `size` bytes: line ends become spaces, or end the copy with firstLine;
// a hyphen before a line end is dropped with that one character. Always
// terminated when size > 0; answers the bytes copied.
size_t CopyText(int index, char* destination, size_t size, bool firstLine);
size_t CopyDemandText7(int index, char* destination, size_t size, bool firstLine);
// The same over any text.
size_t CopyTextLines(std::string_view text, char* destination, size_t size, bool firstLine);

void AcquireTextSection(int section);
void ReleaseTextSection(int section);

// Built-in speed-camera type names, 23 types by 13 UI languages; UI
// languages 13 and above use English, types above 22 type 0.
const char* GetCameraTypeName(int type);
const char* CameraTypeName(int language, int type);

}  // namespace nav
