/*
 * Reads pages of numbered sections from a paged container into the caller's memory, inflating
 * those stored as zlib streams. Each way of opening ends in OpenSource and ReadHeaderAndTable,
 * which check the header and load the page table before any page is read; a failure leaves the
 * object closed. ReadSectionPage then turns a section page into a file page and takes the
 * compressed or the plain path. One lock serialises reads of the source and another guards the
 * shared scratch buffers, but opening and closing take neither for the tables, so no read may be
 * running meanwhile.
 */
#include "nav/mapdb/container_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/platform/byte_source.h"
#include "nav/platform/debug_out.h"

namespace nav {

// Header layout (little-endian):
//   0 u32 magic          4 u8 layout A      5 u8 layout B
//   8 char[20] region   32 char[20] edition 52 u32 default place
// 128..159 i32 x 8: origin, lower-left, upper-right, start centre (lon, lat)
// 512 u32 sections  516 u32 pages  520 u32 page shift (low byte)
// 524 u32 table pages T  528 u32 end of page data
// 536 16 bytes per section: u32 first page, u32 page count, 8 unread
// 4092 u32 magic again
namespace {

// Used only in the flagged layout, where the top bit of an offset word marks a compressed page and
// leaves 31 bits for the offset.
constexpr uint32_t kCompressedFlag = 0x80000000u;

// Text of a fixed field, up to its first zero byte.
std::string FixedText(const ByteReader& header, size_t at, size_t n) {
    const std::span<const uint8_t> field = header.slice(at, n).take(n);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

// Only copies the values out; the counts and the page shift are not checked until
// ReadHeaderAndTable does so.
void DecodeHeader(const std::vector<uint8_t>& bytes, ContainerHeader& h) {
    ByteReader r(bytes.data(), bytes.size());
    h.layoutA = r.u8At(4);
    h.layoutB = r.u8At(5);
    h.regionCode = FixedText(r, 8, 20);
    h.editionTag = FixedText(r, 32, 20);
    h.defaultPlace = r.u32leAt(52);
    r.seek(128);
    h.originLon = r.i32le();
    h.originLat = r.i32le();
    h.lowerLeftLon = r.i32le();
    h.lowerLeftLat = r.i32le();
    h.upperRightLon = r.i32le();
    h.upperRightLat = r.i32le();
    h.startLon = r.i32le();
    h.startLat = r.i32le();
    r.seek(512);
    h.sectionCount = r.u32le();
    h.pageCount = r.u32le();
    h.pageShift = static_cast<uint8_t>(r.u32le() & 0xFF);
    h.tablePages = r.u32le();
    h.endOfData = r.u32le();
}

}  // namespace

// The number of scratch buffers is fixed here, but their memory comes with each opened file that
// has a page table. With a count of 0, compressed pages cannot be read.
ContainerFile::ContainerFile(int scratchCount)
    : scratch_(static_cast<size_t>(std::max(scratchCount, 0)), nullptr),
      scratchBusy_(static_cast<size_t>(std::max(scratchCount, 0)), 0) {}

ContainerFile::~ContainerFile() { Close(); }

// The span points into headerCopy_, so it must not be used after Close or another open.
std::span<const uint8_t> ContainerFile::headerBytes() const {
    return {headerCopy_.data(), headerCopy_.size()};
}

// Close does not reset these counters, so they add up over all files opened by this object.
ContainerFile::Stats ContainerFile::stats() const {
    return {inflated_.load(), readPlain_.load(), scratchWaits_.load()};
}

int ContainerFile::Refuse(const std::string& path, const char* why) {
    platform::DebugWrite(path + " : " + why);
    Close();
    return kMapErrFormat;
}

int ContainerFile::Open(const std::string& path) {
    Close();
    // Opened by walking the device path, so no step can leave the root.
    int sysError = 0;
    std::unique_ptr<platform::ByteSource> source = platform::OpenDeviceByteSource(path, &sysError);
    if (!source) {
        platform::DebugWrite(path + " : GetLastError no (" + std::to_string(sysError) + ")");
        return kMapErrMissing;
    }
    return OpenSource(std::move(source), path);
}

int ContainerFile::OpenHostFile(const std::filesystem::path& hostPath) {
    return OpenResolved(hostPath, hostPath.string());
}

int ContainerFile::OpenResolved(const std::filesystem::path& hostPath, const std::string& path) {
    Close();
    int sysError = 0;
    std::unique_ptr<platform::ByteSource> source = platform::OpenFileByteSource(hostPath, &sysError);
    if (!source) {
        platform::DebugWrite(path + " : GetLastError no (" + std::to_string(sysError) + ")");
        return kMapErrMissing;
    }
    return OpenSource(std::move(source), path);
}

// OpenSource closes the previous file on the normal path; when the allocation fails it is not
// reached, so Close is called here.
int ContainerFile::OpenMemory(std::vector<uint8_t> bytes, const std::string& name) {
    std::unique_ptr<platform::ByteSource> source(new (std::nothrow)
                                                     platform::MemoryByteSource(std::move(bytes)));
    if (!source) {
        Close();
        return kMapErrNoMemory;
    }
    return OpenSource(std::move(source), name);
}

int ContainerFile::OpenSource(std::unique_ptr<platform::ByteSource> source, const std::string& name) {
    Close();
    if (!source) {
        platform::DebugWrite(name + " : no byte source");
        return kMapErrMissing;
    }
    file_ = std::move(source);
    return ReadHeaderAndTable(name);
}

int ContainerFile::ReadHeaderAndTable(const std::string& path) {
    const uint64_t fileSize = file_->Size();
    try {
        headerCopy_.assign(kHeaderSize, 0);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    if (ReadRaw(headerCopy_.data(), kHeaderSize, 0) != static_cast<int64_t>(kHeaderSize)) {
        return Refuse(path, "short header");
    }
    const ByteReader head(headerCopy_.data(), headerCopy_.size());
    if (head.u32leAt(0) != kMagic || head.u32leAt(kHeaderSize - 4) != kMagic) {
        return Refuse(path, "bad magic");
    }
    DecodeHeader(headerCopy_, header_);
    const ContainerHeader& h = header_;
    if (h.sectionCount == 0) return Refuse(path, "no sections");
    // The checks below keep a damaged card from steering reads and
    // allocations outside the file.
    if (h.sectionCount > kMaxSections) return Refuse(path, "section table overruns the header");
    if (h.pageShift >= 32) return Refuse(path, "page shift out of range");
    // In this layout the compression flag sits in the offset words; in the others a bit map, one
    // bit per page, follows the offsets.
    flagged_ = h.layoutA == 1 && h.layoutB == 2;

    // The header takes the room of one table page, so with T = 3 the page data starts after 4 of
    // them. The result must fit 32 bits because pageDataStart_ does.
    const uint64_t dataStart = (uint64_t{h.tablePages} + 1) * kTablePageSize;
    if (dataStart > 0xFFFFFFFFu || dataStart > std::max<uint64_t>(fileSize, kHeaderSize)) {
        return Refuse(path, "page table larger than the file");
    }
    const uint64_t pageSize64 = uint64_t{1} << h.pageShift;
    if (h.tablePages == 0) {
        // Plain pages back to back: the file bounds how many there can be.
        const uint64_t room = fileSize > kHeaderSize ? fileSize - kHeaderSize : 0;
        // Rounds up, so a short last page counts: with 10000 bytes after the header and 4096-byte
        // pages, up to 3 pages are accepted.
        if (h.pageCount > (room + pageSize64 - 1) / pageSize64) {
            return Refuse(path, "page count beyond the end of the file");
        }
    } else {
        // For 1000 pages this is 4000 bytes of offsets plus 125 bytes of bit map, or the 4000
        // alone in the flagged layout. The reads into tableBlock_ below depend on this bound.
        const uint64_t tableBytes = uint64_t{h.pageCount} * 4 +
                                    (flagged_ ? 0 : (uint64_t{h.pageCount} + 7) / 8);
        if (tableBytes > uint64_t{h.tablePages} * kTablePageSize) {
            return Refuse(path, "page table does not fit its pages");
        }
    }

    header_.sections.resize(h.sectionCount);
    ByteReader table = head.slice(kSectionTableOffset, kHeaderSize - 4 - kSectionTableOffset);
    const RecordArray entries = table.records(h.sectionCount, kSectionEntrySize);
    for (uint32_t s = 0; s < h.sectionCount; ++s) {
        ByteReader e = entries[s];
        ContainerSection& sec = header_.sections[s];
        sec.firstPage = e.u32le();
        sec.pageCount = e.u32le();
        // The sum is made in 64 bits, since two large 32-bit values could wrap round and pass the
        // test.
        if (uint64_t{sec.firstPage} + sec.pageCount > h.pageCount) {
            return Refuse(path, "section beyond the page count");
        }
    }

    const size_t scratchCount = scratch_.size();
    if (h.tablePages != 0) {
        // One allocation holds the T table pages and, right behind them, one page-sized scratch
        // buffer per slot.
        const uint64_t total = uint64_t{h.tablePages} * kTablePageSize + scratchCount * pageSize64;
        if (total > SIZE_MAX) {
            Close();
            return kMapErrNoMemory;
        }
        tableBlock_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
        if (!tableBlock_) {
            Close();
            return kMapErrNoMemory;
        }
        const size_t offsetBytes = size_t{h.pageCount} * 4;
        if (ReadRaw(tableBlock_.get(), offsetBytes, kHeaderSize) != static_cast<int64_t>(offsetBytes)) {
            return Refuse(path, "short offset table");
        }
        const size_t mapBytes = flagged_ ? 0 : (size_t{h.pageCount} + 7) / 8;
        if (!flagged_ && ReadRaw(tableBlock_.get() + offsetBytes, mapBytes, kHeaderSize + offsetBytes) !=
                             static_cast<int64_t>(mapBytes)) {
            return Refuse(path, "short compression bit map");
        }
        // Sized by the check above: both fit the T table pages.
        ByteReader pageTable(tableBlock_.get(), offsetBytes + mapBytes);
        offsets_ = pageTable.array<uint32_t>(h.pageCount);
        if (!flagged_) compressedBits_ = pageTable.packed(h.pageCount, 1);
        uint8_t* base = tableBlock_.get() + size_t{h.tablePages} * kTablePageSize;
        for (size_t i = 0; i < scratchCount; ++i) scratch_[i] = base + i * static_cast<size_t>(pageSize64);
    }
    pageDataStart_ = static_cast<uint32_t>(dataStart);
    return kMapOk;
}

// The scratch vectors are cleared but keep their size, because the next open takes the number of
// buffers from it.
void ContainerFile::Close() {
    file_.reset();
    headerCopy_.clear();
    header_ = ContainerHeader{};
    tableBlock_.reset();
    offsets_ = {};
    compressedBits_ = {};
    std::fill(scratch_.begin(), scratch_.end(), nullptr);
    std::fill(scratchBusy_.begin(), scratchBusy_.end(), 0);
    pageDataStart_ = 0;
    flagged_ = false;
}

// Cannot overflow, as opening refuses a section that ends beyond the page count.
uint32_t ContainerFile::SpannedPageCount() const {
    uint32_t n = 0;
    for (const ContainerSection& s : header_.sections) n = std::max(n, s.firstPage + s.pageCount);
    return n;
}

// The offset counts from pageDataStart_, not from the start of the file. In the flagged layout the
// word 0x80001000 means a compressed page at 0x1000.
uint32_t ContainerFile::PageOffset(uint32_t filePage) const {
    const uint32_t word = offsets_[filePage];
    return flagged_ ? word & ~kCompressedFlag : word;
}

// Also false for a page out of range or a file without a page table, so false does not prove that
// the page exists.
bool ContainerFile::IsPageCompressed(uint32_t filePage) const {
    if (!tableBlock_ || filePage >= header_.pageCount) return false;
    if (flagged_) return (offsets_[filePage] & kCompressedFlag) != 0;
    return compressedBits_[filePage] != 0;
}

// The table stores no lengths, so a page ends where the next one starts, and the last ends at
// endOfData: offsets 0 and 1500 give page 0 a span of 1500 bytes. Falling offsets give -1.
int64_t ContainerFile::GetPageSpan(uint32_t filePage) const {
    if (!tableBlock_ || filePage >= header_.pageCount) return -1;
    const uint32_t start = PageOffset(filePage);
    const uint32_t end =
        filePage + 1 < header_.pageCount ? PageOffset(filePage + 1) : header_.endOfData;
    if (end < start) return -1;
    return int64_t{end} - start;
}

// May return fewer bytes than asked, so callers compare the result with the length they need; -1
// means no file is open.
int64_t ContainerFile::ReadRaw(uint8_t* dest, size_t length, uint64_t fileOffset) {
    std::lock_guard<platform::CriticalSection> lock(fileLock_);
    if (!file_) return -1;
    return file_->ReadAt(dest, length, fileOffset);
}

// Waits until a buffer is free, so it must not be called when there are none. The scan is repeated
// after each wake-up because another thread may have taken the buffer first; scratchWaits_
// therefore counts waits, not calls.
int ContainerFile::TakeScratch() {
    std::unique_lock<platform::CriticalSection> lock(scratchLock_);
    for (;;) {
        for (size_t i = 0; i < scratchBusy_.size(); ++i) {
            if (!scratchBusy_[i]) {
                scratchBusy_[i] = 1;
                return static_cast<int>(i);
            }
        }
        scratchWaits_.fetch_add(1, std::memory_order_relaxed);
        scratchFree_.wait(lock);
    }
}

void ContainerFile::FreeScratch(int index) {
    std::lock_guard<platform::CriticalSection> lock(scratchLock_);
    scratchBusy_[static_cast<size_t>(index)] = 0;
    scratchFree_.notify_all();
}

// Returns the number of pages read, which may be below count, or -1. The count is cut at the end
// of the section: with first page 10 and 4 pages, asking for 5 from page 3 reads only file page
// 13.
int ContainerFile::ReadSectionPage(uint32_t section, uint32_t page, uint32_t count, uint8_t* dest) {
    if (!file_ || section >= header_.sectionCount) return -1;
    const ContainerSection& s = header_.sections[section];
    if (page >= s.pageCount) return -1;
    count = std::min(count, s.pageCount - page);
    const uint32_t first = s.firstPage + page;
    return header_.tablePages != 0 ? ReadCompressedPage(first, count, dest)
                                   : ReadPlainPage(first, count, dest);
}

// One bad page makes the whole call return -1, though earlier pages may already be in dest. Errors
// leave the loop by break, not return, so that the scratch buffer is given back below.
int ContainerFile::ReadCompressedPage(uint32_t first, uint32_t count, uint8_t* dest) {
    if (count == 0) return 0;
    const uint32_t pageSize = this->pageSize();
    int scratch = -1;
    int copied = 0;
    int result = 0;
    for (uint32_t n = first; n < header_.pageCount && n - first < count; ++n) {
        // Neither a stored page nor its zlib stream may exceed one page:
        // that is the room of the scratch buffer and of the destination.
        // Every page fills the whole page: a shorter one would leave the
        // rest of dest (a cache block) holding an older page's bytes.
        const int64_t span = GetPageSpan(n);
        const bool compressed = IsPageCompressed(n);
        if (span < 0 || span > pageSize || (!compressed && span != pageSize)) {
            result = -1;
            break;
        }
        const uint64_t at = uint64_t{pageDataStart_} + PageOffset(n);
        if (compressed) {
            // Taken at the first compressed page and kept for the rest of the run, so a run of
            // stored pages never waits, and a thread holds at most one buffer.
            if (scratch < 0) {
                if (scratch_.empty()) {
                    result = -1;
                    break;
                }
                scratch = TakeScratch();
            }
            uint8_t* buf = scratch_[static_cast<size_t>(scratch)];
            if (ReadRaw(buf, static_cast<size_t>(span), at) != span) {
                result = -1;
                break;
            }
            // uncompress reads this as the room in dest and overwrites it with the length
            // produced, so it must be set again for each page. It runs outside the file lock,
            // letting other threads read meanwhile.
            uLongf outLen = pageSize;
            if (uncompress(dest, &outLen, buf, static_cast<uLong>(span)) != Z_OK || outLen != pageSize) {
                result = -1;
                break;
            }
            inflated_.fetch_add(1, std::memory_order_relaxed);
        } else {
            if (ReadRaw(dest, static_cast<size_t>(span), at) != span) {
                result = -1;
                break;
            }
            readPlain_.fetch_add(1, std::memory_order_relaxed);
        }
        dest += pageSize;
        ++copied;
    }
    if (scratch >= 0) FreeScratch(scratch);
    return result < 0 ? -1 : copied;
}

int ContainerFile::ReadPlainPage(uint32_t first, uint32_t count, uint8_t* dest) {
    if (first >= header_.pageCount) return 0;
    const uint64_t at = uint64_t{pageDataStart_} + (uint64_t{first} << header_.pageShift);
    const int64_t got = ReadRaw(dest, size_t{count} << header_.pageShift, at);
    if (got < 0) return -1;
    // Only whole pages count: 10000 bytes read with 4096-byte pages give 2, and the caller must
    // not use the partial third.
    const int pages = static_cast<int>(static_cast<uint64_t>(got) >> header_.pageShift);
    readPlain_.fetch_add(static_cast<uint64_t>(pages), std::memory_order_relaxed);
    return pages;
}

}  // namespace nav
