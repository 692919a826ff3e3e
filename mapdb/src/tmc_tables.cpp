/*
 * Reads traffic location tables and event texts from two map sections, fetching most records from
 * the stream when they are asked for. For locations, one table is selected by code, then one
 * location in it; the name, linear and road-number calls work on that pair, so FindLocation must
 * succeed first. Names are found through reference words that lead into string entry arrays shared
 * by the tables. The text table instead keeps one block of entries per language slot and picks the
 * block on each call. Last comes a fixed lookup from language and country to a row number.
 */
#include "nav/mapdb/tmc_tables.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/text/text.h"

namespace nav {

namespace {

constexpr uint32_t kHeaderAt = 512;
constexpr uint32_t kDescriptorsAt = 536;
constexpr size_t kAreaSize = 8;
constexpr size_t kLinearSize = 24;
constexpr size_t kPointSize = 32;
constexpr uint32_t kNoName = 0xFFFFFF;

uint64_t Even(uint64_t v) { return (v + 1) & ~uint64_t{1}; }
uint64_t Four(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

TmcLinear DecodeLinear(const uint8_t* b) {
    ByteReader r(b, kLinearSize);
    TmcLinear l;
    l.value0 = r.u16le();
    l.value2 = r.u16le();
    l.parent = r.u16le();
    l.value6 = r.u16le();
    l.byte8 = r.u8();
    l.byte9 = r.u8();
    l.roadNumber = r.u16le();
    l.roadName = r.u32le();
    l.firstName = r.u32le();
    l.secondName = r.u32le();
    return l;
}

}  // namespace

// ---- TmcLocationTable ----

int TmcLocationTable::Open(MapDb* db) {
    // Starting closed, and closing again on failure, means a repeated Open never mixes old tables
    // with a new stream.
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotTmcTable1) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    sectionBytes_ = SectionBytesOf(*stream_);
    uint8_t h[24];
    if (!ReadTextSectionHead(*stream_, kHeaderAt, h, sizeof h, &version_)) {
        Close();
        return kMapErrFormat;
    }
    ByteReader r(h, sizeof h);
    aAt_ = r.u32le();
    bAt_ = r.u32le();
    bCount_ = r.u32le();
    aCount_ = r.u16le();
    const uint8_t t = r.u8();
    r.skip(1);
    // bufferSize_ caps the point data of one location, and lastLength_ gives the length for the
    // very last point, which has no successor to measure against.
    bufferSize_ = r.u16le();
    lastLength_ = r.u16le();
    std::vector<uint8_t> d(size_t{t} * 12);
    try {
        tables_.resize(t);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    if (!ReadExactAt(*stream_, kDescriptorsAt, d.data(), d.size())) {
        Close();
        return kMapErrFormat;
    }
    ByteReader dr(d.data(), d.size());
    for (auto& td : tables_) {
        td.code = dr.u16le();
        td.points = dr.u16le();
        td.linears = dr.u16le();
        td.areas = dr.u16le();
        td.dataAt = dr.u32le();
        td.locations = uint32_t{td.points} + td.linears + td.areas;
    }
    // The string tables' entry arrays must lie in the section.
    if (uint64_t{aAt_} + 4 * uint64_t{aCount_} > sectionBytes_ || uint64_t{bAt_} + 4 * uint64_t{bCount_} > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    return kMapOk;
}

void TmcLocationTable::Close() {
    stream_.reset();
    tables_.clear();
    languages_.clear();
    table_ = -1;
    loc_ = {};
    version_ = 0;
}

// An unknown code leaves the current table selected, while a failed read leaves none. The binary
// search needs the descriptors in ascending code order.
int TmcLocationTable::SelectTable(uint16_t code) {
    if (!stream_) return kTmcNotFound;
    if (table_ >= 0 && tables_[static_cast<size_t>(table_)].code == code) return kMapOk;
    const auto it = std::lower_bound(tables_.begin(), tables_.end(), code,
                                     [](const TmcTableDescriptor& d, uint16_t c) { return d.code < c; });
    if (it == tables_.end() || it->code != code) return kTmcNotFound;
    table_ = -1;
    // The loaded location belongs to the old table, so it must go before another is selected;
    // FindLocation's shortcut compares only location codes.
    loc_ = {};
    languages_.clear();
    const TmcTableDescriptor& td = *it;
    uint8_t first = 0;
    if (!ReadExactAt(*stream_, td.dataAt, &first, 1)) return kMapErrFormat;
    // The low two bits hold the language count minus one and the next two the default: 0x06 means
    // three languages with number 1, counted from 0, as default.
    const size_t n = (first & 3u) + 1;
    languages_.resize(n);
    if (!ReadExactAt(*stream_, uint64_t{td.dataAt} + 1, languages_.data(), n)) return kMapErrFormat;
    defaultLanguage_ = (first >> 2) & 3;
    if (static_cast<size_t>(defaultLanguage_) >= n) defaultLanguage_ = 0;
    // The arrays follow each other. With dataAt 1000, two languages and five locations, the codes
    // start at Even(1003) = 1004 and the descriptors at Four(1014) = 1016, followed by areas,
    // linears and points.
    codesAt_ = Even(uint64_t{td.dataAt} + 1 + n);
    descriptorsAt_ = Four(codesAt_ + 2 * uint64_t{td.locations});
    areasAt_ = descriptorsAt_ + 4 * uint64_t{td.locations};
    linearsAt_ = areasAt_ + kAreaSize * td.areas;
    pointsAt_ = linearsAt_ + kLinearSize * td.linears;
    // The points come last, so this one test bounds the arrays before them too.
    if (pointsAt_ + kPointSize * td.points > sectionBytes_) return kMapErrFormat;
    table_ = static_cast<int32_t>(it - tables_.begin());
    return kMapOk;
}

// codes may be null when only the count is wanted. The list it fills is in file order and can be
// handed to FindLocation as sorted.
int TmcLocationTable::GetCodes(uint16_t tableCode, uint32_t* count, std::vector<uint16_t>* codes) {
    const int err = SelectTable(tableCode);
    if (err != 0) return err;
    const TmcTableDescriptor& td = tables_[static_cast<size_t>(table_)];
    *count = td.locations;
    if (!codes) return kMapOk;
    std::vector<uint8_t> raw(size_t{td.locations} * 2);
    if (!ReadExactAt(*stream_, codesAt_, raw.data(), raw.size())) return kMapErrFormat;
    codes->resize(td.locations);
    for (size_t k = 0; k < codes->size(); ++k) (*codes)[k] = GetU16le(&raw[2 * k]);
    return kMapOk;
}

// A non-empty sorted list replaces the search in the section. It must be the full code list of
// this table, because the position found in it is also the descriptor's index.
int TmcLocationTable::FindLocation(uint16_t tableCode, uint16_t code, std::span<const uint16_t> sorted) {
    const int err = SelectTable(tableCode);
    if (err != 0) return err;
    if (loc_.index >= 0 && loc_.code == code) return kMapOk;
    const TmcTableDescriptor& td = tables_[static_cast<size_t>(table_)];
    int64_t index = -1;
    if (!sorted.empty()) {
        const size_t n = std::min<size_t>(sorted.size(), td.locations);
        const auto it = std::lower_bound(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n), code);
        if (it != sorted.begin() + static_cast<std::ptrdiff_t>(n) && *it == code) index = it - sorted.begin();
    } else {
        uint32_t lo = 0, hi = td.locations;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            uint8_t b[2];
            if (!ReadExactAt(*stream_, codesAt_ + 2 * uint64_t{mid}, b, 2)) return kMapErrFormat;
            const uint16_t v = GetU16le(b);
            if (v == code) {
                index = mid;
                break;
            }
            if (v < code) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
    }
    if (index < 0) return kTmcNotFound;
    // Built aside and stored only at the end, so a failed search or read keeps the previous
    // location.
    TmcLocation l;
    l.code = code;
    l.index = static_cast<int32_t>(index);
    uint8_t d[4];
    if (!ReadExactAt(*stream_, descriptorsAt_ + 4 * static_cast<uint64_t>(index), d, 4)) return kMapErrFormat;
    l.descriptor = GetU32le(d);
    // Descriptor 0x00010005 is kind 1, a linear, with record number 5. The number is checked
    // against the matching count before it is used to address a record.
    l.kind = static_cast<int>((l.descriptor >> 16) & 3);
    l.number = static_cast<uint16_t>(l.descriptor & 0xFFFF);
    if (l.kind == 2) {
        if (l.number >= td.areas) return kMapErrFormat;
        uint8_t a[kAreaSize];
        if (!ReadExactAt(*stream_, areasAt_ + kAreaSize * l.number, a, sizeof a)) return kMapErrFormat;
        l.areaParent = GetU16le(a);
        l.areaByte2 = a[2];
        l.areaByte3 = a[3];
        l.areaName = GetU32le(a + 4);
    } else if (l.kind == 1) {
        if (l.number >= td.linears) return kMapErrFormat;
        uint8_t a[kLinearSize];
        if (!ReadExactAt(*stream_, linearsAt_ + kLinearSize * l.number, a, sizeof a)) return kMapErrFormat;
        l.linear = DecodeLinear(a);
    } else if (l.kind == 0) {
        if (l.number >= td.points) return kMapErrFormat;
        uint8_t a[kPointSize];
        if (!ReadExactAt(*stream_, pointsAt_ + kPointSize * l.number, a, sizeof a)) return kMapErrFormat;
        ByteReader r(a, sizeof a);
        const uint32_t word = r.u32le();
        l.negative = r.u16le();
        l.positive = r.u16le();
        l.value8 = r.u32le();
        l.value12 = r.u32le();
        l.firstName = r.u32le();
        l.secondName = r.u32le();
        l.byte24 = r.u8();
        l.byte25 = r.u8();
        l.linear1 = r.u16le();
        l.linear2 = r.u16le();
        l.value30 = r.u16le();
        // The first word shares its bits between the group count and the position of the point
        // data: 8 and 24 bits in version 0x2002, 7 and 25 otherwise.
        l.groupCount = static_cast<uint8_t>(version_ == 0x2002 ? word >> 24 : word >> 25);
    } else {
        return kMapErrFormat;
    }
    loc_ = std::move(l);
    // Unreadable point data does not fail the lookup; the location stays usable without its link
    // groups.
    if (loc_.kind == 0 && loc_.groupCount > 0 && ReadPointData() != 0) loc_.pointData.clear();
    return kMapOk;
}

// No length is stored per point, so it is the distance to the next point's data, to the next table
// for a table's last point, or lastLength_ for the last of all. Returns 0 on success and -1
// otherwise.
int TmcLocationTable::ReadPointData() {
    const TmcTableDescriptor& td = tables_[static_cast<size_t>(table_)];
    auto positionOf = [&](uint16_t point, uint64_t* pos) {
        uint8_t w[4];
        if (!ReadExactAt(*stream_, pointsAt_ + kPointSize * point, w, 4)) return false;
        const uint32_t word = GetU32le(w);
        *pos = version_ == 0x2002 ? uint64_t{word & 0xFFFFFF} * 4 : uint64_t{word & 0x1FFFFFF};
        return true;
    };
    uint64_t start = 0;
    if (!positionOf(loc_.number, &start)) return -1;
    start = Four(start);
    uint32_t length = 0;
    if (uint32_t{loc_.number} + 1 < td.points) {
        uint64_t next = 0;
        if (!positionOf(static_cast<uint16_t>(loc_.number + 1), &next)) return -1;
        length = static_cast<uint32_t>((Four(next) - start) & 0xFFFF);
    } else if (static_cast<size_t>(table_) + 1 < tables_.size()) {
        length = static_cast<uint32_t>((tables_[static_cast<size_t>(table_) + 1].dataAt - start) & 0xFFFF);
    } else {
        length = lastLength_;
    }
    // The length must fit the point-data buffer of the header.
    if (length > bufferSize_) return -1;
    std::vector<uint8_t> data(length);
    if (!ReadExactAt(*stream_, start, data.data(), length)) return -1;
    loc_.pointData = std::move(data);
    return 0;
}

std::vector<TmcPointGroup> TmcLocationTable::LinkGroups() const {
    std::vector<TmcPointGroup> out;
    if (loc_.kind != 0) return out;
    ByteReader r(loc_.pointData.data(), loc_.pointData.size());
    for (int g = 0; g < loc_.groupCount; ++g) {
        r.align(4);
        const uint32_t v = r.u32le();
        // The count has ten bits, its upper two stored below its lower eight. 0x05400007 holds 1 *
        // 256 + 5 = 261 words for tile 7, followed by 33 bytes of direction bits.
        const size_t c = (((v >> 22) & 3) << 8) | (v >> 24);
        const LeArray<uint16_t> words = r.array<uint16_t>(c);
        const std::span<const uint8_t> bits = r.take((c + 7) / 8);
        // Groups decoded before the data ran out are still returned.
        if (r.failed()) break;
        TmcPointGroup grp;
        grp.tile = v & 0x3FFFFF;
        for (size_t k = 0; k < c; ++k) {
            grp.words.push_back(words[k]);
            // Directions are packed from the lowest bit up: word 10 uses bit 2 of byte 1.
            grp.directions.push_back(static_cast<uint8_t>((bits[k / 8] >> (k % 8)) & 1));
        }
        out.push_back(std::move(grp));
    }
    return out;
}

// Returns 1 or 0, not an error code. The range check matters because the point records follow the
// linears directly.
int TmcLocationTable::ReadEntry(uint16_t linear, TmcLinear* out) {
    if (table_ < 0 || linear >= tables_[static_cast<size_t>(table_)].linears) return 0;
    uint8_t a[kLinearSize];
    if (!ReadExactAt(*stream_, linearsAt_ + kLinearSize * linear, a, sizeof a)) return 0;
    *out = DecodeLinear(a);
    return 1;
}

// An entry holds the length in its top byte and, below it, an offset from the end of the entry
// array. The text is not terminated, and 0 stands for an empty string as well as for failure.
int TmcLocationTable::GetString(uint32_t entriesAt, uint32_t count, uint32_t index, char* buffer, int capacity) {
    if (!stream_ || index >= count) return 0;
    uint8_t e[4];
    if (!ReadExactAt(*stream_, uint64_t{entriesAt} + 4 * uint64_t{index}, e, 4)) return 0;
    const uint32_t entry = GetU32le(e);
    const int length = static_cast<int>(entry >> 24);
    if (length >= capacity) return 0;
    const uint64_t at = uint64_t{entriesAt} + 4 * uint64_t{count} + (entry & 0xFFFFFF);
    if (!ReadExactAt(*stream_, at, buffer, static_cast<size_t>(length))) return 0;
    return length;
}

int TmcLocationTable::GetStringA(uint32_t index, char* buffer, int capacity) {
    return GetString(aAt_, aCount_, index, buffer, capacity);
}

int TmcLocationTable::GetStringB(uint32_t index, char* buffer, int capacity) {
    return GetString(bAt_, bCount_, index, buffer, capacity);
}

// A reference carries a base index in its low 24 bits and, in the top byte, one bit per language
// present, the highest for language 0. Only present languages have a string, stored in a row from
// the base. Returns the number of UTF-16 units, or -1.
int TmcLocationTable::GetText(uint32_t ref, int language, std::u16string* out) {
    out->clear();
    if (table_ < 0) return -1;
    int k = defaultLanguage_;
    for (size_t i = 0; i < languages_.size(); ++i) {
        if (languages_[i] == language) {
            k = static_cast<int>(i);
            break;
        }
    }
    if ((ref & 0xFFFFFF) == kNoName) return -1;
    const uint32_t mask = ref >> 24;
    if (!(mask & (0x80u >> k))) k = defaultLanguage_;
    // Neither language present: any index taken from here would name
    // another location's string.
    if (!(mask & (0x80u >> k))) return -1;
    int e = -1;
    // The string's place is the number of present languages before k. Mask 0xA0 has languages 0
    // and 2, so with base 100 language 2 gives e = 1 and index 101.
    for (int b = 0; b <= k; ++b) {
        if (mask & (0x80u >> b)) ++e;
    }
    char bytes[256];
    const int n = GetStringB((ref & 0xFFFFFF) + static_cast<uint32_t>(e), bytes, 256);
    if (n <= 0) return -1;
    char16_t units[257];
    const size_t len = Utf8ToUtf16(std::string_view(bytes, static_cast<size_t>(n)), units);
    out->assign(units, len);
    return static_cast<int>(len);
}

int TmcLocationTable::GetPrimaryName(int language, std::u16string* out) {
    if (loc_.index < 0) return -1;
    const uint32_t ref = loc_.kind == 0 ? loc_.firstName : loc_.kind == 1 ? loc_.linear.firstName : loc_.areaName;
    return GetText(ref, language, out);
}

// A linear answers with itself, an area has none, and a point offers two numbers of which the
// other is used when the preferred one is kTmcNone.
int TmcLocationTable::LinearOf(bool preferSecond, TmcLinear* out) {
    if (loc_.index < 0 || loc_.kind == 2) return 0;
    if (loc_.kind == 1) {
        *out = loc_.linear;
        return 1;
    }
    uint16_t n = preferSecond ? loc_.linear2 : loc_.linear1;
    if (n == kTmcNone) n = preferSecond ? loc_.linear1 : loc_.linear2;
    if (n == kTmcNone) return 0;
    return ReadEntry(n, out);
}

int TmcLocationTable::GetLinearFirstName(int language, std::u16string* out) {
    TmcLinear l;
    if (!LinearOf(false, &l)) return -1;
    return GetText(l.firstName, language, out);
}

int TmcLocationTable::GetLinearSecondName(int language, std::u16string* out) {
    TmcLinear l;
    if (!LinearOf(false, &l)) return -1;
    return GetText(l.secondName, language, out);
}

int TmcLocationTable::GetLinearRoadName(int language, std::u16string* out) {
    TmcLinear l;
    if (!LinearOf(true, &l)) return -1;
    // A parent chain without repeats cannot be longer than the number of linears, so this bound
    // ends the climb even if parents form a loop.
    const uint32_t steps = table_ >= 0 ? tables_[static_cast<size_t>(table_)].linears : 0;
    for (uint32_t k = 0; k <= steps; ++k) {
        const int n = GetText(l.roadName, language, out);
        if (n > 0) return n;
        if (l.parent == kTmcNone || !ReadEntry(l.parent, &l)) return -1;
    }
    return -1;
}

// The nearest linear that has a number decides. If its string cannot be read the search stops,
// whereas GetLinearRoadName goes on to the parent.
int TmcLocationTable::GetRoadNumber(std::string* out) {
    out->clear();
    TmcLinear l;
    if (!LinearOf(true, &l)) return -1;
    const uint32_t steps = table_ >= 0 ? tables_[static_cast<size_t>(table_)].linears : 0;
    for (uint32_t k = 0; k <= steps; ++k) {
        if (l.roadNumber != kTmcNone) {
            char b[256];
            const int n = GetStringA(l.roadNumber, b, 256);
            if (n <= 0) return -1;
            out->assign(b, static_cast<size_t>(n));
            return n;
        }
        if (l.parent == kTmcNone || !ReadEntry(l.parent, &l)) return -1;
    }
    return -1;
}

// ---- TmcTextTable ----

int TmcTextTable::Open(MapDb* db) {
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotTmcTable2) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    uint8_t head[18];
    uint8_t h[3];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || GetU16le(head + 16) != 0x2000 ||
        !ReadExactAt(*stream_, 512, h, sizeof h)) {
        Close();
        return kMapErrFormat;
    }
    c_ = GetU16le(h);
    l_ = h[2];
    // Slot 0 has no language byte of its own, so only l_ - 1 bytes are stored.
    const size_t langs = l_ >= 2 ? l_ - 1u : 0u;
    try {
        languages_.resize(langs);
        codes_.resize(c_);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    if (!ReadExactAt(*stream_, 515, languages_.data(), langs)) {
        Close();
        return kMapErrFormat;
    }
    size_t tables = 1;
    for (uint8_t b : languages_) tables += (b & 0x80) ? 1 : 0;
    // The codes start on an even position: with an odd slot count the
    // byte after the language bytes is padding.
    const uint64_t codesAt = Even(515 + langs);
    std::vector<uint8_t> raw(size_t{c_} * 2);
    if (!ReadExactAt(*stream_, codesAt, raw.data(), raw.size())) {
        Close();
        return kMapErrFormat;
    }
    for (size_t k = 0; k < codes_.size(); ++k) codes_[k] = GetU16le(&raw[2 * k]);
    // With three language bytes, four slots and ten codes, the codes start at 518 and end at 538,
    // the entries start at 540 and the character tables at 540 + 4 * 4 * 10 = 700.
    const uint64_t entries = Four(codesAt + raw.size());
    const uint64_t charTables = entries + 4 * uint64_t{l_} * c_;
    const uint64_t data = charTables + 1024 * uint64_t{tables};
    if (data > SectionBytesOf(*stream_)) {
        Close();
        return kMapErrFormat;
    }
    entriesAt_ = static_cast<uint32_t>(entries);
    charTablesAt_ = static_cast<uint32_t>(charTables);
    dataAt_ = static_cast<uint32_t>(data);
    return kMapOk;
}

void TmcTextTable::Close() {
    stream_.reset();
    languages_.clear();
    codes_.clear();
    c_ = 0;
    l_ = 0;
    slot_ = 0;
    language_ = 255;
}

// Only the low five bits of a language byte are the code. An unknown code selects slot 0, and 255
// marks that no language is cached, which no five-bit value can equal.
int TmcTextTable::SelectLanguage(uint8_t code) {
    if (code == language_) return slot_;
    for (size_t i = 0; i < languages_.size(); ++i) {
        if ((languages_[i] & 0x1F) == code) {
            language_ = code;
            slot_ = static_cast<int>(i) + 1;
            return slot_;
        }
    }
    language_ = 255;
    slot_ = 0;
    return 0;
}

int TmcTextTable::ReadString(uint32_t n, char* buffer, int size) {
    if (!stream_ || buffer == nullptr || size <= 0 || uint64_t{n} >= uint64_t{l_} * c_) return 0;
    uint8_t e[4];
    if (!ReadExactAt(*stream_, uint64_t{entriesAt_} + 4 * uint64_t{n}, e, 4)) return 0;
    const uint32_t entry = GetU32le(e);
    const int length = static_cast<int>(entry >> 24);
    if (length >= size) return 0;
    if (!ReadExactAt(*stream_, uint64_t{dataAt_} + (entry & 0xFFFFFF), buffer, static_cast<size_t>(length))) return 0;
    buffer[length] = 0;
    return length;
}

int TmcTextTable::GetEventText(uint8_t language, int index, char* buffer, int size) {
    if (index < 0 || index >= c_) return -1;
    const int block = SelectLanguage(language);
    // Each slot owns c_ consecutive entries: slot 2, index 5 and c_ 1000 give entry 2005. An empty
    // string is reported as -1 and no other slot is tried.
    const int n = ReadString(static_cast<uint32_t>(index) + static_cast<uint32_t>(block) * c_, buffer, size);
    return n > 0 ? n : -1;
}

// ---- Locale table ----

int LookupLocaleIndex(const char* language, const char* country) {
    // The result is the row's position, so the rows must keep their order. No match and a null
    // argument both give 0, which is also the row for en and gb.
    static const char* const kRows[21][2] = {
        {"en", "gb"}, {"fr", "fr"}, {"de", "de"}, {"du", "nl"}, {"sv", "se"}, {"fi", "fi"}, {"da", "dk"},
        {"es", "es"}, {"it", "it"}, {"no", "no"}, {"pt", "pt"}, {"en", "us"}, {"es", "us"}, {"fr", "ca"},
        {"ko", "kr"}, {"en", "au"}, {"zh", "cn"}, {"pt", "br"}, {"ru", "ru"}, {"pl", "pl"}, {"du", "be"},
    };
    auto same = [](const char* a, const char* b) {
        if (!a) return false;
        for (; *a && *b; ++a, ++b) {
            // Only the caller's letter is lowered, so the rows must be written in lower case.
            if (std::tolower(static_cast<unsigned char>(*a)) != *b) return false;
        }
        return *a == 0 && *b == 0;
    };
    for (int k = 0; k < 21; ++k) {
        if (same(language, kRows[k][0]) && same(country, kRows[k][1])) return k;
    }
    return 0;
}

}  // namespace nav
