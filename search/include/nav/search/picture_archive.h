// The guides' picture archives: "qumarimg.arc" (campsites), "prumimg.arc"
// (amenities) and "tesmoimg.arc" (club sites) in the card's program folder,
// from which the guide detail pages take their photos.
//
// Layout, little-endian:
//    0  u32  the entry count, or 1 as a version mark (a first word of 1
//            always is the mark, so an archive of one entry carries it)
//    4  u32  only after the mark: the entry count
//   4 or 8   the index, ascending under the archive's key comparison:
//            campsites 16-byte entries (12-byte key, NUL-padded; u32
//            picture offset), the others 260-byte entries (NUL-terminated
//            key in 256 bytes; u32 picture offset)
//   then     the pictures, each a complete JPEG stream
//
// Keys compare as the detail pages build them: campsites over the first 12
// bytes (strncmp), amenities over the key's own length in byte order, club
// sites over the key's own length with ASCII letters folded (so a key
// matches an entry that begins with it). The campsite index is read whole;
// the larger ones are probed on the file, one entry a probe.
//
// Counts and offsets come from the card: an index that does not fit in
// the file, a count above 2^31 or a picture offset outside the file makes
// the archive damaged, which finds nothing and allocates nothing large.
//
// Thread: one object belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace nav::search {

enum class PictureArchiveKind : uint8_t { kCampsite, kAmenity, kClub };

inline constexpr uint32_t kPictureVersionMark = 1;
inline constexpr size_t kCampsitePictureEntry = 16;
inline constexpr size_t kCampsitePictureKeyBytes = 12;
inline constexpr size_t kPictureEntry = 260;
inline constexpr size_t kPictureKeyRoom = 256;
// Key buffers of the detail pages, the terminating NUL included.
inline constexpr size_t kRecordPictureKeyRoom = 32;
inline constexpr size_t kClubPictureKeyRoom = 80;
// Counts above this are never searched (the search's bounds are signed).
inline constexpr uint64_t kMaxPictureCount = uint64_t{1} << 31;

// The key a detail page looks up, from the record's UTF-16 text (campsite,
// amenity) or the entry's name (club site): the UTF-8 text in the page's
// buffer, never cut inside a character; amenity keys with every "/" as
// "."; club keys are the name and ".jpg" in 80 bytes with the NUL, the name
// cut so that ".jpg" fits. An empty text gives "" (no lookup).
std::string CampsitePictureKey(std::u16string_view text);
std::string AmenityPictureKey(std::u16string_view text);
std::string ClubPictureKey(std::u16string_view name);
std::string PictureKeyFor(PictureArchiveKind kind, std::u16string_view text);

// The index entry size of an archive kind.
size_t PictureEntrySize(PictureArchiveKind kind);

// The archive names of the three kinds, for tools: "campsite", "amenity",
// "club". False for another name.
bool ParsePictureArchiveKind(std::string_view name, PictureArchiveKind* kind);

enum class PictureStatus : uint8_t {
    kNotLooked,   // no lookup yet, or an empty key
    kFound,
    kNotFound,
    kNoFile,      // the archive could not be opened
    kDamaged,     // header, index or the picture's offset outside the file
};

// An open archive, held by a detail page: open also when the key is not
// found, positioned at the picture when it is, closed by the destructor.
class PictureFile final {
public:
    PictureFile() = default;
    ~PictureFile() { Close(); }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    PictureFile(PictureFile&& other) noexcept;
    PictureFile& operator=(PictureFile&& other) noexcept;

    // Opens a device path (the program folder's archives) or a host path
    // for reading, closing an archive opened before. False when it cannot
    // be opened (status kNoFile).
    bool Open(std::string_view devicePath);
    bool OpenHost(const std::filesystem::path& hostPath);
    void Close();

    // Looks the key up (as built by the key functions above); true when
    // found, the file then positioned at the picture. An empty key, a file
    // that is not open or a damaged archive find nothing.
    bool Find(PictureArchiveKind kind, std::string_view key);
    // Positions the file at the found picture again, for another showing.
    bool Rewind();

    std::FILE* file() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }
    PictureStatus status() const { return status_; }
    // The found picture's offset, -1 when none was found.
    int64_t offset() const { return offset_; }
    // Index entries read by the last Find (the whole campsite index counts
    // as one read): what the on-card search costs.
    uint32_t probes() const { return probes_; }

private:
    bool ReadAt(uint64_t at, void* out, size_t size);

    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    PictureStatus status_ = PictureStatus::kNotLooked;
    int64_t offset_ = -1;
    uint32_t probes_ = 0;
};

// One lookup as a detail page makes it, for callers that report it.
struct PictureLookup {
    std::string key;  // as looked up
    PictureStatus status = PictureStatus::kNotLooked;
    int64_t offset = -1;
    bool found() const { return status == PictureStatus::kFound; }
};

// Builds the kind's key from the text and finds it in the open archive.
PictureLookup LookUpPicture(PictureFile* file, PictureArchiveKind kind, std::u16string_view text);

}  // namespace nav::search
