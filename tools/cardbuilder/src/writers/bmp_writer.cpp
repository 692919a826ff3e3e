/*
 * Turns a picture of RGB values into BMP bytes in memory and can store them at a path. EncodeBmp
 * checks the options and the pixel count, then builds a colour table and one index per pixel for
 * depths up to 8. It writes both headers with zeros for the sizes, then the table and the rows,
 * and patches the sizes once the lengths are known. Run-length rows go through EncodeRleRow, which
 * sees indexes and not colours. WriteBmpFile encodes before it opens the path, so a rejected
 * picture leaves an existing file untouched.
 */
#include "nav/cardbuilder/bmp_writer.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

// Run-length codes one row of colour indexes (RLE8 when bits is 8, RLE4
// when 4): runs of equal indexes as (count, value), stretches of at least
// three differing indexes as absolute runs padded to an even byte count.
void EncodeRleRow(const std::vector<uint8_t>& row, int bits, std::vector<uint8_t>& out) {
    const size_t n = row.size();
    // The cap of 255 keeps a length within one count byte: 300 equal pixels come out as runs of
    // 255 and 45.
    auto runAt = [&](size_t i) {
        size_t r = 1;
        while (i + r < n && row[i + r] == row[i] && r < 255) ++r;
        return r;
    };
    // A 4-bit run alternates between the two halves of its value byte, so the index goes into
    // both: index 5 gives 0x55.
    auto runValue = [&](uint8_t index) {
        return static_cast<uint8_t>(bits == 8 ? index : (index << 4) | index);
    };
    size_t i = 0;
    while (i < n) {
        const size_t run = runAt(i);
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(runValue(row[i]));
            i += run;
            continue;
        }
        // Literal stretch up to the next run of three or 255 pixels.
        size_t len = 0;
        while (i + len < n && len < 255 && runAt(i + len) < 3) ++len;
        // After a zero byte, the counts 0, 1 and 2 mean end of line, end of picture and a position
        // jump, so shorter stretches become runs of one pixel. At 8 bits the row 7 7 7 4 9 gives 3
        // 7, 1 4, 1 9. len is at least 1 here because runAt(i) was below 3, so the outer loop
        // advances.
        if (len < 3) {
            for (size_t k = 0; k < len; ++k) {
                out.push_back(1);
                out.push_back(runValue(row[i + k]));
            }
            i += len;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(len));
        size_t bytes = 0;
        if (bits == 8) {
            for (size_t k = 0; k < len; ++k) out.push_back(row[i + k]);
            bytes = len;
        } else {
            // The left pixel takes the high half. At 4 bits the indexes 1 2 3 4 5 give 00 05 12 34
            // 50 and one zero to pad the three data bytes to four.
            for (size_t k = 0; k < len; k += 2) {
                const uint8_t lo = k + 1 < len ? row[i + k + 1] : 0;
                out.push_back(static_cast<uint8_t>((row[i + k] << 4) | lo));
            }
            bytes = (len + 1) / 2;
        }
        if (bytes % 2) out.push_back(0);
        i += len;
    }
}

}  // namespace

// *out is replaced only at the very end, so on failure the caller's vector keeps its old content.
bool EncodeBmp(const BmpPicture& picture, const BmpOptions& options, std::vector<uint8_t>* out,
               std::string* error) {
    const int bits = options.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) {
        return Fail(error, "BMP depth " + std::to_string(bits) + " is not written");
    }
    if (options.coding == BmpCoding::kRle && bits != 4 && bits != 8) {
        return Fail(error, "run-length coding needs 4 or 8 bits");
    }
    if (options.coding == BmpCoding::kRle && options.topDown) {
        return Fail(error, "run-length coded pictures are stored bottom-up");
    }
    // The sign tests come first so that the cast does not see a negative width. The y * w + x
    // indexing below relies on the exact count.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height) {
        return Fail(error, "picture without pixels or with the wrong pixel count");
    }

    // Colour table and indexes for the indexed depths.
    std::vector<uint32_t> palette = options.palette;
    std::vector<uint8_t> indexes;
    if (bits <= 8) {
        std::map<uint32_t, uint8_t> lookup;
        // emplace keeps the first entry when the table repeats a colour, so pixels get the lowest
        // index. The top byte of an entry is ignored for matching.
        for (size_t k = 0; k < palette.size(); ++k) {
            lookup.emplace(palette[k] & 0xFFFFFF, static_cast<uint8_t>(k));
        }
        const size_t capacity = size_t{1} << bits;
        indexes.reserve(picture.rgb.size());
        for (uint32_t c : picture.rgb) {
            c &= 0xFFFFFF;
            auto it = lookup.find(c);
            if (it == lookup.end()) {
                // Asks about the caller's table, not the working copy, which is no longer empty
                // once the first colour has been added.
                if (!options.palette.empty()) {
                    return Fail(error, "a colour of the picture is not in the given table");
                }
                // Checked before adding, so a new index fits the depth: at 4 bits the 17th
                // different colour fails.
                if (palette.size() == capacity) {
                    return Fail(error, "more than " + std::to_string(capacity) +
                                           " colours for a " + std::to_string(bits) +
                                           "-bit picture");
                }
                it = lookup.emplace(c, static_cast<uint8_t>(palette.size())).first;
                palette.push_back(c);
            }
            indexes.push_back(it->second);
        }
        // A table collected from the picture stops at capacity, so this catches a given table. Its
        // indexes past 255 would wrap in the cast above, but they are dropped here before being
        // written.
        if (palette.size() > capacity) return Fail(error, "colour table too long");
    }

    std::vector<uint8_t> bytes;
    // 54 is the 14-byte file header plus the 40-byte information header. The sum is just a size
    // hint, and the vector still grows if padding needs more.
    bytes.reserve(54 + palette.size() * 4 + picture.rgb.size() * 3);
    // File header; size and offset are filled in at the end.
    bytes.push_back('B');
    bytes.push_back('M');
    Append32(bytes, 0);
    Append16(bytes, 0);
    Append16(bytes, 0);
    Append32(bytes, 0);
    // Information header.
    const uint32_t compression =
        options.coding == BmpCoding::kRle ? (bits == 8 ? 1u : 2u) : 0u;
    Append32(bytes, 40);
    Append32(bytes, static_cast<uint32_t>(picture.width));
    // A negative height is how the format marks rows stored from the top down.
    Append32(bytes, static_cast<uint32_t>(options.topDown ? -picture.height : picture.height));
    Append16(bytes, 1);
    Append16(bytes, static_cast<uint32_t>(bits));
    Append32(bytes, compression);
    Append32(bytes, 0);     // image size, filled in below
    Append32(bytes, 2835);  // 72 dots per inch
    Append32(bytes, 2835);
    Append32(bytes, static_cast<uint32_t>(palette.size()));
    Append32(bytes, 0);
    // Table entries are stored as blue, green, red and a zero byte. A table given for 16 or 24
    // bits is written too, and pixelStart, taken after it, allows for that.
    for (uint32_t c : palette) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
        bytes.push_back(static_cast<uint8_t>(c >> 16));
        bytes.push_back(0);
    }
    const size_t pixelStart = bytes.size();

    const auto w = static_cast<size_t>(picture.width);
    const auto h = static_cast<size_t>(picture.height);
    for (size_t k = 0; k < h; ++k) {
        // k counts rows in file order and y in picture order: with three rows stored bottom-up, k
        // = 0 reads y = 2.
        const size_t y = options.topDown ? k : h - 1 - k;
        if (options.coding == BmpCoding::kRle) {
            const std::vector<uint8_t> row(indexes.begin() + static_cast<ptrdiff_t>(y * w),
                                           indexes.begin() + static_cast<ptrdiff_t>(y * w + w));
            EncodeRleRow(row, bits, bytes);
            bytes.push_back(0);
            bytes.push_back(k + 1 == h ? 1 : 0);  // end of line, or of the picture
            continue;
        }
        // Padding to four bytes is counted from here and not from the file's start, since without
        // a table the pixels begin at 54, which is not a multiple of four.
        const size_t rowStart = bytes.size();
        if (bits <= 8) {
            const int perByte = 8 / bits;
            for (size_t x = 0; x < w; x += static_cast<size_t>(perByte)) {
                uint8_t b = 0;
                for (int j = 0; j < perByte && x + j < w; ++j) {
                    // The leftmost pixel takes the highest bits: at 4 bits the indexes 3 and 10
                    // give 0x3A. Places past the row's end stay zero.
                    b = static_cast<uint8_t>(b | (indexes[y * w + x + j] << (8 - bits * (j + 1))));
                }
                bytes.push_back(b);
            }
        } else {
            for (size_t x = 0; x < w; ++x) {
                const uint32_t c = picture.rgb[y * w + x];
                const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                if (bits == 16) {
                    // Five bits per channel with the top bit clear, the layout readers expect for
                    // uncompressed 16-bit pictures. White becomes 0x7FFF.
                    Append16(bytes, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                } else {
                    bytes.push_back(static_cast<uint8_t>(b));
                    bytes.push_back(static_cast<uint8_t>(g));
                    bytes.push_back(static_cast<uint8_t>(r));
                }
            }
        }
        while ((bytes.size() - rowStart) % 4) bytes.push_back(0);
    }
    // Fills the placeholders: the file size at 2, the pixel offset at 10, and the image size at
    // 34, which is 20 bytes into the information header.
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, static_cast<uint32_t>(pixelStart));
    Put32(bytes, 34, static_cast<uint32_t>(bytes.size() - pixelStart));
    *out = std::move(bytes);
    return true;
}

bool WriteBmpFile(const std::filesystem::path& path, const BmpPicture& picture,
                  const BmpOptions& options, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!EncodeBmp(picture, options, &bytes, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also sees errors that appear only then, as
    // well as a failed open.
    out.close();
    if (!out) return Fail(error, "cannot write " + path.string());
    return true;
}

}  // namespace nav::cardbuilder
