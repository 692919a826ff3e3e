/*
 * Builds a picture archive: a count, an index of fixed-size entries sorted by key, and the picture
 * bytes that the index points to. EncodePictureArchive checks its input and lays everything out in
 * memory. ReadPictureFolder gathers keys and pictures from a folder in the shape the encoder
 * takes, while WriteCampsitePictureArchive makes them from demo pictures, encodes them and writes
 * the file. The archive form decides the entry size, the key limit and how keys compare.
 */
#include "nav/cardbuilder/picture_archive_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "nav/cardbuilder/image_archive_writer.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace fs = std::filesystem;

namespace {
namespace picture_writer_detail {

constexpr uint32_t kVersionMark = 1;
// An entry is a key field followed by a 4-byte offset: 12 + 4 = 16 here, 256 + 4 = 260 for the
// large form.
constexpr size_t kSmallEntry = 16;
constexpr size_t kSmallKey = 12;
constexpr size_t kLargeEntry = 260;
constexpr size_t kLargeKeyField = 256;

size_t EntrySize(PictureArchiveForm form) { return form == PictureArchiveForm::kCampsite ? kSmallEntry : kLargeEntry; }
// A campsite key may fill its whole field and then has no terminator; the other forms keep at
// least one NUL, hence 255.
size_t KeyLimit(PictureArchiveForm form) {
    return form == PictureArchiveForm::kCampsite ? kSmallKey : kLargeKeyField - 1;
}

// The key as the archive compares it: the 12 NUL-padded bytes of a
// campsite key, the letters of a club key in lower case.
std::string CompareForm(PictureArchiveForm form, const std::string& key) {
    if (form == PictureArchiveForm::kCampsite) {
        std::string padded = key;
        padded.resize(kSmallKey, '\0');
        return padded;
    }
    std::string out = key;
    if (form == PictureArchiveForm::kClub) {
        for (char& c : out) {
            // Folds ASCII letters only, without the locale; other bytes compare unchanged.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EndsWithJpg(const std::string& name) {
    // Demands at least one character before the extension, so cutting off the last four in
    // ReadPictureFolder cannot leave an empty key.
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".jpg";
}

}  // namespace picture_writer_detail
}  // namespace

// Names match exactly, case included; for an unknown name *form is left untouched.
bool ParsePictureArchiveForm(std::string_view name, PictureArchiveForm* form) {
    if (name == "campsite") {
        *form = PictureArchiveForm::kCampsite;
    } else if (name == "amenity") {
        *form = PictureArchiveForm::kAmenity;
    } else if (name == "club") {
        *form = PictureArchiveForm::kClub;
    } else {
        return false;
    }
    return true;
}

const char* PictureArchiveFileName(PictureArchiveForm form) {
    switch (form) {
        case PictureArchiveForm::kCampsite: return "qumarimg.arc";
        case PictureArchiveForm::kAmenity: return "prumimg.arc";
        case PictureArchiveForm::kClub: return "tesmoimg.arc";
    }
    return "";
}

// Each refusal comes before out->clear(), so a failed call leaves *out as it was.
bool EncodePictureArchive(PictureArchiveForm form, const std::vector<PictureArchiveKey>& keys,
                          const std::vector<std::vector<uint8_t>>& pictures, bool versionMark,
                          std::vector<uint8_t>* out, std::string* error) {
    namespace d = picture_writer_detail;
    const size_t limit = d::KeyLimit(form);
    for (const PictureArchiveKey& k : keys) {
        if (k.key.empty()) return Fail(error, "a picture key is empty");
        // Keys are padded with NUL bytes, so a NUL within a key could not be told from the
        // padding.
        if (k.key.find('\0') != std::string::npos) return Fail(error, "picture key with a NUL byte");
        if (k.key.size() > limit) {
            return Fail(error, "picture key '" + k.key + "' is longer than " + std::to_string(limit) + " bytes");
        }
        if (k.picture >= pictures.size()) return Fail(error, "picture key '" + k.key + "' names no picture");
    }
    for (const std::vector<uint8_t>& p : pictures) {
        if (p.empty()) return Fail(error, "an empty picture");
    }
    // The index is searched with the archive's own comparison.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order.emplace_back(d::CompareForm(form, keys[i].key), i);
    // Sorting brings equal keys next to each other, so comparing neighbours finds every duplicate.
    // In a club archive "A.jpg" and "a.jpg" collide.
    std::sort(order.begin(), order.end());
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i].first == order[i - 1].first) {
            return Fail(error, "picture keys '" + keys[order[i - 1].second].key + "' and '" +
                                   keys[order[i].second].key + "' are the same to the archive");
        }
    }

    // Only the pictures some key names are stored, in the order given.
    std::vector<bool> named(pictures.size(), false);
    for (const PictureArchiveKey& k : keys) named[k.picture] = true;
    // Without a mark the first word is the key count. A count of 1 would look just like the mark,
    // so an archive with one key always gets the mark and begins with the words 1, 1.
    const bool mark = versionMark || keys.size() == d::kVersionMark;
    const uint64_t indexStart = mark ? 8 : 4;
    const size_t entrySize = d::EntrySize(form);
    // Offsets count from the start of the archive: two campsite keys without a mark put the first
    // picture at 4 + 2 * 16 = 36, and if it has 100 bytes the next one starts at 136. The sum is
    // 64-bit so that it can pass the 4 GiB limit and be caught below.
    uint64_t at = indexStart + static_cast<uint64_t>(keys.size()) * entrySize;
    std::vector<uint64_t> offsets(pictures.size(), 0);
    for (size_t p = 0; p < pictures.size(); ++p) {
        if (!named[p]) continue;
        offsets[p] = at;
        at += pictures[p].size();
    }
    if (at > UINT32_MAX) return Fail(error, "the picture archive would pass 4 GiB");

    out->clear();
    out->reserve(static_cast<size_t>(at));
    if (mark) Append32(*out, d::kVersionMark);
    Append32(*out, static_cast<uint32_t>(keys.size()));
    for (const auto& [compared, i] : order) {
        // Sized for the large form and zeroed, which supplies the key padding; just the first
        // entrySize bytes are copied out. The key keeps its original spelling, though the order
        // came from the compared form.
        std::array<uint8_t, d::kLargeEntry> entry{};
        const std::string& key = keys[i].key;
        std::copy(key.begin(), key.end(), entry.begin());
        PutU32le(entry.data() + entrySize - 4, static_cast<uint32_t>(offsets[keys[i].picture]));
        out->insert(out->end(), entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(entrySize));
    }
    // Must walk the pictures in the same order and with the same skips as the offset loop above,
    // or the index would point to the wrong bytes.
    for (size_t p = 0; p < pictures.size(); ++p) {
        if (named[p]) out->insert(out->end(), pictures[p].begin(), pictures[p].end());
    }
    return true;
}

bool ReadPictureFolder(PictureArchiveForm form, const fs::path& dir, std::vector<PictureArchiveKey>* keys,
                       std::vector<std::vector<uint8_t>>* pictures, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Fail(error, dir.string() + " is not a folder");
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && picture_writer_detail::EndsWithJpg(it->path().filename().string())) {
            files.push_back(it->path());
        }
    }
    // The loop also stops on an error, so this tells a broken listing from a finished one.
    if (ec) return Fail(error, "cannot list " + dir.string() + ": " + ec.message());
    // Name order, so that a folder gives the same archive on every run.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    keys->clear();
    pictures->clear();
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Catches a file that could not be opened: its stream has failed without reaching the end.
        if (!in.eof() && in.fail()) return Fail(error, "cannot read " + file.string());
        if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
            return Fail(error, file.string() + " is not a JPEG picture");
        }
        const std::string name = file.filename().string();
        PictureArchiveKey key;
        // Club keys keep the extension: "Lake.JPG" stays whole there and becomes "Lake" in the
        // other forms.
        key.key = form == PictureArchiveForm::kClub ? name : name.substr(0, name.size() - 4);
        // Read before the push_back below, so it is the index this picture is about to get.
        key.picture = pictures->size();
        keys->push_back(std::move(key));
        pictures->push_back(std::move(bytes));
    }
    return true;
}

// Each distinct demo picture is encoded once and shared: two keys naming the same picture get the
// same index and thus the same offset in the archive.
bool WriteCampsitePictureArchive(const std::vector<CampsitePictureRef>& refs, const fs::path& path,
                                 std::string* error) {
    std::map<DemoPicture, size_t> slot;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<PictureArchiveKey> keys;
    std::map<std::string, bool> seen;
    for (const CampsitePictureRef& ref : refs) {
        // The first reference for a key wins. A repeated key has to be dropped here, as
        // EncodePictureArchive would refuse the whole archive for it.
        if (!seen.emplace(ref.key, true).second) continue;
        auto [it, fresh] = slot.try_emplace(ref.picture, pictures.size());
        if (fresh) {
            std::vector<uint8_t> jpeg;
            if (!EncodeDemoPicture(ref.picture, &jpeg, error)) return false;
            pictures.push_back(std::move(jpeg));
        }
        keys.push_back({ref.key, it->second});
    }
    std::vector<uint8_t> bytes;
    if (!EncodePictureArchive(PictureArchiveForm::kCampsite, keys, pictures, false, &bytes, error)) return false;
    return WriteFileWhole(path, bytes, error);
}

}  // namespace nav::cardbuilder
