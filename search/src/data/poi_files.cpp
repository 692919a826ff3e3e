/*
 * Reads points of interest from four sections of an extra map file. PoiTileIndex maps tile
 * coordinates to tile numbers and back, PoiTileReader loads one tile's points at a time, PoiFile
 * holds names, list order and details by record, and PoiDetailFile holds grouped entry words. A
 * record's position goes from PoiFile through the tile reader to the index, so the index must be
 * open before tiles are loaded, and both must outlive their users. Sizes are checked against the
 * section when it is opened; later reads depend on the counts kept then.
 */
#include "nav/search/poi_files.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/text/text.h"

namespace nav::search {

namespace {

constexpr uint32_t kPoiTileIndexSection = 0;
constexpr uint32_t kPoiFileSection = 1;
constexpr uint32_t kPoiDetailSection = 2;
constexpr uint32_t kPoiBlockSection = 3;

constexpr uint64_t kPoiHeaderAt = 512;
constexpr uint64_t kPoiRecordTablesAt = 524;
constexpr uint64_t kPoiGroupsAt = 520;
constexpr uint32_t kPoiBlockDirectoryAt = 4096;
constexpr uint32_t kPoiDetailRecordSize = 12;
constexpr uint32_t kPoiNoGroup = 0xFFFFFFFFu;
constexpr size_t kPoiBlockHeadSize = 6;

uint64_t PoiAlignUp4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// Opens a section of the extra file with its size, checking the magic at
// 16: 0, -105 or -101.
int OpenPoiSection(MapDb* db, int extraIndex, uint32_t section, std::unique_ptr<MapStream>* out,
                   uint64_t* bytes) {
    out->reset();
    std::unique_ptr<MapStream> s = db ? OpenExtraMapStream(db, extraIndex, section) : nullptr;
    if (!s) return kMapErrMissing;
    *bytes = SectionBytesOf(*s);
    if (*bytes == 0) return kMapErrMissing;
    uint8_t magic[2];
    if (!ReadExactAt(*s, 16, magic, sizeof magic) || GetU16le(magic) != kPoiMagic) return kMapErrFormat;
    *out = std::move(s);
    return kMapOk;
}

// Little-endian, for widths 1 to 4: the bytes 34 12 (hex) with width 2 give 0x1234.
uint32_t PoiUintOfWidth(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < width; ++k) v |= uint32_t{p[k]} << (8 * k);
    return v;
}

}  // namespace

// --- PoiTileIndex ------------------------------------------------------------

int PoiTileIndex::Open(MapDb* db, int extraIndex) {
    Close();
    std::unique_ptr<MapStream> s;
    uint64_t bytes = 0;
    if (const int err = OpenPoiSection(db, extraIndex, kPoiTileIndexSection, &s, &bytes); err != kMapOk) {
        return err;
    }
    // From 20 on come the x range, the y range, the tile count and the position of the tile
    // coordinate table. The members are set after the last check, so a failed Open leaves the
    // index closed.
    uint8_t head[16];
    if (!ReadExactAt(*s, 20, head, sizeof head)) return kMapErrFormat;
    const int16_t xmin = static_cast<int16_t>(GetU16le(head));
    const int16_t xmax = static_cast<int16_t>(GetU16le(head + 2));
    const int16_t ymin = static_cast<int16_t>(GetU16le(head + 4));
    const int16_t ymax = static_cast<int16_t>(GetU16le(head + 6));
    const uint32_t t = GetU32le(head + 8);
    const uint32_t tableAt = GetU32le(head + 12);
    // One 4-byte row position per y. A range of -2 to 3 has 6 rows, 24 bytes from 512, so the
    // section must reach 536. A reversed range has no rows.
    const uint64_t rows = ymax >= ymin ? uint64_t(ymax - ymin + 1) : 0;
    if (kPoiHeaderAt + 4 * rows > bytes || uint64_t{tableAt} + 4 * uint64_t{t} > bytes) return kMapErrFormat;
    try {
        std::vector<uint8_t> raw(size_t{t} * 4);
        if (t && !ReadExactAt(*s, tableAt, raw.data(), raw.size())) return kMapErrFormat;
        tileXY_.resize(t);
        for (size_t k = 0; k < t; ++k) tileXY_[k] = GetU32le(&raw[4 * k]);
    } catch (const std::bad_alloc&) {
        tileXY_.clear();
        return kMapErrNoMemory;
    }
    db_ = db;
    extra_ = extraIndex;
    xmin_ = xmin;
    xmax_ = xmax;
    ymin_ = ymin;
    ymax_ = ymax;
    t_ = t;
    sectionBytes_ = bytes;
    return kMapOk;
}

void PoiTileIndex::Close() {
    db_ = nullptr;
    xmin_ = ymin_ = 0;
    // A maximum below the minimum makes the range empty, so a closed index covers no tile.
    xmax_ = ymax_ = -1;
    t_ = 0;
    sectionBytes_ = 0;
    tileXY_.clear();
}

void PoiTileIndex::GetRange(int16_t* xmin, int16_t* ymin, int16_t* xmax, int16_t* ymax) const {
    *xmin = xmin_;
    *ymin = ymin_;
    *xmax = xmax_;
    *ymax = ymax_;
}

// The row word for y leads to a row: its first x, its count, then one tile number per x. In a row
// with first = 10 and count = 3, x = 12 reads the word 12 bytes into the row. Gaps, failed reads
// and tile numbers past the table give -1.
int32_t PoiTileIndex::FindTile(int32_t x, int32_t y) {
    if (!db_ || y < ymin_ || y > ymax_) return -1;
    // The stream lives for the look-up only.
    std::unique_ptr<MapStream> s = OpenExtraMapStream(db_, extra_, kPoiTileIndexSection);
    if (!s) return -1;
    uint8_t word[4];
    if (!ReadExactAt(*s, kPoiHeaderAt + 4 * uint64_t(y - ymin_), word, 4)) return -1;
    const uint32_t rowAt = GetU32le(word);
    if (!ReadExactAt(*s, rowAt, word, 4)) return -1;
    const int32_t first = static_cast<int16_t>(GetU16le(word));
    const int32_t count = GetU16le(word + 2);
    if (count == 0 || x < first || x >= first + count) return -1;
    if (!ReadExactAt(*s, uint64_t{rowAt} + 4 * uint64_t(x - first + 1), word, 4)) return -1;
    const uint32_t tile = GetU32le(word);
    return tile < t_ ? static_cast<int32_t>(tile) : -1;
}

// Answers from memory and returns 1 for success, 0 for failure, unlike the readers that return 0
// for success. The low half is x and the high half y, both signed: 0x0003FFFE is x = -2, y = 3.
int PoiTileIndex::GetTileXY(int32_t tile, int16_t* x, int16_t* y) const {
    if (tile < 0 || static_cast<uint32_t>(tile) >= tileXY_.size()) return 0;
    const uint32_t v = tileXY_[static_cast<size_t>(tile)];
    *x = static_cast<int16_t>(v & 0xFFFF);
    *y = static_cast<int16_t>(v >> 16);
    return 1;
}

// --- PoiTileReader -----------------------------------------------------------

int PoiTileReader::Open(PoiTileIndex* index, MapDb* db, int extraIndex) {
    // The stream opened here serves the header checks alone; LoadTile opens its own. The index
    // pointer is kept but not owned.
    Close();
    std::unique_ptr<MapStream> s = db ? OpenExtraMapStream(db, extraIndex, kPoiBlockSection) : nullptr;
    if (!s) return kMapErrMissing;
    const uint64_t bytes = SectionBytesOf(*s);
    if (bytes == 0) return kMapErrMissing;
    uint8_t head[8];
    if (!ReadExactAt(*s, 16, head, sizeof head) || GetU16le(head) != kPoiMagic ||
        GetU16le(head + 2) != kPoiMagic) {
        return kMapErrFormat;
    }
    // The copy buffer holds the largest block, which no section exceeds.
    const uint64_t largest = (uint64_t{GetU32le(head + 4)} + 7) & ~uint64_t{7};
    // Block lengths are multiples of 8, so a declared 1001 becomes 1008. The section size caps it,
    // which keeps a wild value from asking for a huge buffer.
    largest_ = static_cast<uint32_t>(std::min<uint64_t>({largest, bytes, 0xFFFFFFF8u}));
    index_ = index;
    db_ = db;
    extra_ = extraIndex;
    return kMapOk;
}

void PoiTileReader::Close() {
    index_ = nullptr;
    db_ = nullptr;
    largest_ = 0;
    copy_.reset();
    tile_ = -1;
    loaded_ = attempted_ = false;
    first_ = kPoiNoRecord;
    points_.clear();
}

// Copies the tile's block into copy_ and returns its length, 0 for none, or kMapErrNoMemory. One
// directory entry serves 256 tiles: tile 600 uses entry 2, at 4112, and slot 88 of its offset
// table. The descriptor's top two bits give the offset width less one, its low 28 bits the table
// position. Two neighbouring offsets, in units of 8 bytes from base, bound the block: 5 and 9 mean
// 32 bytes starting 40 past base.
int64_t PoiTileReader::ReadBlock(MapStream& s, int32_t tile) {
    uint8_t entry[8];
    if (!ReadExactAt(s, kPoiBlockDirectoryAt + uint64_t(static_cast<uint32_t>(tile) >> 8) * 8, entry, 8)) {
        return 0;
    }
    const uint32_t descriptor = GetU32le(entry);
    const uint32_t base = GetU32le(entry + 4);
    if (base == kPoiNoGroup) return 0;
    const uint32_t width = (descriptor >> 30) + 1;
    uint8_t offsets[8];
    const uint64_t tableAt = uint64_t{descriptor & 0x0FFFFFFFu} + uint64_t(tile & 0xFF) * width;
    if (!ReadExactAt(s, tableAt, offsets, 2 * width)) return 0;
    const uint32_t start = PoiUintOfWidth(offsets, width);
    const uint32_t end = PoiUintOfWidth(offsets + width, width);
    if (end <= start) return 0;
    const uint64_t at = uint64_t{base} + uint64_t{start} * 8;
    const uint64_t length = uint64_t{end - start} * 8;
    // A block the layer does not declare room for is damage: it reads as
    // none wherever it lies, so that no copy can run past the buffer.
    if (length > largest_) return 0;
    // Allocated once at the largest size and reused for later tiles until Close.
    if (!copy_) {
        copy_.reset(new (std::nothrow) uint8_t[largest_]);
        if (!copy_) return kMapErrNoMemory;
    }
    if (!ReadExactAt(s, at, copy_.get(), static_cast<size_t>(length))) return 0;
    return static_cast<int64_t>(length);
}

int PoiTileReader::LoadTile(int32_t tile) {
    // Remembers the last tile even when it failed, so asking again does not read the file. Running
    // out of memory is the exception, as it may pass.
    if (attempted_ && tile == tile_) return loaded_ ? 0 : -1;
    tile_ = tile;
    attempted_ = true;
    loaded_ = false;
    first_ = kPoiNoRecord;
    points_.clear();
    if (!index_ || !db_ || index_->GetTileXY(tile, &tileX_, &tileY_) != 1) return -1;
    std::unique_ptr<MapStream> s = OpenExtraMapStream(db_, extra_, kPoiBlockSection);
    if (!s) return -1;
    const int64_t length = ReadBlock(*s, tile);
    if (length < 0) {
        attempted_ = false;  // out of memory: try again next time
        return static_cast<int>(length);
    }
    // A block starts with the first record number (4 bytes) and the point count (2 bytes), then 4
    // bytes per point. A 32-byte block has room for (32 - 6) / 4 = 6 points, so a stored count of
    // 10 is cut to 6.
    if (length < static_cast<int64_t>(kPoiBlockHeadSize)) return -1;
    const uint8_t* b = copy_.get();
    first_ = GetU32le(b);
    // Entries beyond the block are not there.
    const uint32_t count = std::min<uint32_t>(
        GetU16le(b + 4), static_cast<uint32_t>((static_cast<uint64_t>(length) - kPoiBlockHeadSize) / 4));
    loaded_ = true;
    // A tile without records counts as loaded but has no points, so GetEntry refuses any index.
    if (first_ == kPoiNoRecord) return 0;
    try {
        points_.resize(count);
    } catch (const std::bad_alloc&) {
        loaded_ = attempted_ = false;
        return kMapErrNoMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = b + kPoiBlockHeadSize + 4 * size_t{i};
        points_[i] = {static_cast<int16_t>(GetU16le(p)), static_cast<int16_t>(GetU16le(p + 2))};
    }
    return 0;
}

int PoiTileReader::LoadTileAt(int32_t x, int32_t y) {
    const int32_t tile = index_ ? index_->FindTile(x, y) : -1;
    if (tile < 0) {
        // Forgets the previous tile, so that GetEntry does not answer with its points for a place
        // that has no tile.
        tile_ = -1;
        attempted_ = false;
        loaded_ = false;
        points_.clear();
        return -1;
    }
    return LoadTile(tile);
}

int PoiTileReader::GetEntry(uint32_t i, int16_t* x, int16_t* y) const {
    if (!loaded_ || i >= points_.size()) return -1;
    *x = points_[i][0];
    *y = points_[i][1];
    return 0;
}

// --- PoiFile -----------------------------------------------------------------

int PoiFile::Open(MapDb* db, int extraIndex, PoiTileReader* tiles) {
    Close();
    uint64_t bytes = 0;
    if (const int err = OpenPoiSection(db, extraIndex, kPoiFileSection, &general_, &bytes); err != kMapOk) {
        return err;
    }
    uint8_t head[8];
    if (!ReadExactAt(*general_, kPoiHeaderAt, head, sizeof head)) {
        Close();
        return kMapErrFormat;
    }
    // The record tables follow one another, sized by the record count. With n = 3, tile numbers
    // start at 524, entry numbers at 536, code pages at 542, name references at 548, list order at
    // 560, list references at 572 and names at 584. With 10 name bytes, details start at 596 and
    // texts at 632, which the section must reach. How far the texts run is not checked here.
    const uint64_t n = GetU32le(head);
    const uint32_t nameBytes = GetU32le(head + 4);
    tilesAt_ = kPoiRecordTablesAt;
    entriesAt_ = tilesAt_ + 4 * n;
    pagesAt_ = entriesAt_ + 2 * n;
    refsAt_ = PoiAlignUp4(pagesAt_ + n);
    listAt_ = refsAt_ + 4 * n;
    listRefsAt_ = listAt_ + 4 * n;
    nameAreaAt_ = listRefsAt_ + 4 * n;
    detailsAt_ = PoiAlignUp4(nameAreaAt_ + nameBytes);
    textsAt_ = detailsAt_ + kPoiDetailRecordSize * n;
    if (textsAt_ > bytes) {
        Close();
        return kMapErrFormat;
    }
    // Further streams on the same section, so that list, name and detail reads do not share one
    // stream.
    listNames_ = OpenExtraMapStream(db, extraIndex, kPoiFileSection);
    names_ = OpenExtraMapStream(db, extraIndex, kPoiFileSection);
    details_ = OpenExtraMapStream(db, extraIndex, kPoiFileSection);
    if (!listNames_ || !names_ || !details_) {
        Close();
        return kMapErrMissing;
    }
    db_ = db;
    tiles_ = tiles;
    sectionBytes_ = bytes;
    n_ = static_cast<uint32_t>(n);
    nameBytes_ = nameBytes;
    const MapHeader* header = GetMapHeader(db);
    // Form 0 stores two bytes per character; other forms, or a missing header, mean one byte in a
    // code page.
    charWidth_ = header && header->nameForm() == 0 ? 2 : 1;
    offsetX_ = offsetY_ = 0;
    db->GetExtraFileOffset(extraIndex, &offsetX_, &offsetY_);
    return kMapOk;
}

void PoiFile::Close() {
    general_.reset();
    listNames_.reset();
    names_.reset();
    details_.reset();
    db_ = nullptr;
    tiles_ = nullptr;
    sectionBytes_ = 0;
    // A zero count makes the record and list readers refuse before they touch the streams released
    // above.
    n_ = nameBytes_ = 0;
}

bool PoiFile::U32At(MapStream& s, uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!ReadExactAt(s, at, b, 4)) return false;
    *v = GetU32le(b);
    return true;
}

// The reference holds the length in its top 6 bits and a byte offset into the name area in the low
// 26: 0x14000020 is 5 characters at offset 32. length reports the stored length even when the text
// is cut to fit out or cannot be read, so the text's own end is its terminator.
void PoiFile::DecodeName(uint32_t ref, int codePage, uint8_t* length, std::span<char16_t> out) {
    const uint32_t stored = ref >> 26;
    const uint32_t offset = ref & 0x03FFFFFFu;
    *length = static_cast<uint8_t>(stored);
    if (out.empty()) return;
    out[0] = 0;
    const size_t chars = std::min<size_t>({stored, kPoiNameMax, out.size() - 1});
    const size_t width = static_cast<size_t>(charWidth_);
    // A reference past the name area gives no text.
    if (chars == 0 || uint64_t{offset} + uint64_t{stored} * width > nameBytes_) return;
    uint8_t raw[kPoiNameMax * 2];
    if (!ReadExactAt(*names_, nameAreaAt_ + offset, raw, chars * width)) return;
    if (width == 2) {
        // Two-byte names hold their characters themselves.
        for (size_t k = 0; k < chars; ++k) out[k] = static_cast<char16_t>(GetU16le(raw + 2 * k));
    } else {
        CodePageToUtf16(codePage, std::span<const uint8_t>(raw, chars), out.first(chars));
    }
    out[chars] = 0;
}

// Returns 255 when the page cannot be read, the same value GetListName takes as a request to use
// the record's own page.
uint8_t PoiFile::GetCodePage(uint32_t r) {
    uint8_t page = 0;
    if (r >= n_ || !ReadExactAt(*general_, pagesAt_ + r, &page, 1)) return 255;
    return page;
}

// Returns 1 once the reference is read, even if the name itself turns out empty.
int PoiFile::GetNameRef(uint32_t r, uint8_t* length, std::span<char16_t> out) {
    uint32_t ref = 0;
    if (r >= n_ || !U32At(*general_, refsAt_ + 4 * uint64_t{r}, &ref)) return -1;
    DecodeName(ref, GetCodePage(r), length, out);
    return 1;
}

int PoiFile::GetNameOffset(uint32_t r, uint32_t* offset) {
    uint32_t ref = 0;
    if (r >= n_ || !U32At(*general_, refsAt_ + 4 * uint64_t{r}, &ref)) return -1;
    *offset = ref & 0x03FFFFFFu;
    return 1;
}

// p is a place in the list order, not a record number; this table translates one to the other.
int PoiFile::GetListRecord(uint32_t p, uint32_t* record) {
    if (p >= n_ || !U32At(*listNames_, listAt_ + 4 * uint64_t{p}, record)) return -1;
    return 1;
}

// A known code page allows the shorter way through the list's own references. With 255, the record
// is looked up first and its stored page is used.
int PoiFile::GetListName(uint32_t p, uint8_t* length, std::span<char16_t> out, uint8_t codePage) {
    if (p >= n_) return -1;
    if (codePage == 255) {
        uint32_t record = 0;
        if (GetListRecord(p, &record) != 1) return -1;
        return GetNameRef(record, length, out);
    }
    uint32_t ref = 0;
    if (!U32At(*listNames_, listRefsAt_ + 4 * uint64_t{p}, &ref)) return -1;
    DecodeName(ref, codePage, length, out);
    return 1;
}

int PoiFile::GetPosition(uint32_t r, int16_t* tileX, int16_t* tileY, int16_t* pointX, int16_t* pointY) {
    uint32_t tile = 0;
    uint8_t entry[2];
    // The order matters: the tile must be loaded before its entry is read, and numbers above
    // 0x7FFFFFFF are refused before the cast could turn them negative. This replaces the tile held
    // by the reader. The extra file's offset is not yet added.
    if (r >= n_ || !tiles_ || !U32At(*general_, tilesAt_ + 4 * uint64_t{r}, &tile) ||
        !ReadExactAt(*general_, entriesAt_ + 2 * uint64_t{r}, entry, 2) || tile > 0x7FFFFFFFu ||
        tiles_->LoadTile(static_cast<int32_t>(tile)) != 0 ||
        tiles_->GetEntry(GetU16le(entry), pointX, pointY) != 0) {
        return -1;
    }
    *tileX = tiles_->tileX();
    *tileY = tiles_->tileY();
    return 0;
}

int PoiFile::ReadRecord(uint32_t r, PoiRecord* out) {
    *out = PoiRecord{};
    // Only a missing position fails the record; unreadable details or name just leave those fields
    // empty.
    if (GetPosition(r, &out->x, &out->y, &out->pointX, &out->pointY) != 0) return -1;
    out->x = static_cast<int16_t>(out->x + offsetX_);
    out->y = static_cast<int16_t>(out->y + offsetY_);
    uint8_t detail[kPoiDetailRecordSize];
    if (ReadExactAt(*details_, detailsAt_ + uint64_t{kPoiDetailRecordSize} * r, detail, sizeof detail)) {
        // A detail holds a 4-byte text offset, then one length byte per text. With offset 100 and
        // lengths 5, 0 and 7, the first text is at textsAt_ + 100 and the third at textsAt_ + 105.
        uint64_t at = textsAt_ + GetU32le(detail);
        uint8_t raw[255];
        for (int k = 0; k < kPoiTextCount; ++k) {
            const uint8_t stored = detail[4 + k];
            // Each text is read whole so that the next one starts after it;
            // only its first characters are kept. A text past the section
            // ends the texts.
            if (stored == 0) continue;
            if (!ReadExactAt(*details_, at, raw, stored)) break;
            at += stored;
            const size_t kept = std::min<size_t>(stored, kPoiTextLimits[static_cast<size_t>(k)]);
            auto& text = out->texts[static_cast<size_t>(k)];
            DefaultCodePageToUtf16(std::span<const uint8_t>(raw, kept), std::span<char16_t>(text.data(), kept));
            text[kept] = 0;
            out->textLength[static_cast<size_t>(k)] = static_cast<uint8_t>(kept);
        }
    }
    GetNameRef(r, &out->nameLength, out->name);
    return 1;
}

// --- PoiDetailFile -----------------------------------------------------------

int PoiDetailFile::Open(MapDb* db, int extraIndex) {
    Close();
    uint64_t bytes = 0;
    if (const int err = OpenPoiSection(db, extraIndex, kPoiDetailSection, &stream_, &bytes); err != kMapOk) {
        return err;
    }
    // Entry count, then a one-byte group count. The group words start at 520 and the entries right
    // after them, so 3 groups put the entries at 532.
    uint8_t head[5];
    if (!ReadExactAt(*stream_, kPoiHeaderAt, head, sizeof head)) {
        Close();
        return kMapErrFormat;
    }
    const uint32_t entries = GetU32le(head);
    const uint32_t g = head[4];
    entriesAt_ = kPoiGroupsAt + 4 * uint64_t{g};
    if (entriesAt_ + 4 * uint64_t{entries} > bytes) {
        Close();
        return kMapErrFormat;
    }
    try {
        std::vector<uint8_t> raw(size_t{g} * 4);
        if (g && !ReadExactAt(*stream_, kPoiGroupsAt, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        groups_.resize(g);
        for (size_t k = 0; k < g; ++k) groups_[k] = GetU32le(&raw[4 * k]);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    entries_ = entries;
    return kMapOk;
}

void PoiDetailFile::Close() {
    stream_.reset();
    entries_ = 0;
    groups_.clear();
    entriesAt_ = 0;
    foundStart_ = 0;
}

int PoiDetailFile::GetEntry(uint32_t i, uint32_t* word) {
    uint8_t b[4];
    if (i >= entries_ || !ReadExactAt(*stream_, entriesAt_ + 4 * uint64_t{i}, b, 4)) return -1;
    *word = GetU32le(b);
    return 0;
}

// Returns the size of the first group with this key, or 0, and keeps its start for
// ReadGroupEntries. A group word holds the size in its low 24 bits, the key in the next 7 and a
// flag on top, which mode 1 requires. Groups lie in order, so sizes 4, 10 and 6 put the third
// group at entry 14.
uint32_t PoiDetailFile::FindGroup(uint32_t key, int mode) {
    uint64_t start = 0;
    for (const uint32_t g : groups_) {
        const uint32_t count = g & 0xFFFFFF;
        if (((g >> 24) & 0x7F) == (key & 0x7F) && (mode != 1 || (g & 0x80000000u))) {
            if (start >= entries_) return 0;
            foundStart_ = static_cast<uint32_t>(start);
            return static_cast<uint32_t>(std::min<uint64_t>(count, entries_ - start));
        }
        start += count;
    }
    return 0;
}

// Needs a FindGroup that found something, and the count it returned. from is an absolute entry
// index, raised to the group's start if lower: with a start of 14 and a count of 6, from = 17
// reads entries 17 to 19. Returns the number read, which is smaller when out fills up or a read
// fails; adding it to the place reading began gives the next from.
uint32_t PoiDetailFile::ReadGroupEntries(uint32_t from, uint32_t* groupStart, uint32_t count,
                                         std::span<uint32_t> out) {
    *groupStart = foundStart_;
    const uint64_t end = std::min<uint64_t>(uint64_t{foundStart_} + count, entries_);
    uint64_t at = std::max(from, foundStart_);
    uint32_t read = 0;
    uint8_t b[4];
    while (at < end && read < out.size() && ReadExactAt(*stream_, entriesAt_ + 4 * at, b, 4)) {
        out[read++] = GetU32le(b);
        ++at;
    }
    return read;
}

}  // namespace nav::search
