/*
 * Builds the image archives and logos of a card from text set lists and PNG pictures. The lists
 * are parsed and merged into one, which is then applied to each screen layout: its pictures are
 * read, converted to frames and encoded as one archive, while its logo becomes a JPEG. Output
 * files are written only after both layouts have been encoded. The parsing, loading and encoding
 * steps build their result in a local and move it to the caller's object on success, so a failure
 * leaves that object alone and puts its reason in the error text.
 */
#include "nav/cardbuilder/image_archive_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace fs = std::filesystem;

namespace {

// An archive starts with this header, which has the number of sets at byte 12, followed by one
// table entry per set. An entry is a zero-padded name, then the 32-bit offset and size of the
// set's data.
constexpr size_t kArchiveHeaderBytes = 16;
constexpr size_t kEntryBytes = 60;
constexpr size_t kNameBytes = 52;
// Keeps header and table within the first 4096 bytes; 68 sets fill them exactly, as 16 + 68 * 60 =
// 4096. The limit also lets the set count fit its single byte.
constexpr size_t kMaxSets = (4096 - kArchiveHeaderBytes) / kEntryBytes;  // 68

// Each mask row starts on a new byte: a width of 10 takes 2 bytes.
size_t MaskRowBytes(int32_t width) { return (static_cast<size_t>(width) + 7) / 8; }

// Checks that a frame fills exactly the arrays its kind uses: kind 0 has 16-bit pixels, kind 1
// adds a bit mask, and kind 2 has four bytes per pixel instead. The encoder writes the arrays
// without their lengths, so a reader can find the next frame only if they agree with the size. A 0
// by 0 frame with empty arrays passes for these kinds.
bool FrameMatchesSize(const ArchiveFrame& f) {
    // Must come before the casts, which would turn a negative size into a huge one.
    if (f.width < 0 || f.height < 0) return false;
    const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    switch (f.kind) {
    case 0: return f.pixels.size() == n && f.mask.empty() && f.bgra.empty();
    case 1:
        return f.pixels.size() == n && f.bgra.empty() &&
               f.mask.size() == MaskRowBytes(f.width) * static_cast<size_t>(f.height);
    case 2: return f.bgra.size() == 4 * n && f.pixels.empty() && f.mask.empty();
    default: return false;
    }
}

// Drops the low bits of each colour to leave five of red, six of green and five of blue, with red
// on top. The colour 255, 128, 8 becomes 0xFC01.
uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

}  // namespace

// Converts a picture with four bytes per pixel, in the order red, green, blue, alpha, to the
// arrays of the wanted kind. Alpha that the kind cannot hold is an error and is not rounded, so
// the picture has to suit the kind named in the set list.
bool FrameFromRgba(uint32_t kind, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   ArchiveFrame* frame, std::string* error) {
    if (width < 0 || height < 0 ||
        rgba.size() != 4 * static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return Fail(error, "picture size does not match its pixels");
    }
    ArchiveFrame f;
    f.kind = kind;
    f.width = width;
    f.height = height;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (kind) {
    case 0:
    case 1:
        f.pixels.resize(n);
        if (kind == 1) f.mask.assign(MaskRowBytes(width) * static_cast<size_t>(height), 0);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &rgba[4 * i];
            const uint8_t a = p[3];
            if (kind == 0 && a != 255) {
                return Fail(error, "an opaque frame (kind 0) has transparent pixels");
            }
            if (kind == 1 && a != 0 && a != 255) {
                return Fail(error, "a masked frame (kind 1) has alpha other than 0 and 255");
            }
            if (kind == 1 && a == 0) continue;  // left out: pixel 0, mask bit clear
            f.pixels[i] = Pack565(p[0], p[1], p[2]);
            if (kind == 1) {
                const size_t x = i % static_cast<size_t>(width);
                const size_t y = i / static_cast<size_t>(width);
                // The leftmost pixel of a row is the lowest bit of its byte. In a frame 12 wide,
                // pixel 22 is x = 10, y = 1, which sets bit 2 of mask byte 3.
                f.mask[y * MaskRowBytes(width) + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
            }
        }
        break;
    case 2:
        f.bgra.resize(4 * n);
        // The red and blue bytes change places; alpha is kept as it is.
        for (size_t i = 0; i < n; ++i) {
            f.bgra[4 * i + 0] = rgba[4 * i + 2];
            f.bgra[4 * i + 1] = rgba[4 * i + 1];
            f.bgra[4 * i + 2] = rgba[4 * i + 0];
            f.bgra[4 * i + 3] = rgba[4 * i + 3];
        }
        break;
    default:
        return Fail(error, "unknown frame kind " + std::to_string(kind));
    }
    *frame = std::move(f);
    return true;
}

// Reserves the header and table as zeros, appends the data of each set, and fills in its table
// entry afterwards, when the size is known. Names need no explicit padding because the table
// starts out zeroed.
bool EncodeImageArchive(const std::vector<ArchiveSet>& sets, std::vector<uint8_t>* out,
                        std::string* error) {
    if (sets.size() > kMaxSets) {
        return Fail(error, std::to_string(sets.size()) + " image sets; an archive holds at most " +
                               std::to_string(kMaxSets));
    }
    std::vector<uint8_t> bytes(kArchiveHeaderBytes + kEntryBytes * sets.size(), 0);
    std::memcpy(bytes.data(), "IMAGESETS", 9);
    bytes[12] = static_cast<uint8_t>(sets.size());
    for (size_t s = 0; s < sets.size(); ++s) {
        const ArchiveSet& set = sets[s];
        // At least one zero byte must remain after the name in its 52-byte field.
        if (set.name.empty() || set.name.size() >= kNameBytes) {
            return Fail(error, "image set name '" + set.name + "' must have 1 to 51 characters");
        }
        // Offsets count from the start of the archive. The data of the first set begins right
        // after the table, at byte 76 for one set and 136 for two.
        const size_t start = bytes.size();
        if (start > UINT32_MAX) return Fail(error, "archive larger than 4 GiB");
        Append32(bytes, static_cast<uint32_t>(set.frames.size()));
        for (size_t k = 0; k < set.frames.size(); ++k) {
            const ArchiveFrame& f = set.frames[k];
            if (!FrameMatchesSize(f)) {
                return Fail(error, "frame " + std::to_string(k) + " of set " + set.name +
                                       ": kind or pixel arrays do not match its size");
            }
            Append32(bytes, f.kind);
            Append32(bytes, static_cast<uint32_t>(f.width));
            Append32(bytes, static_cast<uint32_t>(f.height));
            for (uint16_t p : f.pixels) {
                // Pixels are stored low byte first, whatever the byte order of the machine.
                bytes.push_back(static_cast<uint8_t>(p));
                bytes.push_back(static_cast<uint8_t>(p >> 8));
            }
            bytes.insert(bytes.end(), f.mask.begin(), f.mask.end());
            bytes.insert(bytes.end(), f.bgra.begin(), f.bgra.end());
        }
        // The position is worked out as an index because appending frames may have moved the
        // buffer.
        const size_t entry = kArchiveHeaderBytes + kEntryBytes * s;
        std::memcpy(&bytes[entry], set.name.data(), set.name.size());
        Put32(bytes, entry + kNameBytes, static_cast<uint32_t>(start));
        Put32(bytes, entry + kNameBytes + 4, static_cast<uint32_t>(bytes.size() - start));
    }
    *out = std::move(bytes);
    return true;
}

// Reads one list: a line "set NAME" opens a set, and the lines "INDEX KIND PICTURE" after it give
// its frames. Blank lines and lines whose first word starts with # are skipped but still counted,
// so the line numbers in messages match the file.
bool ParseSetList(const std::string& text, std::vector<SetListEntry>* sets, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    std::vector<SetListEntry> out;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        const std::string where = "set list line " + std::to_string(lineNo) + ": ";
        std::string extra;
        if (first == "set") {
            SetListEntry entry;
            // A word too many is as wrong as a missing one, so reading into extra has to fail.
            if (!(words >> entry.name) || (words >> extra)) return Fail(error, where + "set NAME");
            for (const SetListEntry& e : out) {
                if (e.name == entry.name) return Fail(error, where + "set " + entry.name + " twice");
            }
            out.push_back(std::move(entry));
            continue;
        }
        if (out.empty()) return Fail(error, where + "a frame before the first set");
        SetListFrame frame;
        char* end = nullptr;
        const long index = std::strtol(first.c_str(), &end, 10);
        // Requiring the number to end the word refuses "12x" as well as words with no digits. A
        // number too large for long comes back as the largest long and fails the upper limit.
        if (*end != '\0' || index < 0 || index > 4095) return Fail(error, where + "bad frame index");
        frame.index = static_cast<int>(index);
        std::string kind;
        if (!(words >> kind >> frame.picture) || (words >> extra) ||
            (kind != "0" && kind != "1" && kind != "2")) {
            return Fail(error, where + "INDEX KIND(0|1|2) PICTURE");
        }
        frame.kind = static_cast<uint32_t>(kind[0] - '0');
        // The name becomes a file name inside a layout's folder, and a separator would make it
        // lead to another one.
        if (frame.picture.find_first_of("/\\") != std::string::npos || frame.picture == "." ||
            frame.picture == "..") {
            return Fail(error, where + "picture names are plain names");
        }
        std::vector<SetListFrame>& frames = out.back().frames;
        // Equal indexes are refused too, so a frame cannot be given twice within a set of one
        // list.
        if (!frames.empty() && frames.back().index >= frame.index) {
            return Fail(error, where + "frame indexes must rise");
        }
        frames.push_back(std::move(frame));
    }
    *sets = std::move(out);
    return true;
}

// Reads the pictures of one layout. The same list serves each layout, so every picture it names
// must exist in the folder of each.
bool LoadLayoutSets(const fs::path& imagesDir, const std::string& layout,
                    const std::vector<SetListEntry>& list, std::vector<ArchiveSet>* sets,
                    std::string* error) {
    std::vector<ArchiveSet> out;
    for (const SetListEntry& entry : list) {
        ArchiveSet set;
        set.name = entry.name;
        for (const SetListFrame& sf : entry.frames) {
            // Relies on rising indexes: a lower one would make resize cut off frames already
            // loaded. With indexes 0 and 3, the resize to 3 adds two empty frames and the picture
            // then lands at position 3.
            set.frames.resize(static_cast<size_t>(sf.index));  // gaps: empty frames
            const fs::path png = imagesDir / layout / (sf.picture + ".png");
            int32_t w = 0, h = 0;
            std::vector<uint8_t> rgba;
            std::string why;
            ArchiveFrame frame;
            if (!ReadPngRgba(png, &w, &h, &rgba, &why) ||
                !FrameFromRgba(sf.kind, w, h, rgba, &frame, &why)) {
                return Fail(error, png.string() + ": " + why);
            }
            set.frames.push_back(std::move(frame));
        }
        out.push_back(std::move(set));
    }
    *sets = std::move(out);
    return true;
}

// Writes to a ".part" file beside the target and renames it over the target at the end, so a
// failed write does not leave a half-written file under the real name.
bool WriteFileWhole(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    fs::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes and can fail itself, so the stream is tested only
        // afterwards. That one test also covers a failed open or write.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return Fail(error, "cannot write " + path.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(error, "cannot write " + path.string());
    }
    return true;
}

// Merges sets.txt, which must be readable, with the "sets-*.txt" files beside it. A set may be
// spread over several files, but each of its frames may come from only one of them.
bool ReadSetLists(const fs::path& imagesDir, std::vector<SetListEntry>* sets, std::string* error) {
    std::vector<fs::path> files{imagesDir / "sets.txt"};
    std::vector<fs::path> more;
    std::error_code ec;
    for (fs::directory_iterator it(imagesDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "sets-" and ".txt" make 9 characters, so at least one more has to stand between them.
        if (name.size() > 9 && name.rfind("sets-", 0) == 0 &&
            name.compare(name.size() - 4, 4, ".txt") == 0) {
            more.push_back(it->path());
        }
    }
    // A directory is listed in no particular order. Sorting gives the same merged list, and so the
    // same archive, on each run.
    std::sort(more.begin(), more.end());
    files.insert(files.end(), more.begin(), more.end());

    std::vector<SetListEntry> merged;
    // Which file gave each frame, to name both when one is given twice.
    std::map<std::pair<std::string, int>, std::string> givenBy;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Fail(error, "cannot read " + file.string());
        std::stringstream text;
        text << in.rdbuf();
        std::vector<SetListEntry> list;
        std::string why;
        if (!ParseSetList(text.str(), &list, &why)) return Fail(error, file.string() + ": " + why);
        for (SetListEntry& entry : list) {
            // Sets keep the order in which they first appear, which is also their order in the
            // archive's table.
            auto same = std::find_if(merged.begin(), merged.end(),
                                     [&](const SetListEntry& e) { return e.name == entry.name; });
            if (same == merged.end()) {
                merged.push_back(SetListEntry{entry.name, {}});
                same = merged.end() - 1;
            }
            for (SetListFrame& frame : entry.frames) {
                const auto key = std::make_pair(entry.name, frame.index);
                // When the key is already present, emplace leaves the old entry alone and returns
                // it, so at->second is the file that gave the frame first.
                const auto [at, fresh] = givenBy.emplace(key, file.filename().string());
                if (!fresh) {
                    return Fail(error, "frame " + std::to_string(frame.index) + " of set " + entry.name +
                                           " is given by " + at->second + " and " +
                                           file.filename().string());
                }
                same->frames.push_back(std::move(frame));
            }
        }
    }
    for (SetListEntry& entry : merged) {
        // Frames from different files arrive file by file, for example 0, 5 and then 2, while
        // LoadLayoutSets needs them rising. No two have the same index here, so their order is
        // fully determined.
        std::sort(entry.frames.begin(), entry.frames.end(),
                  [](const SetListFrame& a, const SetListFrame& b) { return a.index < b.index; });
    }
    *sets = std::move(merged);
    return true;
}

// Produces four files, an archive and a logo for each of two layouts, under the card's data
// folder.
bool WriteCardImages(const fs::path& imagesDir, const fs::path& cardDir, std::string* error) {
    const fs::path listPath = imagesDir / "sets.txt";
    std::vector<SetListEntry> list;
    std::string why;
    if (!ReadSetLists(imagesDir, &list, error)) return false;

    // Everything is read and encoded first, so a bad source leaves the card
    // as it was.
    struct Output {
        fs::path path;
        std::vector<uint8_t> bytes;
    };
    std::vector<Output> outputs;
    const fs::path data = cardDir / "tavrin";
    struct Layout {
        const char* folder;
        const char* archive;
        const char* logo;
    };
    static constexpr Layout kLayouts[] = {{"480", "app/bitmap.arc", "db/logo/logo.jpg"},
                                          {"800", "app/bitmap.800.arc", "db/logo/logo.800.jpg"}};
    for (const Layout& layout : kLayouts) {
        std::vector<ArchiveSet> sets;
        if (!LoadLayoutSets(imagesDir, layout.folder, list, &sets, error)) return false;
        Output arc{data / layout.archive, {}};
        if (!EncodeImageArchive(sets, &arc.bytes, &why)) {
            return Fail(error, listPath.string() + ": " + why);
        }
        outputs.push_back(std::move(arc));

        const fs::path logoPng = imagesDir / layout.folder / "logo.png";
        int32_t w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (!ReadPngRgba(logoPng, &w, &h, &rgba, &why)) {
            return Fail(error, logoPng.string() + ": " + why);
        }
        std::vector<uint8_t> rgb;
        rgb.reserve(rgba.size() / 4 * 3);
        // Only the three colour bytes of each pixel go into the JPEG; the alpha of the logo is
        // dropped without a check.
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
        Output jpeg{data / layout.logo, {}};
        if (!EncodeJpeg(w, h, rgb, 90, &jpeg.bytes, &why)) {
            return Fail(error, logoPng.string() + ": " + why);
        }
        outputs.push_back(std::move(jpeg));
    }
    for (const Output& o : outputs) {
        std::error_code ec;
        // The folder has to exist before WriteFileWhole opens its temporary file there. A folder
        // that is already present is not an error.
        fs::create_directories(o.path.parent_path(), ec);
        if (ec) return Fail(error, "cannot create " + o.path.parent_path().string());
        if (!WriteFileWhole(o.path, o.bytes, error)) return false;
    }
    return true;
}

}  // namespace nav::cardbuilder
