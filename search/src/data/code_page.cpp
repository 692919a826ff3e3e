/*
 * Translates between characters and the map's compact codes, and matches code sequences against a
 * region's tokens. Open checks the section's layout, loads the small tables and computes the
 * offsets of the large ones. SelectRegion then loads the keys, descriptors and tokens of one row,
 * which EncodeChars, MatchTokens, MatchTokenCodes and GetToken work on, so it has to succeed
 * before them. Decode needs only Open, as its character tables do not depend on the region.
 */
#include "nav/search/code_page.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/fold.h"

namespace nav::search {

namespace {

constexpr uint32_t kHeadSize = 30;

// Round up to the next multiple of 2 or 4: Even(245) is 246, Four(330) is 332, and multiples stay
// as they are.
uint64_t Even(uint64_t v) { return (v + 1) & ~uint64_t{1}; }
uint64_t Four(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// With nothrow, running out of memory gives an empty pointer instead of an exception.
std::unique_ptr<MapDbPart> MakeCodePage() { return std::unique_ptr<MapDbPart>(new (std::nothrow) CodePage); }

// u16 values at an offset of the stream.
bool ReadU16s(MapStream& s, uint64_t at, size_t n, std::vector<uint16_t>* out) {
    // An allocation failure is thrown to the caller; Open turns it into kMapErrNoMemory. The
    // output is left alone when the read fails.
    std::vector<uint8_t> raw(n * 2);
    if (!ReadExactAt(s, at, raw.data(), raw.size())) return false;
    out->resize(n);
    for (size_t k = 0; k < n; ++k) (*out)[k] = GetU16le(&raw[2 * k]);
    return true;
}

}  // namespace

void RegisterCodePagePart() { SetMapDbPartFactory(MapDbPartKind::kCodePage, &MakeCodePage); }

int CodePage::Open(MapDb* db, bool fromPoiSet) {
    Close();
    if (!db) return kMapErrMissing;
    if (fromPoiSet) {
        stream_ = OpenExtraMapStream(db, 0, 0);
    } else {
        const uint8_t section = db->layers().Section(kSlotCodePage);
        if (section != LayerNumbering::kAbsent) stream_ = OpenMapStream(db, section);
    }
    if (!stream_) return kMapErrMissing;
    sectionBytes_ = SectionBytesOf(*stream_);
    uint8_t head[kHeadSize];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || GetU16le(head + 16) != kMagic) {
        Close();
        return kMapErrFormat;
    }
    ByteReader r(head, sizeof head);
    r.seek(18);
    c_ = r.u16le();
    h_ = r.u16le();
    j_ = r.u8();
    // Only the low six bits are the length of the expansion table; the upper two are dropped.
    x_ = r.u8() & 0x3F;
    r_ = r.u8();
    q_ = r.u8();
    try {
        uint64_t at = kHeadSize;
        const MapHeader* header = GetMapHeader(db);
        // Other name forms carry no character tables; tables_ then stays empty and Decode passes
        // code bytes through as characters.
        if (header && header->nameForm() == 1) {
            const size_t slots = static_cast<size_t>(header->codeCount());
            std::vector<uint16_t> total;
            std::vector<uint16_t> starts;
            // There is one table more than the header's code count, because table 0 is shared by
            // all slots and slot n uses table n + 1.
            if (!ReadU16s(*stream_, at, 1, &total) || !ReadU16s(*stream_, at + 2, slots + 1, &starts)) {
                Close();
                return kMapErrFormat;
            }
            std::vector<uint16_t> chars;
            if (!ReadU16s(*stream_, at + 2 + 2 * (slots + 1), total[0], &chars)) {
                Close();
                return kMapErrFormat;
            }
            tables_.resize(slots + 1);
            for (size_t t = 0; t <= slots; ++t) {
                const size_t from = starts[t];
                // The last table has no following start and ends at the total.
                const size_t to = t < slots ? starts[t + 1] : total[0];
                // Starts run forward inside the characters; a table holds
                // at most 255 (codes are bytes 1 to 255).
                if (from > to || to > chars.size() || to - from > 255) {
                    Close();
                    return kMapErrFormat;
                }
                tables_[t].assign(chars.begin() + static_cast<std::ptrdiff_t>(from),
                                  chars.begin() + static_cast<std::ptrdiff_t>(to));
            }
            // With 3 slots and 100 characters, the starts lie at 32, the characters at 40, and the
            // row groups follow at 240.
            at = 32 + 2 * (uint64_t{slots} + 1) + 2 * uint64_t{total[0]};
        }
        const uint64_t a = at;
        // Rows run from 0 to r_ inclusive, hence r_ + 1 entries here and in tokenCounts_.
        rowGroups_.resize(size_t{r_} + 1);
        if (!ReadExactAt(*stream_, a, rowGroups_.data(), rowGroups_.size())) {
            Close();
            return kMapErrFormat;
        }
        const uint64_t d = Even(a + r_ + 1);
        if (!ReadU16s(*stream_, d, q_, &groupStarts_)) {
            Close();
            return kMapErrFormat;
        }
        for (size_t g = 0; g < groupStarts_.size(); ++g) {
            // SelectRegion takes neighbouring starts as a range of the c_ entries, so they must
            // not fall or pass c_.
            if (groupStarts_[g] > c_ || (g > 0 && groupStarts_[g] < groupStarts_[g - 1])) {
                Close();
                return kMapErrFormat;
            }
        }
        // Keys, values and descriptors are three parallel arrays of c_ u16 entries, followed by
        // the expansion table. With k1_ = 250 and c_ = 10, the keys lie at 250, the values at 270,
        // the descriptors at k2_ = 290 and the expansion at 310.
        k1_ = d + 2 * uint64_t{q_};
        k2_ = k1_ + 4 * uint64_t{c_};
        const uint64_t e = k1_ + 6 * uint64_t{c_};
        if (!ReadU16s(*stream_, e, x_, &expansion_) ||
            !ReadU16s(*stream_, e + 2 * uint64_t{x_}, size_t{r_} + 1, &tokenCounts_)) {
            Close();
            return kMapErrFormat;
        }
        w_ = Four(e + 2 * uint64_t{x_} + 2 * (uint64_t{r_} + 1));
        uint64_t tokens = 0;
        for (uint16_t n : tokenCounts_) tokens += n;
        // The token area starts behind the 4-byte token entries of all rows and two further u16
        // arrays, which are only skipped. Six tokens, h_ = 7 and j_ = 1 put it 24 + 16 + 4 = 44
        // bytes after w_.
        t_ = w_ + 4 * tokens + 2 * (uint64_t{h_} + 1) + 2 * (uint64_t{j_} + 1);
        if (t_ > sectionBytes_) {
            Close();
            return kMapErrFormat;
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    // No region is chosen yet, so encoding and matching return -1 until SelectRegion succeeds.
    row_ = kNoRow;
    return kMapOk;
}

// The offsets keep their old values; SelectRegion, which reads through them, refuses to run
// without a stream.
void CodePage::Close() {
    stream_.reset();
    tables_.clear();
    rowGroups_.clear();
    groupStarts_.clear();
    expansion_.clear();
    tokenCounts_.clear();
    keys_.clear();
    values_.clear();
    descriptors_.clear();
    tokens_.clear();
    groupSize_ = 0;
    row_ = kNoRow;
    c_ = h_ = 0;
    j_ = x_ = r_ = q_ = 0;
}

// Codes count from 1 through the shared table and then on into the slot's own. With 100 shared
// characters, code 100 is the last shared one and code 101 the first of the slot. Only the shorter
// of the two spans is filled.
void CodePage::Decode(std::span<const uint8_t> codes, std::span<char16_t> out, int slot) const {
    const size_t n = std::min(codes.size(), out.size());
    if (tables_.empty()) {
        for (size_t k = 0; k < n; ++k) out[k] = codes[k];
        return;
    }
    const std::vector<char16_t>& shared = tables_[0];
    const std::vector<char16_t>* own =
        slot >= 0 && static_cast<size_t>(slot) + 1 < tables_.size() ? &tables_[static_cast<size_t>(slot) + 1] : nullptr;
    for (size_t k = 0; k < n; ++k) {
        // Code 0, codes past the slot's table and slots past the map's
        // languages have no character.
        const int c = codes[k] - 1;
        char16_t u = kUndecodable;
        if (c >= 0 && static_cast<size_t>(c) < shared.size()) {
            u = shared[static_cast<size_t>(c)];
        } else if (c >= 0 && own && static_cast<size_t>(c) - shared.size() < own->size()) {
            u = (*own)[static_cast<size_t>(c) - shared.size()];
        }
        out[k] = u;
    }
}

// Loads everything into locals first, so a failed read leaves the previous region in use. kNoRow
// asks for the last row, and choosing the current row again costs no reads.
int CodePage::SelectRegion(int row) {
    if (!stream_) return -1;
    if (row == kNoRow) row = r_;
    if (row < 0 || row > r_) return -1;
    if (row == row_) return 0;
    const uint8_t g = rowGroups_[static_cast<size_t>(row)];
    size_t first = 0, end = 0;
    // A row whose group number lies past the group table gets an empty group; encoding then
    // returns -1, though its tokens are still loaded.
    if (g < groupStarts_.size()) {
        first = groupStarts_[g];
        end = g + 1u < groupStarts_.size() ? groupStarts_[g + 1u] : c_;
    }
    std::vector<uint16_t> keys, values, descriptors;
    const size_t m = end > first ? end - first : 0;
    if (!ReadU16s(*stream_, k1_ + 2 * first, m, &keys) ||
        !ReadU16s(*stream_, k1_ + 2 * uint64_t{c_} + 2 * first, m, &values) ||
        !ReadU16s(*stream_, k2_ + 2 * first, m, &descriptors)) {
        return -1;
    }
    uint64_t before = 0;
    // Token entries are stored row after row. With counts 3, 5 and 2, row 2 starts after 8
    // entries, 32 bytes past w_.
    for (int k = 0; k < row; ++k) before += tokenCounts_[static_cast<size_t>(k)];
    const size_t count = tokenCounts_[static_cast<size_t>(row)];
    std::vector<uint8_t> raw(count * 4);
    if (!ReadExactAt(*stream_, w_ + 4 * before, raw.data(), raw.size())) return -1;
    std::vector<Token> tokens(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t d = GetU32le(&raw[4 * k]);
        Token& t = tokens[k];
        // Bits 24 to 26 hold the length, at most 7, and the low 24 bits the offset into the token
        // area: 0x03000010 means 3 code bytes at t_ + 16.
        t.length = static_cast<uint8_t>((d >> 24) & 7);
        // Token codes must lie in the token area of the section.
        if (!ReadExactAt(*stream_, t_ + (d & 0xFFFFFF), t.codes.data(), t.length)) return -1;
    }
    // The arrays keep their room for the next region.
    keys_ = std::move(keys);
    values_ = std::move(values);
    descriptors_ = std::move(descriptors);
    groupSize_ = m;
    tokens_ = std::move(tokens);
    row_ = row;
    return 0;
}

// Returns the number of codes written, 1 to 4, or 0 if the character has none, so out needs room
// for 4. The lookup relies on the group's keys being in ascending order.
int CodePage::EncodeOne(char16_t c, uint16_t* out) const {
    auto find = [&](char16_t ch) -> int64_t {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), ch);
        return it != keys_.end() && *it == ch ? it - keys_.begin() : -1;
    };
    int64_t at = find(c);
    if (at < 0) {
        char16_t letters[2];
        int count = 0;
        // A character without its own key is tried once more by the first letter of its folded
        // form; a second letter is ignored.
        FoldChar(c, letters, &count);
        if (count == 0) return 0;
        at = find(letters[0]);
        if (at < 0) return 0;
    }
    // The top two bits count the further codes, the next five say where they start in the
    // expansion table, and the low nine are the first code. 0x4641 gives code 65 followed by
    // expansion_[3], so 2 codes.
    const uint16_t d = descriptors_[static_cast<size_t>(at)];
    const int further = d >> 14;
    const size_t first = (d >> 9) & 0x1F;
    // Expansion codes past the table leave the character uncodable.
    if (first + static_cast<size_t>(further) > expansion_.size()) return 0;
    out[0] = d & 0x1FF;
    for (int k = 0; k < further; ++k) out[1 + k] = expansion_[first + static_cast<size_t>(k)];
    return further + 1;
}

int CodePage::EncodeChars(CodedChar* chars, int n) const {
    if (n <= 0 || row_ == kNoRow || groupSize_ == 0) return -1;
    for (int k = 0; k < n; ++k) {
        CodedChar& cc = chars[k];
        const int count = EncodeOne(cc.ch, cc.codes.data());
        // One uncodable character fails the whole call, although the entries before it have
        // already been filled in.
        if (count == 0) return -1;
        cc.count = static_cast<uint8_t>(count);
    }
    return 0;
}

int CodePage::MatchTokens(const CodedChar* chars, int n, TokenMatch* out) const {
    out->count = 0;
    if (n <= 0 || row_ == kNoRow || groupSize_ == 0) return -1;
    // Only the first 8 codes decide; past the buffer the count only needs
    // to stay above every token's length.
    std::array<uint16_t, 64> seq{};
    int s = 0;
    for (int k = 0; k < n; ++k) {
        uint16_t codes[4];
        const int count = EncodeOne(chars[k].ch, codes);
        if (count == 0) return -1;
        for (int i = 0; i < count; ++i) {
            // The loop runs on when the buffer is full, so an uncodable character further back
            // still makes the call fail.
            if (static_cast<size_t>(s) < seq.size()) {
                seq[static_cast<size_t>(s)] = codes[i];
                ++s;
            }
        }
    }
    return MatchTokenCodes(seq.data(), s, out);
}

// Returns 0 even when nothing matches; out->count tells whether there were hits. For tokens {5},
// {5,7} and {5,7,9}, the codes {5,7} record token 2 and then token 1, both consuming 2, while
// {5,8} records only token 0, consuming 1.
int CodePage::MatchTokenCodes(const uint16_t* seq, int sCodes, TokenMatch* out) const {
    out->count = 0;
    if (sCodes <= 0 || row_ == kNoRow) return -1;
    const size_t s = static_cast<size_t>(sCodes);
    // Walks backwards over tokens expected in ascending order, so longer tokens come before their
    // own prefixes.
    for (size_t t = tokens_.size(); t-- > 0;) {
        const Token& tok = tokens_[t];
        const size_t k = tok.length;
        // A token of no codes would let a trie walk descend without
        // consuming anything.
        if (k == 0) continue;
        const uint16_t f = tok.codes[0];
        // In ascending order, the tokens still ahead have first codes no higher than this one, so
        // none of them can match.
        if (seq[0] > f) break;
        if (seq[0] < f) continue;
        auto equal = [&](size_t len) {
            for (size_t i = 0; i < len; ++i) {
                if (tok.codes[i] != seq[i]) return false;
            }
            return true;
        };
        auto record = [&](size_t consumed) {
            if (out->count >= TokenMatch::kMax) return false;
            out->consumed[out->count] = static_cast<uint8_t>(consumed);
            out->tokens[out->count] = static_cast<uint16_t>(t);
            ++out->count;
            return true;
        };
        if (s == k && equal(k)) {
            record(s);
            break;
        }
        // The input ends inside this token. Other tokens may continue it too, so the scan goes on
        // until the result is full.
        if (s < k && equal(s)) {
            if (!record(s)) break;
            continue;
        }
        // The whole token is a prefix of the input. Being met first, it is the longest such token,
        // and the scan stops.
        if (s > k && equal(k)) {
            record(k);
            break;
        }
    }
    return 0;
}

// 255 means there is no such token and cannot be mistaken for a length, which is at most 7; codes
// needs room for that many.
int CodePage::GetToken(int i, uint16_t* codes) const {
    if (row_ == kNoRow || i < 0 || static_cast<size_t>(i) >= tokens_.size()) return 255;
    const Token& t = tokens_[static_cast<size_t>(i)];
    for (size_t k = 0; k < t.length; ++k) codes[k] = t.codes[k];
    return t.length;
}

}  // namespace nav::search
