/*
 * Finds a picture in an archive file by a key made from a record's text. The file holds a count,
 * an index of fixed-size entries sorted by key, and the pictures after it. Open or OpenHost must
 * succeed before Find, which searches the index by halves and leaves the file positioned at the
 * picture; Rewind returns there after reading. The archive kind decides how the key is built, how
 * large an entry is and how keys compare, so the same kind must be used for the key and the
 * search.
 */
#include "nav/search/picture_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/text/text.h"

namespace nav::search {

namespace {
namespace picture_archive_detail {

// ".jpg" after the club site's name.
constexpr std::string_view kClubSuffix = ".jpg";

uint32_t U32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The UTF-8 text of a record in a buffer of `room` bytes with its NUL:
// whole characters only.
std::string KeyText(std::u16string_view text, size_t room) {
    std::array<char, kClubPictureKeyRoom> buf{};
    const size_t n = Utf16ToUtf8(text, std::span<char>(buf.data(), room));
    return std::string(buf.data(), n);
}

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The size of an open regular file; false for anything else.
bool RegularFileSize(std::FILE* f, uint64_t* size) {
    struct stat st {};
    // A directory can be opened for reading on Linux, so the type is checked too. The size found
    // here bounds the later reads.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// <0, 0 or >0 for the key against an index entry's key bytes.
int ComparePictureKey(PictureArchiveKind kind, std::string_view key, const uint8_t* entryKey) {
    if (kind == PictureArchiveKind::kCampsite) {
        // strncmp over 12 bytes: the key ends at its own end.
        for (size_t i = 0; i < kCampsitePictureKeyBytes; ++i) {
            const auto a = static_cast<unsigned char>(i < key.size() ? key[i] : 0);
            const unsigned char b = entryKey[i];
            if (a != b) return a < b ? -1 : 1;
            if (a == 0) return 0;
        }
        return 0;
    }
    // Compares just the key's own bytes, so "ab" equals an entry starting with "abc". Club keys
    // fold to lower case, and their index must be sorted that way: '_' comes before the letters,
    // not after the capitals.
    const bool fold = kind == PictureArchiveKind::kClub;
    const size_t n = key.size() < kPictureKeyRoom ? key.size() : kPictureKeyRoom;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(key[i]);
        unsigned char b = entryKey[i];
        if (fold) {
            a = FoldAscii(a);
            b = FoldAscii(b);
        }
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

}  // namespace picture_archive_detail
}  // namespace

std::string CampsitePictureKey(std::u16string_view text) {
    return picture_archive_detail::KeyText(text, kRecordPictureKeyRoom);
}

std::string AmenityPictureKey(std::u16string_view text) {
    std::string key = picture_archive_detail::KeyText(text, kRecordPictureKeyRoom);
    // Replacing single bytes cannot split a character: in UTF-8 the bytes of longer characters are
    // 0x80 or above.
    for (char& c : key) {
        if (c == '/') c = '.';
    }
    return key;
}

std::string ClubPictureKey(std::u16string_view name) {
    // The name gives way to the suffix: cut on a character boundary so
    // that the key with ".jpg" and its NUL fits the 80 bytes.
    const std::string_view suffix = picture_archive_detail::kClubSuffix;
    // With 80 bytes of room, the name gets 76 including its NUL, so at most 75 bytes of text;
    // ".jpg" brings that to 79 plus the NUL. An empty name stays empty, so that Find does not
    // search for the bare suffix.
    std::string key = picture_archive_detail::KeyText(name, kClubPictureKeyRoom - suffix.size());
    if (key.empty()) return key;
    key += suffix;
    return key;
}

std::string PictureKeyFor(PictureArchiveKind kind, std::u16string_view text) {
    switch (kind) {
        case PictureArchiveKind::kCampsite: return CampsitePictureKey(text);
        case PictureArchiveKind::kAmenity: return AmenityPictureKey(text);
        case PictureArchiveKind::kClub: return ClubPictureKey(text);
    }
    return "";
}

// The size includes the four-byte picture offset that ends an entry.
size_t PictureEntrySize(PictureArchiveKind kind) {
    return kind == PictureArchiveKind::kCampsite ? kCampsitePictureEntry : kPictureEntry;
}

bool ParsePictureArchiveKind(std::string_view name, PictureArchiveKind* kind) {
    if (name == "campsite") {
        *kind = PictureArchiveKind::kCampsite;
    } else if (name == "amenity") {
        *kind = PictureArchiveKind::kAmenity;
    } else if (name == "club") {
        *kind = PictureArchiveKind::kClub;
    } else {
        return false;
    }
    return true;
}

// The source gives up its file pointer, so the file is closed once, by the new owner.
PictureFile::PictureFile(PictureFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      size_(other.size_),
      status_(other.status_),
      offset_(other.offset_),
      probes_(other.probes_) {}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept {
    // Without this test a self-move would close its own file.
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, nullptr);
        size_ = other.size_;
        status_ = other.status_;
        offset_ = other.offset_;
        probes_ = other.probes_;
    }
    return *this;
}

bool PictureFile::Open(std::string_view devicePath) {
    Close();
    const int fd = platform::DeviceFs::OpenFile(devicePath, O_RDONLY);
    if (fd >= 0) {
        file_ = fdopen(fd, "rb");
        // When fdopen fails the descriptor is still ours to close; after success, fclose closes it
        // with the stream.
        if (file_ == nullptr) ::close(fd);
    }
    if (file_ != nullptr && !picture_archive_detail::RegularFileSize(file_, &size_)) Close();
    // Set after Close, which resets the status to kNotLooked.
    status_ = file_ != nullptr ? PictureStatus::kNotLooked : PictureStatus::kNoFile;
    return file_ != nullptr;
}

bool PictureFile::OpenHost(const std::filesystem::path& hostPath) {
    Close();
    file_ = std::fopen(hostPath.c_str(), "rb");
    if (file_ != nullptr && !picture_archive_detail::RegularFileSize(file_, &size_)) Close();
    status_ = file_ != nullptr ? PictureStatus::kNotLooked : PictureStatus::kNoFile;
    return file_ != nullptr;
}

void PictureFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    status_ = PictureStatus::kNotLooked;
    offset_ = -1;
    probes_ = 0;
}

// Needs an open file. A short read counts as a failure, and the two-step test avoids overflow in
// at + size.
bool PictureFile::ReadAt(uint64_t at, void* out, size_t size) {
    if (at > size_ || size > size_ - at) return false;
    if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, file_) == size;
}

// Returns true only with kFound. Otherwise the status gives the reason: kNoFile, kNotLooked for an
// empty key, kNotFound, or kDamaged when the file contradicts itself or cannot be read.
bool PictureFile::Find(PictureArchiveKind kind, std::string_view key) {
    offset_ = -1;
    probes_ = 0;
    if (file_ == nullptr) {
        status_ = PictureStatus::kNoFile;
        return false;
    }
    status_ = PictureStatus::kNotLooked;
    if (key.empty()) return false;
    // Set ahead of the search, so that the plain false returns below mean not found.
    status_ = PictureStatus::kNotFound;
    // Longer than a campsite page's key buffer or a 260-byte entry's key
    // field: nothing can match.
    const size_t keyLimit = kind == PictureArchiveKind::kCampsite ? kRecordPictureKeyRoom - 1 : kPictureKeyRoom - 1;
    if (key.size() > keyLimit || key.find('\0') != std::string_view::npos) return false;

    uint8_t head[8];
    if (!ReadAt(0, head, 4)) {
        status_ = PictureStatus::kDamaged;
        return false;
    }
    uint64_t count = picture_archive_detail::U32le(head);
    uint64_t indexStart = 4;
    // The mark stands where the count would be; the real count then follows at 4 and the index
    // starts at 8 instead of 4.
    if (count == kPictureVersionMark) {
        if (!ReadAt(4, head + 4, 4)) {
            status_ = PictureStatus::kDamaged;
            return false;
        }
        count = picture_archive_detail::U32le(head + 4);
        indexStart = 8;
    }
    // The count comes from the card: the index must fit in the file before
    // anything is allocated or sought, and the search's signed bounds
    // cover 2^31 entries at most.
    const size_t entrySize = PictureEntrySize(kind);
    // Dividing avoids overflow in count * entrySize. A 1000-byte file with its index at 4 has room
    // for 996 / 260 = 3 entries, so a count of 4 is damage.
    if (count > kMaxPictureCount || indexStart > size_ || count > (size_ - indexStart) / entrySize) {
        status_ = PictureStatus::kDamaged;
        return false;
    }
    if (count == 0) return false;
    const uint64_t indexEnd = indexStart + count * entrySize;

    std::vector<uint8_t> index;
    std::array<uint8_t, kPictureEntry> probe{};
    // The campsite index is read whole, as one probe; the other kinds read one entry per step of
    // the search.
    if (kind == PictureArchiveKind::kCampsite) {
        index.resize(static_cast<size_t>(count * entrySize));
        probes_ = 1;
        if (!ReadAt(indexStart, index.data(), index.size())) {
            status_ = PictureStatus::kDamaged;
            return false;
        }
    }
    const uint8_t* entry = nullptr;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        if (kind == PictureArchiveKind::kCampsite) {
            entry = index.data() + static_cast<size_t>(mid) * entrySize;
        } else {
            ++probes_;
            if (!ReadAt(indexStart + static_cast<uint64_t>(mid) * entrySize, probe.data(), entrySize)) {
                status_ = PictureStatus::kDamaged;
                return false;
            }
            entry = probe.data();
        }
        const int c = picture_archive_detail::ComparePictureKey(kind, key, entry);
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            break;
        }
    }
    // Past this point the loop ended on a match, so entry points at the matching entry.
    if (lo > hi) return false;
    // Pictures lie after the index; an offset elsewhere is damage, not a
    // picture to decode.
    const uint32_t at = picture_archive_detail::U32le(entry + entrySize - 4);
    if (at < indexEnd || at >= size_ || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) {
        status_ = PictureStatus::kDamaged;
        return false;
    }
    offset_ = at;
    status_ = PictureStatus::kFound;
    return true;
}

// Works only after a successful Find, since offset_ is -1 otherwise.
bool PictureFile::Rewind() {
    if (file_ == nullptr || offset_ < 0) return false;
    return fseeko(file_, static_cast<off_t>(offset_), SEEK_SET) == 0;
}

PictureLookup LookUpPicture(PictureFile* file, PictureArchiveKind kind, std::u16string_view text) {
    PictureLookup out;
    out.key = PictureKeyFor(kind, text);
    // The result can be ignored because the status and offset copied below tell the same.
    file->Find(kind, out.key);
    out.status = file->status();
    out.offset = file->offset();
    return out;
}

}  // namespace nav::search
