// Writes the guides' picture archives (app/qumarimg.arc for the campsite
// guide, app/prumimg.arc for the amenities, app/tesmoimg.arc for the club
// sites) and draws the demonstration pictures of the campsite guide.
//
// Archive layout (little-endian), written from the format description:
//
//   offset size  field
//    0     4     u32 entry count; or 1, a version mark, when asked for (and
//                always for one entry: a first word of 1 is read as the
//                mark)
//    4     4     after the mark only: u32 entry count
//   4|8          the index, ascending under the archive's comparison:
//                  campsite  16 bytes: key (12 bytes, NUL-padded), u32
//                            picture offset; compared over the 12 bytes
//                  amenity   260 bytes: key (NUL-terminated in 256 bytes),
//                            u32 picture offset; compared in byte order
//                  club      as amenity, compared with ASCII letters folded
//   ...          the pictures (JPEG streams), in the order given; several
//                keys may name one picture
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nav::cardbuilder {

enum class PictureArchiveForm : uint8_t { kCampsite, kAmenity, kClub };

// A campsite key's field in the 16-byte index entry.
inline constexpr size_t kCampsitePictureKeyBytes = 12;

// "campsite", "amenity" or "club"; false for another name.
bool ParsePictureArchiveForm(std::string_view name, PictureArchiveForm* form);
// The archive's file name in the program folder ("qumarimg.arc" ...).
const char* PictureArchiveFileName(PictureArchiveForm form);

// One index entry: its key and the picture (index into the pictures) it
// names.
struct PictureArchiveKey {
    std::string key;
    size_t picture = 0;
};

// The archive's bytes. False with a message for an empty key, a key with
// a NUL or longer than its field (12 bytes; 255 with the NUL in 256), two
// keys equal under the archive's comparison, a picture index out of range,
// an empty picture or an archive past 4 GiB.
bool EncodePictureArchive(PictureArchiveForm form, const std::vector<PictureArchiveKey>& keys,
                          const std::vector<std::vector<uint8_t>>& pictures, bool versionMark,
                          std::vector<uint8_t>* out, std::string* error);

// The pictures of a folder, one a file: every "*.jpg" file (the extension
// in any letter case; other files and folders are left out), each of
// which must begin as a JPEG stream. The key is the file name less ".jpg"
// for campsites and amenities (the record's key text; an amenity key's
// "/" is looked up as ".", so "AB/12" is the file "AB.12.jpg"), and the
// whole file name for club sites (their keys are the site's name with
// ".jpg"). Keys in name order, picture i for key i.
bool ReadPictureFolder(PictureArchiveForm form, const std::filesystem::path& dir,
                       std::vector<PictureArchiveKey>* keys, std::vector<std::vector<uint8_t>>* pictures,
                       std::string* error);

// The demonstration pictures of the campsite guide, drawn in 320 x 240.
enum class DemoPicture : uint8_t { kTent, kLake, kCaravan };
inline constexpr int kDemoPictureWidth = 320;
inline constexpr int kDemoPictureHeight = 240;
// The picture's pixels (RGB, top row first) and its JPEG stream; the same
// bytes on every run.
std::vector<uint8_t> DrawDemoPicture(DemoPicture picture);
bool EncodeDemoPicture(DemoPicture picture, std::vector<uint8_t>* jpeg, std::string* error);

// A campsite guide entry's picture key and the picture it shows.
struct CampsitePictureRef {
    std::string key;
    DemoPicture picture = DemoPicture::kTent;
};

// Writes the campsite archive of the demonstration pictures to `path`,
// each picture stored once and only those the keys name. Duplicate keys
// name one entry (the first picture given). False with a message.
bool WriteCampsitePictureArchive(const std::vector<CampsitePictureRef>& refs, const std::filesystem::path& path,
                                 std::string* error);

}  // namespace nav::cardbuilder
