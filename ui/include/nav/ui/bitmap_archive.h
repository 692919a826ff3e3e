// The image archive: every picture of the user interface, loaded in named
// image sets and drawn by slot and frame number (see Surface::DrawImage).
//
// File layout (little-endian); only the first 4096 bytes are read as
// header and directory:
//
//   offset size  field
//    0     12    not read
//   12      1    number of directory entries (u8)
//   13      3    not read
//   16     60 n  entries: 52-byte set name (NUL-terminated, compared
//                exactly), u32 absolute offset of the set, 4 bytes not read
//
//   set:   u32 frame count, then each frame: u32 kind, u32 width,
//          u32 height and its pixels, rows from the top:
//            kind 0  width x height RGB565 u16
//            kind 1  the same, then height rows of ceil(width / 8) mask
//                    bytes, bit 0 the leftmost pixel, 1 = drawn
//            kind 2  width x height pixels of bytes B, G, R, A
//
// The archive is outside input: a directory count beyond what 4096 bytes
// hold is cut to the entries that fit, a name without its zero ends at
// byte 52, and a set whose frame count, kinds or sizes the file cannot
// hold is refused (-1), all before anything is allocated.
//
// Threads: the user-interface thread opens and closes sets; it and the
// render thread draw from them at once. The lock guards the 64 slots and
// their use counts only: drawing runs outside it with the set's use count
// raised, and CloseSet waits until every drawing call has let go.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

namespace platform {
class ByteSource;
}

inline constexpr int32_t kImageSetSlots = 64;

struct ImageFrame {
    uint32_t kind = 0;  // 0 opaque, 1 masked, 2 with alpha
    int32_t width = 0;
    int32_t height = 0;
    const uint16_t* pixels = nullptr;  // kinds 0 and 1, width x height
    const uint8_t* bgra = nullptr;     // kind 2, 4 bytes a pixel
    const uint8_t* mask = nullptr;     // kind 1, ceil(width / 8) bytes a row

    int32_t MaskRowBytes() const { return (width + 7) / 8; }
    bool MaskBit(int32_t x, int32_t y) const {
        return (mask[static_cast<intptr_t>(y) * MaskRowBytes() + (x >> 3)] >> (x & 7)) & 1;
    }
};

struct ImageSet {
    std::vector<ImageFrame> frames;
    int32_t slot = -1;
    size_t bufferBytes = 0;
    // All pixels and masks of the set; 16-bit data at even offsets, 32-bit
    // data at multiples of 4.
    std::unique_ptr<uint32_t[]> buffer;

    // Reads the set at `offset` of the file: 0, or -1 on a short read or a
    // count, kind or size the file cannot hold.
    int Load(const platform::ByteSource& file, uint64_t offset);
    void Free();
};

class BitmapArchive final {
public:
    BitmapArchive();
    ~BitmapArchive();
    BitmapArchive(const BitmapArchive&) = delete;
    BitmapArchive& operator=(const BitmapArchive&) = delete;

    // Opens a device path ("\...\app\bitmap.arc"), a host file or bytes.
    // When the file cannot be opened the directory is empty and no set is
    // found. Clears the slots.
    bool Open(std::string_view devicePath);
    bool OpenHostFile(const std::filesystem::path& hostPath);
    bool OpenSource(std::unique_ptr<platform::ByteSource> source);

    // The slot 0..63 of a newly loaded set; -1 for a name not in the
    // directory, a load error or no free slot. The same name opened twice
    // is loaded twice.
    int32_t OpenSet(std::string_view name);
    // The set in the slot with its use count raised; null for slot -1 or a
    // free slot (no count then). Every non-null answer is paired with one
    // ReleaseSet.
    const ImageSet* LockSet(int32_t slot);
    void ReleaseSet(int32_t slot);
    // Waits until no drawing holds the set, then frees it and the slot.
    void CloseSet(int32_t slot);
    // Frees every set without waiting (no drawing runs any more) and
    // closes the file.
    void Close();

    // Entries the directory holds (after the cut at 4096 bytes).
    int32_t DirectoryCount() const { return static_cast<int32_t>(names_.size()); }
    int32_t UseCount(int32_t slot) const;

private:
    struct Entry {
        std::string name;
        uint64_t offset = 0;
    };

    std::unique_ptr<platform::ByteSource> file_;
    std::vector<Entry> names_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::array<std::unique_ptr<ImageSet>, kImageSetSlots> sets_{};
    std::array<int32_t, kImageSetSlots> useCounts_{};
};

// A set held for the length of one drawing call: released on every path.
class LockedImageSet final {
public:
    LockedImageSet(BitmapArchive* archive, int32_t slot);
    ~LockedImageSet();
    LockedImageSet(const LockedImageSet&) = delete;
    LockedImageSet& operator=(const LockedImageSet&) = delete;

    const ImageSet* get() const { return set_; }
    // The frame, or null for a frame outside the set.
    const ImageFrame* Frame(int32_t frame) const;

private:
    BitmapArchive* archive_;
    int32_t slot_;
    const ImageSet* set_ = nullptr;
};

// The program's archive, made beside the display and deleted with it.
extern BitmapArchive* pgBitmapArchive;

// On pgBitmapArchive: -1 without an archive.
int32_t OpenImageSet(std::string_view name);
void CloseImageSet(int32_t slot);
// The frame's size; 0, 0 when the set is not open or the frame is outside it.
void GetImageSize(int32_t slot, int32_t frame, int32_t& width, int32_t& height);

// The grey value of an RGB565 colour: white stays white; otherwise
// Y = 0.587 G8 + 0.299 R8 + 0.114 B8 as ((Y >> 3) << 11) | ((Y >> 2) << 5) | (Y >> 3).
uint16_t GrayPixel565(uint16_t colour);

}  // namespace nav
