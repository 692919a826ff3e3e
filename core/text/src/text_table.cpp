/*
 * Serves the strings of one language at a time from an archive file that stays open. Open reads
 * the header, then SelectLanguage walks the language's block: resident and coded sections go into
 * memory, on-demand sections leave only their offset and count. Acquire loads such a section when
 * needed and Release frees it after its last user. The free functions share one table, which
 * SetUiLanguage creates from the path given to SetStringArchivePath beforehand. Pointers into a
 * section's strings end with a language change, the section's release or FreeTextTable.
 */
#include "nav/text/text_table.h"

#include <algorithm>
#include <cstring>

#include "nav/core/byte_reader.h"

namespace nav {

// Null until the first SetUiLanguage and again after FreeTextTable; the free functions that read
// it check for that.
TextTable* pgTextTable = nullptr;

namespace {

// File order of the 17 counts after the unused word, as section ids:
// 0..7 resident (TextSection), 100 coded, 200 + s on-demand s.
constexpr int kCoded = 100;
constexpr int kDemandBase = 200;
// Both the counts and the string data follow this order, so a wrong entry would put texts into the
// wrong sections.
constexpr int kFileOrder[17] = {
    static_cast<int>(TextSection::kA),       static_cast<int>(TextSection::kB),
    static_cast<int>(TextSection::kC),       static_cast<int>(TextSection::kD),
    static_cast<int>(TextSection::kE),       kDemandBase + 0,
    static_cast<int>(TextSection::kClamped), kCoded,
    static_cast<int>(TextSection::kMessage), kDemandBase + 1,
    kDemandBase + 2,                         kDemandBase + 3,
    static_cast<int>(TextSection::kF),       kDemandBase + 4,
    kDemandBase + 5,                         kDemandBase + 6,
    kDemandBase + 7,
};

// Each string costs at least its 4-byte length in the file.
constexpr int64_t kMinStringBytes = 4;

}  // namespace

TextTable::TextTable() = default;

TextTable::~TextTable() {
    if (file_ != kInvalidFileHandle) FileClose(file_);
}

bool TextTable::Open(std::string_view path, int language) {
    // Lets Open be called again without leaking the previous handle.
    if (file_ != kInvalidFileHandle) FileClose(file_);
    file_ = FileOpen(path, kGenericRead, kFileShareRead, kOpenExisting,
                     kFileAttributeReadOnly | kFileFlagRandomAccess);
    if (file_ == kInvalidFileHandle) {
        LogLastError("TextTable: cannot open string archive");
        return false;
    }
    // Kept to check counts and lengths from the file before memory is allocated for them.
    fileSize_ = FileSeek(file_, 0, kFileEnd);
    std::vector<uint8_t> header(kStringArcHeaderSize);
    if (fileSize_ < static_cast<int64_t>(kStringArcHeaderSize) || FileSeek(file_, 0, kFileBegin) != 0 ||
        FileRead(file_, header.data(), kStringArcHeaderSize) != kStringArcHeaderSize) {
        LogDamaged();
        FileClose(file_);
        file_ = kInvalidFileHandle;
        return false;
    }
    header_ = std::move(header);
    // No language matches -1, so SelectLanguage cannot return early and keep strings of a previous
    // archive.
    language_ = -1;
    // The result is not passed on: true means that the header was read, not that the language's
    // strings were.
    SelectLanguage(language);
    return true;
}

int TextTable::LanguageCount() const {
    if (header_.empty()) return 0;
    // Entries that would run past the header do not exist.
    const int fit = static_cast<int>((kStringArcHeaderSize - 16) / kStringArcEntrySize);
    return std::min<int>(ByteReader(header_.data(), header_.size()).u8At(12), fit);
}

namespace {

// Bytes [from, to) of a language entry, up to the first zero.
std::string_view EntryText(const std::vector<uint8_t>& header, int language, size_t from, size_t to) {
    // Entries start after 16 bytes. Within one, the code is at 0 to 2, the region at 3 to 5, the
    // decimal separator at 23 to 27 and the block offset at 28.
    const size_t base = 16 + static_cast<size_t>(language) * kStringArcEntrySize;
    const std::span<const uint8_t> field =
        ByteReader(header.data(), header.size()).slice(base + from, to - from).take(to - from);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    // The view points into header_ and ends when Open replaces it. A field without a zero is used
    // in full, as with a three-letter code.
    return {reinterpret_cast<const char*>(field.data()), static_cast<size_t>(end - field.begin())};
}

}  // namespace

std::string_view TextTable::LanguageCode(int language) const {
    if (language < 0 || language >= LanguageCount()) return {};
    return EntryText(header_, language, 0, 3);
}

std::string_view TextTable::RegionCode(int language) const {
    if (language < 0 || language >= LanguageCount()) return {};
    return EntryText(header_, language, 3, 6);
}

std::string_view TextTable::DecimalSeparator() const {
    if (language_ < 0 || language_ >= LanguageCount()) return {};
    return EntryText(header_, language_, 23, 28);
}

void TextTable::LogDamaged() const {
    DebugPrintf("TextTable: string archive is damaged");
}

// The text after a length word; a length past the end of the file is
// refused before anything is allocated. A length of 0 or below is empty.
bool TextTable::ReadText(int32_t len, std::string* out) {
    // out is not touched here; it ends up empty because the callers pass a new string.
    if (len <= 0) return true;
    const int64_t at = FileSeek(file_, 0, kFileCurrent);
    if (at < 0 || len > fileSize_ - at) return false;
    out->resize(static_cast<size_t>(len));
    return FileRead(file_, out->data(), static_cast<uint32_t>(len)) == static_cast<uint32_t>(len);
}

// Reads from the current file position. On failure the strings read so far stay in out, so the
// callers clear it.
bool TextTable::ReadStrings(int32_t count, std::vector<std::string>* out) {
    out->clear();
    if (count <= 0) return true;
    const int64_t pos = FileSeek(file_, 0, kFileCurrent);
    // Bounds the reserve below: with 100 bytes left, a count above 25 is refused.
    if (pos < 0 || count > (fileSize_ - pos) / kMinStringBytes) return false;
    out->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t lenBytes[4];
        if (FileRead(file_, lenBytes, 4) != 4) return false;
        const int32_t len = static_cast<int32_t>(ByteReader(lenBytes, 4).u32le());
        std::string s;
        if (!ReadText(len, &s)) return false;
        out->push_back(std::move(s));
    }
    return true;
}

// Moves past a section by reading only its length words, which leaves the file at the start of the
// next section.
bool TextTable::SkipStrings(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t lenBytes[4];
        if (FileRead(file_, lenBytes, 4) != 4) return false;
        const int32_t len = static_cast<int32_t>(ByteReader(lenBytes, 4).u32le());
        // A negative length skips nothing, in step with ReadText, which takes it as empty text.
        if (len > 0 && FileSeek(file_, len, kFileCurrent) < 0) return false;
    }
    return true;
}

bool TextTable::ReadCoded(int32_t count) {
    codes_.clear();
    coded_.clear();
    if (count <= 0) return true;
    const int64_t pos = FileSeek(file_, 0, kFileCurrent);
    // An entry costs at least 6 bytes: a 4-byte length and a 2-byte code.
    if (pos < 0 || count > (fileSize_ - pos) / 6) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t head[6];
        if (FileRead(file_, head, 6) != 6) return false;
        ByteReader r(head, 6);
        const int32_t len = r.i32le();
        const uint16_t code = r.u16le();
        std::string s;
        if (!ReadText(len, &s)) return false;
        // Both vectors grow together and only after the text was read, so Coded can use one index
        // for both.
        codes_.push_back(code);
        coded_.push_back(std::move(s));
    }
    return true;
}

void TextTable::FreeDemand(DemandSection& d) {
    d.strings.clear();
    // clear alone would keep the capacity; this asks for the memory back. Offset, count and uses
    // remain, so the section can be loaded again.
    d.strings.shrink_to_fit();
    d.loaded = false;
}

// Moves the shared file position, so it must not run while SelectLanguage is still walking the
// block.
bool TextTable::LoadDemand(DemandSection& d) {
    if (d.offset < 0 || FileSeek(file_, d.offset, kFileBegin) != d.offset ||
        !ReadStrings(d.count, &d.strings)) {
        LogDamaged();
        d.strings.clear();
        d.loaded = false;
        return false;
    }
    d.loaded = true;
    return true;
}

int TextTable::SelectLanguage(int language) {
    if (header_.empty() || file_ == kInvalidFileHandle) return 0;
    if (language == language_) return 0;
    // An unknown language falls back to the first one.
    if (language < 0 || language >= LanguageCount()) language = 0;
    language_ = language;

    for (auto& s : resident_) s.clear();
    codes_.clear();
    coded_.clear();
    for (DemandSection& d : demand_) {
        // uses is left alone: it tells the last loop which sections to load again. An offset of -1
        // marks a section that cannot be loaded.
        FreeDemand(d);
        d.count = 0;
        d.offset = -1;
    }

    const size_t entry = 16 + static_cast<size_t>(language) * kStringArcEntrySize;
    const int64_t block = ByteReader(header_.data(), header_.size()).u32leAt(entry + 28);
    // The unused word and 17 counts, 72 bytes.
    uint8_t head[4 * 18];
    if (LanguageCount() == 0 || FileSeek(file_, block, kFileBegin) != block ||
        FileRead(file_, head, sizeof head) != sizeof head) {
        LogDamaged();
        return 0;
    }
    ByteReader hr(head, sizeof head);
    hr.u32le();  // not used
    int32_t counts[17];
    for (int32_t& c : counts) c = hr.i32le();
    // String data start at a fixed distance from the block's start, so the position is set anew
    // rather than taken from the read above.
    if (FileSeek(file_, block + static_cast<int64_t>(kStringArcBlockHeadSize), kFileBegin) < 0) {
        LogDamaged();
        return 0;
    }
    for (int i = 0; i < 17; ++i) {
        const int id = kFileOrder[i];
        bool ok = true;
        if (id == kCoded) {
            ok = ReadCoded(counts[i]);
        } else if (id >= kDemandBase) {
            DemandSection& d = demand_[id - kDemandBase];
            // Taken before the skip, since LoadDemand later returns to the section's first string.
            d.offset = FileSeek(file_, 0, kFileCurrent);
            d.count = std::max<int32_t>(counts[i], 0);
            ok = d.offset >= 0 && SkipStrings(d.count);
        } else {
            ok = ReadStrings(counts[i], &resident_[id]);
        }
        if (!ok) {
            // A damaged tail leaves the sections read so far; the rest stay
            // empty rather than half filled.
            LogDamaged();
            if (id < kDemandBase && id != kCoded) resident_[id].clear();
            // Starts at i because the failing section may already have its offset; with -1,
            // Acquire ignores it and LoadDemand refuses it.
            for (int j = i; j < 17; ++j) {
                if (kFileOrder[j] >= kDemandBase) demand_[kFileOrder[j] - kDemandBase].offset = -1;
            }
            break;
        }
    }
    // Sections still held by screens come back in the new language.
    for (DemandSection& d : demand_) {
        if (d.uses > 0) LoadDemand(d);
    }
    return 0;
}

const char* TextTable::Text(TextSection section, int index) const {
    const auto& v = resident_[static_cast<size_t>(section)];
    // A bad index gives empty text, while Coded and Demand answer with null, which their callers
    // must check.
    if (index < 0 || static_cast<size_t>(index) >= v.size()) return "";
    return v[static_cast<size_t>(index)].c_str();
}

int TextTable::Count(TextSection section) const {
    return static_cast<int>(resident_[static_cast<size_t>(section)].size());
}

const char* TextTable::Coded(uint16_t code) const {
    // If a code occurs twice, the first entry wins.
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] == code) return coded_[i].c_str();
    }
    return nullptr;
}

void TextTable::Acquire(int section) {
    if (section < 0 || section >= kDemandSectionCount) return;
    DemandSection& d = demand_[section];
    if (d.offset < 0) return;
    if (d.uses < 255) ++d.uses;
    // Testing loaded instead of a first use lets a later Acquire try again after a failed read.
    if (!d.loaded) LoadDemand(d);
}

void TextTable::Release(int section) {
    if (section < 0 || section >= kDemandSectionCount) return;
    DemandSection& d = demand_[section];
    if (d.uses > 0) --d.uses;
    // With two users the first Release leaves uses at 1 and the strings in place; the second frees
    // them and ends all pointers from Demand.
    if (d.uses == 0 && d.loaded) FreeDemand(d);
}

bool TextTable::IsLoaded(int section) const {
    return section >= 0 && section < kDemandSectionCount && demand_[section].loaded;
}

int TextTable::UseCount(int section) const {
    return section >= 0 && section < kDemandSectionCount ? demand_[section].uses : 0;
}

// The count comes from the block head, so it is known before the section is loaded.
int TextTable::DemandCount(int section) const {
    return section >= 0 && section < kDemandSectionCount ? demand_[section].count : 0;
}

const char* TextTable::Demand(int section, int index) const {
    if (section < 0 || section >= kDemandSectionCount) return nullptr;
    const DemandSection& d = demand_[section];
    if (!d.loaded || index < 0 || static_cast<size_t>(index) >= d.strings.size()) return nullptr;
    return d.strings[static_cast<size_t>(index)].c_str();
}

// ---- Free functions ------------------------------------------------------------

namespace {
std::string gStringArchivePath;
}

void SetStringArchivePath(std::string_view path) { gStringArchivePath = std::string(path); }

void SetUiLanguage(int language) {
    // Only this first call opens the archive; a path set later has no effect until FreeTextTable
    // has run.
    if (pgTextTable == nullptr) {
        pgTextTable = new TextTable();
        pgTextTable->Open(gStringArchivePath, language);
        return;
    }
    pgTextTable->SelectLanguage(language);
}

void FreeTextTable() {
    delete pgTextTable;
    pgTextTable = nullptr;
}

int GetLanguageCount() { return pgTextTable ? pgTextTable->LanguageCount() : 0; }
int GetUiLanguage() { return pgTextTable ? pgTextTable->Language() : -1; }

const char* GetDecimalSeparator() {
    // A copy for each thread: the pointer outlives a language change, but the next call on the
    // same thread replaces the text.
    static thread_local std::string separator;
    separator = pgTextTable ? std::string(pgTextTable->DecimalSeparator()) : std::string();
    return separator.c_str();
}

namespace {

const char* Resident(TextSection s, int index) {
    return pgTextTable ? pgTextTable->Text(s, index) : "";
}

const char* DemandText(int section, int index) {
    return pgTextTable ? pgTextTable->Demand(section, index) : nullptr;
}

}  // namespace

const char* GetText(int index) { return Resident(TextSection::kA, index); }
// From here the letters are shifted: GetTextB reads kC, GetTextC kD, GetTextD kE and GetTextE kF.
const char* GetTextB(int index) { return Resident(TextSection::kC, index); }
const char* GetTextC(int index) { return Resident(TextSection::kD, index); }
const char* GetTextD(int index) { return Resident(TextSection::kE, index); }
const char* GetTextE(int index) { return Resident(TextSection::kF, index); }
const char* GetMessageText(int index) { return Resident(TextSection::kMessage, index); }

const char* GetTextClamped(int index) {
    if (pgTextTable == nullptr) return "";
    const int n = pgTextTable->Count(TextSection::kClamped);
    // std::clamp needs a lower bound not above the upper one, so an empty section must return
    // first. With 5 strings, index 9 gives the last, index 4.
    if (n == 0) return "";
    return pgTextTable->Text(TextSection::kClamped, std::clamp(index, 0, n - 1));
}

const char* GetCodedText(uint16_t code) {
    return pgTextTable ? pgTextTable->Coded(code) : nullptr;
}

const char* GetGuidanceTextA() { return GetText(127); }
const char* GetGuidanceTextB() { return GetText(89); }
const char* GetSearchTextA() { return GetText(181); }
const char* GetSearchTextB() { return GetText(182); }

const char* GetDemandText0(int index) { return DemandText(0, index); }
const char* GetDemandText2(int index) { return DemandText(2, index); }
const char* GetDemandText3(int index) { return DemandText(3, index); }
const char* GetDemandText4(int index) { return DemandText(4, index); }
const char* GetDemandText5(int index) { return DemandText(5, index); }
const char* GetDemandText6(int index) { return DemandText(6, index); }
const char* GetDemandText7(int index) { return DemandText(7, index); }

// Spreads one number range over three on-demand sections: 0 to 87 is section 1, 88 to 1000 section
// 2 and 1001 to 10000 section 3, each counted from 0. So 87 is index 87 of section 1, 88 index 0
// of section 2 and 1001 index 0 of section 3. The result is null unless that section is loaded.
const char* GetCategoryText(int number) {
    if (number > 10000 || number < 0) return nullptr;
    if (number >= 1001) return DemandText(3, number - 1001);
    if (number < 88) return DemandText(1, number);
    return DemandText(2, number - 88);
}

size_t CopyTextLines(std::string_view text, char* destination, size_t size, bool firstLine) {
    if (destination == nullptr || size == 0) return 0;
    size_t out = 0;
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    // One byte stays free for the terminator, so at most size - 1 characters are copied.
    for (size_t i = 0; i < text.size() && out + 1 < size; ++i) {
        const char c = text[i];
        // Comes before the break test, so a joined line continues even with firstLine: "ab-\ncd"
        // gives "abcd", while "ab\ncd" gives "ab", or "ab cd" without firstLine.
        if (c == '-' && i + 1 < text.size() && isBreak(text[i + 1])) {
            ++i;  // a word broken at the line end is joined
            continue;
        }
        if (isBreak(c)) {
            if (firstLine) break;
            destination[out++] = ' ';
            continue;
        }
        destination[out++] = c;
    }
    destination[out] = 0;
    return out;
}

size_t CopyText(int index, char* destination, size_t size, bool firstLine) {
    return CopyTextLines(GetText(index), destination, size, firstLine);
}

size_t CopyDemandText7(int index, char* destination, size_t size, bool firstLine) {
    const char* text = GetDemandText7(index);
    // The text is null while section 7 is not loaded, and a string_view must not be built from
    // null.
    return CopyTextLines(text ? text : "", destination, size, firstLine);
}

// Each call needs its own ReleaseTextSection, as the section stays in memory while its use count
// is above zero.
void AcquireTextSection(int section) {
    if (pgTextTable) pgTextTable->Acquire(section);
}

void ReleaseTextSection(int section) {
    if (pgTextTable) pgTextTable->Release(section);
}

const char* GetCameraTypeName(int type) {
    // Without a table the language passed on is -1.
    return CameraTypeName(GetUiLanguage(), type);
}

}  // namespace nav
