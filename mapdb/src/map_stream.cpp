/*
 * Reads one section of a map container as a run of bytes, although the database hands it out in
 * pages of a power-of-two size. Sequential reads go through LoadPage, which holds one page and
 * swaps it when position leaves it; the other reads and the mapping calls leave position where it
 * was. Init has to come first, because every fetch and release depends on the page size and file
 * choice it stores.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"

namespace nav {

void MapStream::Init(uint32_t section, MapDb* db, int fileIndex, bool isExtra) {
    // Has to precede the assignments below: ReleasePage chooses the main or extra call by
    // isExtra_, so a page still held must go back under the old setting.
    Release();
    isExtra_ = isExtra;
    extraIndex_ = static_cast<uint8_t>(isExtra ? fileIndex : 0);
    section_ = section;
    db_ = db;
    pageShift_ = isExtra ? db->extraPageShift() : db->mainPageShift();
    pageSize_ = uint32_t{1} << pageShift_;
    position = 0;
    pageStart_ = 0;
}

uint8_t* MapStream::Fetch(uint32_t pageNo, const uint8_t* hint, bool* isNew) {
    return isExtra_ ? db_->FetchExtraPage(extraIndex_, section_, pageNo, hint, isNew)
                    : db_->FetchMainPage(section_, pageNo, hint, isNew);
}

void MapStream::ReleasePage(const uint8_t* p) {
    if (!p) return;
    if (isExtra_) {
        db_->ReleaseExtraPage(p);
    } else {
        db_->ReleaseMainPage(p);
    }
}

void MapStream::Release() {
    if (page_) ReleasePage(page_);
    page_ = nullptr;
}

void MapStream::LoadPage() {
    if (page_ && position >= pageStart_ && position - pageStart_ < pageSize_) return;
    // The mask works because pageSize_ is a power of two: with 4096-byte pages, position 5000
    // gives pageStart_ 4096 and page number 1.
    pageStart_ = position & ~(pageSize_ - 1);
    Release();
    bool isNew = false;
    page_ = Fetch(pageStart_ >> pageShift_, nullptr, &isNew);
}

size_t MapStream::Read(void* dest, size_t n) {
    auto* out = static_cast<uint8_t*>(dest);
    size_t copied = 0;
    while (copied < n) {
        LoadPage();
        // A page that cannot be fetched ends the read early, so callers compare the returned count
        // with n.
        if (!page_) break;
        const uint32_t inPage = position - pageStart_;
        size_t k = std::min<size_t>(n - copied, pageSize_ - inPage);
        // Section offsets are 32-bit: nothing lies beyond the last one.
        k = std::min<size_t>(k, 0xFFFFFFFFu - position);
        if (k == 0) break;
        std::memcpy(out + copied, page_ + inPage, k);
        position += static_cast<uint32_t>(k);
        copied += k;
    }
    return copied;
}

size_t MapStream::ReadAt(void* dest, size_t n, uint32_t offset) {
    auto* out = static_cast<uint8_t*>(dest);
    size_t copied = 0;
    uint64_t at = offset;
    // The 64-bit offset lets a read that reaches the end of the 32-bit range stop here instead of
    // wrapping round to 0.
    while (copied < n && at <= 0xFFFFFFFFu) {
        const uint32_t pageNo = static_cast<uint32_t>(at >> pageShift_);
        const uint32_t start = pageNo << pageShift_;
        const uint8_t* p = nullptr;
        bool fetched = false;
        if (page_ && start == pageStart_) {
            p = page_;
        } else {
            bool isNew = false;
            p = Fetch(pageNo, nullptr, &isNew);
            if (!p) break;
            fetched = true;
        }
        const uint32_t inPage = static_cast<uint32_t>(at - start);
        const size_t k = std::min<size_t>(n - copied, pageSize_ - inPage);
        std::memcpy(out + copied, p + inPage, k);
        if (fetched) ReleasePage(p);
        copied += k;
        at += k;
    }
    return copied;
}

const uint8_t* MapStream::MapBytes(size_t n) {
    if (n == 0) return nullptr;
    LoadPage();
    if (!page_) return nullptr;
    const uint32_t inPage = position - pageStart_;
    // The bytes must be contiguous, so a range that crosses a page end is refused: at offset 904
    // of a 4096-byte page, at most 3192 bytes can be mapped.
    if (n > pageSize_ - inPage) return nullptr;
    // A second user of the current page, handed to the caller.
    bool isNew = false;
    uint8_t* p = Fetch(pageStart_ >> pageShift_, nullptr, &isNew);
    if (!p) return nullptr;
    return p + inPage;
}

const uint8_t* MapStream::MapRange(uint32_t offset, size_t n, const uint8_t* hint, bool* isNew) {
    *isNew = false;
    if (n == 0) return nullptr;
    const uint32_t inPage = offset & (pageSize_ - 1);
    if (n > pageSize_ - inPage) return nullptr;
    uint8_t* p = Fetch(offset >> pageShift_, hint, isNew);
    if (!p) return nullptr;
    return p + inPage;
}

std::unique_ptr<MapStream> OpenMapStream(MapDb* db, uint32_t section) {
    // Init checks nothing itself, so the database and section number are verified before a stream
    // exists.
    if (!db || !db->mainFile() || section >= db->mainFile()->header().sectionCount) return nullptr;
    std::unique_ptr<MapStream> s(new (std::nothrow) MapStream);
    if (s) s->Init(section, db, 0, false);
    return s;
}

std::unique_ptr<MapStream> OpenExtraMapStream(MapDb* db, int extraIndex, uint32_t section) {
    if (!db) return nullptr;
    ContainerFile* file = db->extraFile(extraIndex);
    if (!file || !file->isOpen() || section >= file->header().sectionCount) return nullptr;
    std::unique_ptr<MapStream> s(new (std::nothrow) MapStream);
    if (s) s->Init(section, db, extraIndex, true);
    return s;
}

void CloseMapStream(std::unique_ptr<MapStream>& stream) { stream.reset(); }

}  // namespace nav
