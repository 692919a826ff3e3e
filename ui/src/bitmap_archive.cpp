/*
 * Reads named image sets out of one archive file and hands them to drawing code by slot number.
 * OpenSource keeps the archive's directory of names and offsets, OpenSet loads one set into a free
 * slot, and LockSet or a LockedImageSet lends it out. A use count per slot ties lending to
 * closing: CloseSet waits until the count is back at zero. The directory, slots and counts change
 * under lock_, while the pixels are read outside it.
 */
#include "nav/ui/bitmap_archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "nav/core/byte_reader.h"
#include "nav/core/sys_helpers.h"
#include "nav/platform/byte_source.h"
#include "nav/platform/device_fs.h"

namespace nav {

BitmapArchive* pgBitmapArchive = nullptr;

namespace {

// Only this much of the file is searched for entries, which leaves room for (4096 - 16) / 60 = 68
// names however many the header states.
constexpr size_t kDirectoryBytes = 4096;
constexpr size_t kHeaderBytes = 16;
// The name takes 52 bytes and the offset 4; the last 4 bytes of an entry are not read.
constexpr size_t kEntryBytes = 60;
constexpr size_t kNameBytes = 52;
constexpr size_t kFrameHeaderBytes = 12;
// No frame of the interface comes near this; it keeps every coordinate
// sum of the drawing code inside 32 bits.
constexpr uint32_t kMaxFrameSide = 32767;

uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

}  // namespace

// ---- ImageSet ----------------------------------------------------------------

void ImageSet::Free() {
    // Frames hold bare pointers into buffer, so the two are dropped together.
    frames.clear();
    frames.shrink_to_fit();
    buffer.reset();
    bufferBytes = 0;
}

// Returns 0, or -1 with the set left empty: everything is built in locals and moved into the
// members only after the last read succeeds. At offset lie a 32-bit frame count and then, for each
// frame, a header of kind, width and height followed by its pixels and optional mask.
int ImageSet::Load(const platform::ByteSource& file, uint64_t offset) {
    Free();
    const uint64_t size = file.Size();
    uint8_t head[kFrameHeaderBytes];
    // The order matters: size - offset is unsigned and would wrap if offset lay beyond the end.
    if (offset > size || size - offset < 4) return -1;
    if (file.ReadAt(head, 4, offset) != 4) return -1;
    const uint32_t count = ByteReader(head, 4).u32le();
    uint64_t pos = offset + 4;
    // Every frame needs its 12-byte header at least.
    if (count > (size - pos) / kFrameHeaderBytes) return -1;

    // First pass: sizes and places in the one buffer. The file positions
    // of the pixel data are kept so the second pass reads only pixels.
    struct Place {
        uint64_t filePos;
        uint64_t bufferPos;
        uint64_t pixelBytes;
        uint64_t maskBytes;
    };
    // The count check above bounds these allocations by the file's size; 100 bytes left allow 8
    // frames at most.
    std::vector<Place> places(count);
    std::vector<ImageFrame> out(count);
    uint64_t total = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Pixel data of earlier frames has used up space since the count check, so each header is
        // checked again. pos never passes size, so the subtraction cannot wrap.
        if (size - pos < kFrameHeaderBytes) return -1;
        if (file.ReadAt(head, kFrameHeaderBytes, pos) != static_cast<int64_t>(kFrameHeaderBytes)) {
            return -1;
        }
        ByteReader r(head, kFrameHeaderBytes);
        const uint32_t kind = r.u32le();
        const uint32_t width = r.u32le();
        const uint32_t height = r.u32le();
        pos += kFrameHeaderBytes;
        if (kind > 2 || width > kMaxFrameSide || height > kMaxFrameSide) return -1;
        const uint64_t pixels = uint64_t{width} * height;
        Place& p = places[k];
        p.filePos = pos;
        // Start offsets are rounded up to the pixel size, because a mask can end on an odd byte. A
        // 3 by 3 frame of kind 1 takes 18 + 3 = 21 bytes; a following 16-bit frame starts at 22, a
        // 32-bit one at 24.
        if (kind == 2) {
            total = RoundUp(total, 4);
            p.pixelBytes = pixels * 4;
        } else {
            total = RoundUp(total, 2);
            p.pixelBytes = pixels * 2;
        }
        // Only kind 1 has a mask, one bit per pixel with rows padded to whole bytes: 10 by 4
        // pixels need 2 * 4 = 8 bytes.
        p.maskBytes = kind == 1 ? uint64_t{height} * ((width + 7) / 8) : 0;
        p.bufferPos = total;
        const uint64_t dataBytes = p.pixelBytes + p.maskBytes;
        if (dataBytes > size - pos) return -1;
        pos += dataBytes;
        total += dataBytes;
        out[k].kind = kind;
        out[k].width = static_cast<int32_t>(width);
        out[k].height = static_cast<int32_t>(height);
    }

    // total <= the file's size plus the alignment steps, so it fits.
    auto storage = std::make_unique<uint32_t[]>(static_cast<size_t>(RoundUp(total, 4) / 4) + 1);
    // The storage is made of 32-bit words, so base is aligned for both pixel sizes and the rounded
    // bufferPos values stay aligned too.
    auto* base = reinterpret_cast<uint8_t*>(storage.get());
    for (uint32_t k = 0; k < count; ++k) {
        const Place& p = places[k];
        uint8_t* at = base + p.bufferPos;
        const uint64_t bytes = p.pixelBytes + p.maskBytes;
        // Pixels and mask lie together in the file as in the buffer, so one read fetches both.
        if (bytes > 0 && file.ReadAt(at, static_cast<size_t>(bytes), p.filePos) !=
                             static_cast<int64_t>(bytes)) {
            return -1;
        }
        ImageFrame& f = out[k];
        if (f.kind == 2) {
            f.bgra = at;
        } else {
            f.pixels = reinterpret_cast<const uint16_t*>(at);
            // The file stores 16-bit pixels low byte first. Masks and 32-bit pixels are addressed
            // as bytes and need no swap.
            if constexpr (std::endian::native == std::endian::big) {
                auto* px = reinterpret_cast<uint16_t*>(at);
                for (uint64_t i = 0; i < p.pixelBytes / 2; ++i) px[i] = static_cast<uint16_t>((px[i] >> 8) | (px[i] << 8));
            }
            if (f.kind == 1) f.mask = at + p.pixelBytes;
        }
    }
    // Moving the storage leaves the heap block where it is, so the frame pointers stay valid.
    frames = std::move(out);
    buffer = std::move(storage);
    bufferBytes = static_cast<size_t>(total);
    return 0;
}

// ---- BitmapArchive -------------------------------------------------------------

BitmapArchive::BitmapArchive() = default;

BitmapArchive::~BitmapArchive() { Close(); }

bool BitmapArchive::Open(std::string_view devicePath) {
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(devicePath);
    if (!resolved.ok()) {
        // A path that does not resolve still closes the archive that was open before.
        OpenSource(nullptr);
        return false;
    }
    return OpenHostFile(resolved.host);
}

bool BitmapArchive::OpenHostFile(const std::filesystem::path& hostPath) {
    int sysError = 0;
    std::unique_ptr<platform::ByteSource> source = platform::OpenFileByteSource(hostPath, &sysError);
    if (!source) DebugPrintf("cannot open the image archive %s", hostPath.c_str());
    return OpenSource(std::move(source));
}

// Returns true once there is a source, even if its directory cannot be read or is empty; OpenSet
// then finds no name.
bool BitmapArchive::OpenSource(std::unique_ptr<platform::ByteSource> source) {
    // Close takes lock_ itself, so it has to run before the guard below.
    Close();
    std::lock_guard lk(lock_);
    file_ = std::move(source);
    names_.clear();
    if (!file_) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(file_->Size(), kDirectoryBytes));
    std::vector<uint8_t> head(want);
    const int64_t got = file_->ReadAt(head.data(), head.size(), 0);
    if (got < 0) return true;
    head.resize(static_cast<size_t>(got));
    ByteReader r(head);
    const uint8_t stated = r.u8At(12);
    // A count beyond what the bytes read hold is cut to the entries there.
    const size_t fit = head.size() > kHeaderBytes ? (head.size() - kHeaderBytes) / kEntryBytes : 0;
    const size_t count = std::min<size_t>(stated, fit);
    for (size_t i = 0; i < count; ++i) {
        ByteReader e = r.slice(kHeaderBytes + i * kEntryBytes, kEntryBytes);
        const std::span<const uint8_t> name = e.take(kNameBytes);
        const uint32_t offset = e.u32le();
        if (e.failed()) break;
        Entry entry;
        // A name filling all 52 bytes has no terminator, so the length search is bounded.
        entry.name.assign(reinterpret_cast<const char*>(name.data()),
                          strnlen(reinterpret_cast<const char*>(name.data()), kNameBytes));
        entry.offset = offset;
        names_.push_back(std::move(entry));
    }
    return true;
}

// Each call loads a copy of its own, so opening one name twice takes two slots. Returns -1 for an
// unknown name, a failed load or when no slot is free.
int32_t BitmapArchive::OpenSet(std::string_view name) {
    uint64_t offset = 0;
    bool found = false;
    const platform::ByteSource* file = nullptr;
    {
        std::lock_guard lk(lock_);
        for (const Entry& e : names_) {
            if (e.name == name) {
                offset = e.offset;
                found = true;
                break;
            }
        }
        file = file_.get();
    }
    if (!found || file == nullptr) return -1;
    // Loading reads outside the lock; positioned reads need no file lock.
    auto set = std::make_unique<ImageSet>();
    if (set->Load(*file, offset) != 0) return -1;
    std::lock_guard lk(lock_);
    for (int32_t slot = 0; slot < kImageSetSlots; ++slot) {
        if (!sets_[slot]) {
            set->slot = slot;
            sets_[slot] = std::move(set);
            useCounts_[slot] = 0;
            return slot;
        }
    }
    return -1;
}

// Finding the set and counting the use happen under one lock, so CloseSet cannot free it in
// between. Each non-null result needs one ReleaseSet.
const ImageSet* BitmapArchive::LockSet(int32_t slot) {
    if (slot < 0 || slot >= kImageSetSlots) return nullptr;
    std::lock_guard lk(lock_);
    if (!sets_[slot]) return nullptr;
    ++useCounts_[slot];
    return sets_[slot].get();
}

void BitmapArchive::ReleaseSet(int32_t slot) {
    if (slot < 0 || slot >= kImageSetSlots) return;
    std::lock_guard lk(lock_);
    // A release with the count already at zero is ignored; only the last user wakes a waiting
    // CloseSet.
    if (useCounts_[slot] > 0 && --useCounts_[slot] == 0) released_.notify_all();
}

void BitmapArchive::CloseSet(int32_t slot) {
    if (slot < 0 || slot >= kImageSetSlots) return;
    std::unique_lock lk(lock_);
    // The wait gives up lock_ so that ReleaseSet can get in. A thread that closes a slot it still
    // holds locked itself would wait forever.
    released_.wait(lk, [&] { return useCounts_[slot] == 0; });
    sets_[slot].reset();
}

void BitmapArchive::Close() {
    std::lock_guard lk(lock_);
    for (auto& set : sets_) set.reset();
    useCounts_.fill(0);
    names_.clear();
    file_.reset();
}

int32_t BitmapArchive::UseCount(int32_t slot) const {
    if (slot < 0 || slot >= kImageSetSlots) return 0;
    std::lock_guard lk(lock_);
    return useCounts_[slot];
}

// ---- LockedImageSet and the program-wide calls -----------------------------------

LockedImageSet::LockedImageSet(BitmapArchive* archive, int32_t slot)
    : archive_(archive), slot_(slot) {
    if (archive_ != nullptr) set_ = archive_->LockSet(slot);
}

LockedImageSet::~LockedImageSet() {
    // Releases only if the lock succeeded, which keeps the counts balanced for empty slots and a
    // null archive.
    if (set_ != nullptr) archive_->ReleaseSet(slot_);
}

// The frame belongs to the locked set, so the pointer is good only while this object lives.
const ImageFrame* LockedImageSet::Frame(int32_t frame) const {
    if (set_ == nullptr || frame < 0 || static_cast<size_t>(frame) >= set_->frames.size()) {
        return nullptr;
    }
    return &set_->frames[static_cast<size_t>(frame)];
}

int32_t OpenImageSet(std::string_view name) {
    return pgBitmapArchive != nullptr ? pgBitmapArchive->OpenSet(name) : -1;
}

void CloseImageSet(int32_t slot) {
    if (pgBitmapArchive != nullptr) pgBitmapArchive->CloseSet(slot);
}

// Leaves 0 by 0 when the archive, the set or the frame does not exist.
void GetImageSize(int32_t slot, int32_t frame, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    LockedImageSet set(pgBitmapArchive, slot);
    if (const ImageFrame* f = set.Frame(frame)) {
        width = f->width;
        height = f->height;
    }
}

uint16_t GrayPixel565(uint16_t colour) {
    if (colour == 0xFFFF) return 0xFFFF;  // the formula would give 0xFFDF
    // Each channel is widened to 8 bits, weighted into one luminance and packed back into all
    // three fields. Pure red 0xF800 gives r = 248, y = 74, then 9, 18 and 9, which is 0x4A49.
    const double r = (colour >> 8) & 0xF8;
    const double g = (colour >> 3) & 0xFC;
    const double b = (colour << 3) & 0xFF;
    const auto y = static_cast<uint32_t>(0.587 * g + 0.299 * r + 0.114 * b);
    return static_cast<uint16_t>(((y >> 3) << 11) | ((y >> 2) << 5) | (y >> 3));
}

}  // namespace nav
