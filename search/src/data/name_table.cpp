/*
 * Finds the text of a name in a wanted language. A name leads to a run of variants, a variant word
 * carries a class, a language slot and a text number, and the text number leads to a length and a
 * first character in the character area. The name table is held in memory from Open on, while
 * variants, texts and characters are read from the stream at each lookup. PickVariant makes the
 * language choice for all the reading methods, and ReadText does the decoding.
 */
#include "nav/search/name_table.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav::search {

namespace {

constexpr uint64_t kNameCountsAt = 512;
constexpr uint64_t kTablesAt = 528;

}  // namespace

int NameTable::Open(MapDb* db) {
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotNameTable) : LayerNumbering::kAbsent;
    // The stream is opened inside the condition, so an absent section and a failed open give the
    // same error.
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    sectionBytes_ = SectionBytesOf(*stream_);
    uint8_t head[18];
    uint8_t counts[16];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || GetU16le(head + 16) != kMagic ||
        !ReadExactAt(*stream_, kNameCountsAt, counts, sizeof counts)) {
        Close();
        return kMapErrFormat;
    }
    n_ = GetU32le(counts);
    v_ = GetU32le(counts + 4);
    t_ = GetU32le(counts + 8);
    longest_ = counts[15];
    // The three tables have 4-byte entries and follow each other without gaps: counts of 3, 5 and
    // 4 put them at 528, 540 and 560, with the characters from 576.
    namesAt_ = kTablesAt;
    variantsAt_ = namesAt_ + 4 * uint64_t{n_};
    textsAt_ = variantsAt_ + 4 * uint64_t{v_};
    charsAt_ = textsAt_ + 4 * uint64_t{t_};
    // This check also bounds the allocation below, since the name table then fits within the
    // section.
    if (charsAt_ > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    header_ = GetMapHeader(db);
    decoder_ = MapTextDecoder(db);
    try {
        buffer_.resize(std::max<size_t>(1, size_t{longest_}) * static_cast<size_t>(decoder_.width()));
        std::vector<uint8_t> raw(size_t{n_} * 4);
        if (!ReadExactAt(*stream_, namesAt_, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        names_.resize(n_);
        for (size_t k = 0; k < names_.size(); ++k) names_[k] = GetU32le(&raw[4 * k]);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    return kMapOk;
}

// Zeroed counts and an empty names_ make later lookups find nothing. Variant depends on this, as
// it tests v_ and not the stream.
void NameTable::Close() {
    stream_.reset();
    names_.clear();
    buffer_.clear();
    n_ = v_ = t_ = 0;
    header_ = nullptr;
}

// An entry holds the variant count in its top byte and the first variant below it: 0x03000010
// means 3 variants from 16. If v_ is 18, the count returned is 2.
int NameTable::GetVariantRange(uint32_t name, uint32_t* first) const {
    *first = 0;
    if (name >= names_.size()) return 0;
    const uint32_t e = names_[name];
    *first = e & 0xFFFFFF;
    // Variants past the table are not there.
    const uint64_t end = std::min<uint64_t>(uint64_t{*first} + (e >> 24), v_);
    return end > *first ? static_cast<int>(end - *first) : 0;
}

// 0xFFFFFFFF reports a failed read, and the loops over variants stop when they see it.
uint32_t NameTable::Variant(uint32_t v) {
    uint8_t b[4];
    if (v >= v_ || !ReadExactAt(*stream_, variantsAt_ + 4 * uint64_t{v}, b, 4)) return 0xFFFFFFFFu;
    return GetU32le(b);
}

// Returns the length from the top byte, so at most 255, and 0 on failure. The range is not checked
// against the section here; ReadText finds out when it reads.
int NameTable::GetTextRange(uint32_t text, uint32_t* first) {
    *first = 0;
    uint8_t b[4];
    if (!stream_ || text >= t_ || !ReadExactAt(*stream_, textsAt_ + 4 * uint64_t{text}, b, 4)) return 0;
    const uint32_t e = GetU32le(b);
    *first = e & 0xFFFFFF;
    return static_cast<int>(e >> 24);
}

// Without a header every slot has code 0, which PickVariant accepts as its second choice.
int NameTable::LanguageOfSlot(int slot) const { return header_ ? header_->CodeProperty(slot) : 0; }

// An exact language match wins at once, then the first variant with code 0, then the first that
// passes the class filter. For codes 7, 0, 3, language 3 picks the third and language 5 the
// second. If none passes, chosen is left untouched.
bool NameTable::PickVariant(uint32_t name, int classFilter, int language, uint32_t* chosen) {
    uint32_t v0 = 0;
    const int count = GetVariantRange(name, &v0);
    int grade = 0;
    for (int k = 0; k < count; ++k) {
        const uint32_t v = Variant(v0 + static_cast<uint32_t>(k));
        if (v == 0xFFFFFFFFu) break;
        // The word splits into class, slot and text number: 0x42000010 is class 1, slot 2, text
        // 16.
        if (classFilter != kAnyClass && static_cast<int>(v >> 30) != classFilter) continue;
        const int code = LanguageOfSlot(static_cast<int>((v >> 24) & 0x3F));
        if (code == language) {
            *chosen = v;
            return true;
        }
        if (grade < 2 && code == 0) {
            *chosen = v;
            grade = 2;
        } else if (grade == 0) {
            *chosen = v;
            grade = 1;
        }
    }
    return grade > 0;
}

// Returns 1 once a variant is chosen, even if its text is empty or unreadable and length is 0.
int NameTable::ChooseVariant(uint32_t name, int classFilter, int language, int* slot, uint32_t* first,
                             int* length) {
    uint32_t v = 0;
    if (!PickVariant(name, classFilter, language, &v)) return 0;
    *slot = static_cast<int>((v >> 24) & 0x3F);
    *length = GetTextRange(v & 0x7FFFFF, first);
    return 1;
}

// A result of 0 can mean either no variant or an empty text.
int NameTable::ReadEntry(uint32_t name, int language, int* slot, uint32_t* first) {
    int length = 0;
    if (!ChooseVariant(name, kAnyClass, language, slot, first, &length)) return 0;
    return length;
}

// Reads n characters and returns n, or 0 if they cannot be read in full; out needs room for n. To
// get the second text, n must be the full length, because its count is expected right after the n
// characters.
int NameTable::ReadText(uint32_t first, int slot, int n, char16_t* out, int* secondLength, char16_t* secondOut) {
    if (secondLength) *secondLength = 0;
    if (!stream_ || n <= 0) return 0;
    const size_t c = static_cast<size_t>(decoder_.width());
    const uint64_t at = charsAt_ + uint64_t{first} * c;
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * c);
    // Characters outside the section are not read.
    if (!ReadExactAt(*stream_, at, bytes.data(), bytes.size())) return 0;
    decoder_.Decode(bytes, static_cast<size_t>(n), slot, out);
    if (secondLength && secondOut && header_ && header_->CodeHasExtraPart(slot)) {
        uint8_t count[2] = {};
        // With a width of 2 and n = 4, the count lies 8 bytes after the text's start and the
        // second text 10 bytes after it.
        const uint64_t countAt = at + bytes.size();
        if (ReadExactAt(*stream_, countAt, count, c)) {
            const size_t m = count[0];
            std::vector<uint8_t> second(m * c);
            if (ReadExactAt(*stream_, countAt + c, second.data(), second.size())) {
                decoder_.Decode(second, m, slot, secondOut);
                *secondLength = static_cast<int>(m);
            }
        }
    }
    return n;
}

// Returns 1 when a variant was found, even if out ends up empty, and 0 otherwise. At most
// maxLength characters are read, and a limit of zero or less reads none.
int NameTable::ReadVariantText(uint32_t name, int classFilter, int language, int maxLength, std::u16string* out,
                               int* languageCode, uint32_t* first) {
    int slot = 0, length = 0;
    uint32_t at = 0;
    out->clear();
    if (!ChooseVariant(name, classFilter, language, &slot, &at, &length)) return 0;
    const int n = std::min(length, maxLength);
    out->resize(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) out->resize(static_cast<size_t>(ReadText(at, slot, n, out->data())));
    if (languageCode) *languageCode = LanguageOfSlot(slot);
    if (first) *first = at;
    return 1;
}

// Tells whether the name's first variant with this text has class 3. Returns -1 for a name out of
// range, and 0 if the name has fewer than two variants or none of the first 64 matches. The slot
// is written only on a match.
int NameTable::IsVariantClass3(uint32_t text, uint32_t name, int* slot) {
    if (name >= n_) return -1;
    uint32_t v0 = 0;
    const int count = GetVariantRange(name, &v0);
    if (count < 2) return 0;
    for (int k = 0; k < count && k < 64; ++k) {
        const uint32_t v = Variant(v0 + static_cast<uint32_t>(k));
        if (v == 0xFFFFFFFFu) break;
        if ((v & 0x7FFFFF) != text) continue;
        *slot = static_cast<int>((v >> 24) & 0x3F);
        return (v >> 30) == 3 ? 1 : 0;
    }
    return 0;
}

// Calls PickVariant directly because the class bits of the variant word are needed for category.
// Both category and index are filled in even when the text turns out empty, but not when no
// variant is found.
int NameTable::ReadName(uint32_t entry, int language, int capacity, std::u16string* out, uint8_t* category,
                        uint32_t* index) {
    out->clear();
    uint32_t v = 0;
    if (capacity <= 0 || !PickVariant(entry, kAnyClass, language, &v)) return 0;
    const int slot = static_cast<int>((v >> 24) & 0x3F);
    uint32_t first = 0;
    const int n = std::min(GetTextRange(v & 0x7FFFFF, &first), capacity);
    out->resize(static_cast<size_t>(n));
    // A failed read returns 0, which shrinks the string back to empty.
    out->resize(static_cast<size_t>(ReadText(first, slot, n, out->data())));
    if (category) *category = static_cast<uint8_t>(v >> 30);
    if (index) *index = entry;
    return static_cast<int>(out->size());
}

}  // namespace nav::search
