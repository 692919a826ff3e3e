// The map database access object: the open main container, at most a few
// extra containers (a point-of-interest set), and a page cache for each
// kind, so that every page is read and inflated once while it stays cached.
//
// Thread: Open, SetExtraFile and Close run alone (no stream open on the
// files they replace). Fetch and release may be called from any thread at
// any time in between.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/block_cache.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/platform/sync.h"

namespace nav {

class ContainerFile;
class MapDb;

// An object that MapDb::Open loads right after sizing the main cache and
// MapDb::Close deletes: the map header and the map's character table.
// Their readers live in other libraries (the character table in the
// search), so MapDb reaches them only through a factory that the program
// registers at start-up.
class MapDbPart {
public:
    virtual ~MapDbPart() = default;
    // 0, or the reader's error (-105, -101, -104), which Open returns.
    virtual int Load(MapDb& db) = 0;
};

enum class MapDbPartKind : int { kMapHeader = 0, kCodePage = 1 };
inline constexpr int kMapDbPartKinds = 2;

using MapDbPartFactory = std::unique_ptr<MapDbPart> (*)();

// Registers the factory of one kind; null unregisters it. Call before any
// MapDb opens. A kind without a factory is not loaded.
void SetMapDbPartFactory(MapDbPartKind kind, MapDbPartFactory factory);

class MapDb final {
public:
    MapDb();
    ~MapDb();
    MapDb(const MapDb&) = delete;
    MapDb& operator=(const MapDb&) = delete;

    // 0, -104, -105 (no open main container) or the error of a part.
    // The containers are not owned and must outlive the database.
    int Open(ContainerFile* main, uint32_t budgetBytes, int extraCount = 0,
             ContainerFile* const* extras = nullptr);
    // Makes this container the only extra file (index 0). 0 or -104.
    int SetExtraFile(ContainerFile* file, uint32_t budgetBytes);
    // Frees the caches and parts; the containers stay open.
    void Close();

    // A cached page of a section with one user added for the caller, or
    // null. With a hint that lies in the page asked for, that page comes
    // back with isNew false and no user added.
    uint8_t* FetchMainPage(uint32_t section, uint32_t page, const uint8_t* hint, bool* isNew);
    uint8_t* FetchExtraPage(int extraIndex, uint32_t section, uint32_t page, const uint8_t* hint,
                            bool* isNew);
    // Gives back one user of the page that holds p; null is accepted.
    void ReleaseMainPage(const uint8_t* p);
    void ReleaseExtraPage(const uint8_t* p);

    // The extra file's lower-left corner relative to the main file's, in
    // level-0 tiles; an output is left as it is when its difference is 0.
    void GetExtraFileOffset(int extraIndex, int32_t* x, int32_t* y) const;

    ContainerFile* mainFile() const { return main_; }
    // Which section holds each layer of this map.
    LayerNumbering& layers() { return layers_; }
    const LayerNumbering& layers() const { return layers_; }
    int extraCount() const { return static_cast<int>(extras_.size()); }
    ContainerFile* extraFile(int index) const;
    MapDbPart* part(MapDbPartKind kind) const { return parts_[static_cast<int>(kind)].get(); }
    uint8_t mainPageShift() const { return mainCache_.cache.shift(); }
    uint8_t extraPageShift() const { return extraCache_.cache.shift(); }

    // Users of the cached page holding p (255 = being filled); for tests.
    uint8_t MainUseCount(const uint8_t* p);
    uint8_t ExtraUseCount(const uint8_t* p);

private:
    struct PageCache {
        platform::CriticalSection lock;
        // More threads may wait for one page than the five a CondVar
        // serves, so the page wait uses the standard condition.
        std::condition_variable_any filled;
        BlockCache cache;
    };

    static uint8_t* Fetch(PageCache& pc, ContainerFile* file, uint32_t section, uint32_t page,
                          uint32_t keyBase, const uint8_t* hint, bool* isNew);
    static void Release(PageCache& pc, const uint8_t* p);

    PageCache mainCache_;
    ContainerFile* main_ = nullptr;
    PageCache extraCache_;
    std::vector<ContainerFile*> extras_;
    std::vector<uint32_t> extraBases_;
    std::unique_ptr<MapDbPart> parts_[kMapDbPartKinds];
    LayerNumbering layers_;
};

// A cursor on one section of the main container or of an extra file. It
// keeps one cached page referenced and copies bytes across page edges.
// Belongs to one thread at a time; must be closed before its database.
class MapStream final {
public:
    MapStream() = default;
    ~MapStream() { Release(); }
    MapStream(const MapStream&) = delete;
    MapStream& operator=(const MapStream&) = delete;

    void Init(uint32_t section, MapDb* db, int fileIndex, bool isExtra);

    // Copies n bytes from the position on and advances; answers the bytes
    // copied (fewer when a page cannot be had).
    size_t Read(void* dest, size_t n);
    // Copies n bytes at a section offset; position and current page stay.
    size_t ReadAt(void* dest, size_t n, uint32_t offset);
    // The n bytes at the position when they lie in one page, with one
    // more user of that page for the caller (ReleasePage), else null.
    const uint8_t* MapBytes(size_t n);
    // The n bytes at an offset when they lie in one page, fetched with
    // the hint; the caller releases the page when isNew says so.
    const uint8_t* MapRange(uint32_t offset, size_t n, const uint8_t* hint, bool* isNew);
    // Gives back a page user obtained from MapBytes or MapRange.
    void ReleasePage(const uint8_t* p);
    void LoadPage();
    void Release();

    uint32_t position = 0;  // readers seek by setting it

    bool isExtra() const { return isExtra_; }
    uint32_t section() const { return section_; }
    uint32_t pageSize() const { return pageSize_; }
    const uint8_t* currentPage() const { return page_; }
    MapDb* db() const { return db_; }

private:
    uint8_t* Fetch(uint32_t pageNo, const uint8_t* hint, bool* isNew);

    bool isExtra_ = false;
    uint8_t extraIndex_ = 0;
    uint32_t section_ = 0;
    MapDb* db_ = nullptr;
    uint8_t pageShift_ = 0;
    uint32_t pageSize_ = 0;
    uint32_t pageStart_ = 0;
    uint8_t* page_ = nullptr;
};

// A stream on a section of the main container: null when the database has
// no such section (the caller reports -105) or memory is short.
std::unique_ptr<MapStream> OpenMapStream(MapDb* db, uint32_t section);
// Null when the index is not below the extra file count, the file is
// missing or has no such section.
std::unique_ptr<MapStream> OpenExtraMapStream(MapDb* db, int extraIndex, uint32_t section);
// Releases the current page and deletes the stream; null is accepted.
void CloseMapStream(std::unique_ptr<MapStream>& stream);

}  // namespace nav
