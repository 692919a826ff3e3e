// Writes the card's image archives (app/bitmap.arc, app/bitmap.800.arc)
// and start-up pictures (db/logo/logo.jpg, logo.800.jpg).
//
// Archive layout (little-endian), written from the format description:
//
//   offset size  field
//    0     12    "IMAGESETS" and zeros (not read by the program)
//   12      1    number of directory entries (at most 68: the program
//                reads only the first 4096 bytes)
//   13      3    zero
//   16     60 n  directory entries: 52-byte set name, NUL-padded (at most
//                51 characters); u32 file offset of the set; u32 the set's
//                byte length (not read by the program)
//   ...          sets: u32 frame count, then per frame u32 kind, u32 width,
//                u32 height and the pixels, rows from the top:
//                  kind 0  width x height RGB565 u16
//                  kind 1  the same, then height rows of ceil(width / 8)
//                          mask bytes (bit 0 the leftmost pixel, 1 drawn)
//                  kind 2  width x height pixels of bytes B, G, R, A
//
// The pictures come from a source folder (tools/cardbuilder/images):
// "sets.txt" names the sets and their frames, and each frame is a PNG
// drawn for each layout: "480/NAME.png" for bitmap.arc (the 480 x 272 and
// 320 x 240 screens) and "800/NAME.png" for bitmap.800.arc. "logo.png" of
// each layout becomes the JPEG start-up picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nav::cardbuilder {

struct ArchiveFrame {
    uint32_t kind = 0;  // 0 opaque, 1 masked, 2 with alpha
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;  // kinds 0 and 1, RGB565, top row first
    std::vector<uint8_t> mask;     // kind 1: height rows of ceil(width / 8) bytes
    std::vector<uint8_t> bgra;     // kind 2: 4 bytes a pixel
};

struct ArchiveSet {
    std::string name;
    std::vector<ArchiveFrame> frames;
};

// A frame of `kind` from width x height RGBA pixels (top row first):
// kind 0 needs every alpha at 255, kind 1 every alpha at 0 or 255 (0 is
// left out by the mask), kind 2 keeps the alpha. Colours are packed to
// RGB565 by truncation. False with a message otherwise.
bool FrameFromRgba(uint32_t kind, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   ArchiveFrame* frame, std::string* error);

// The archive's bytes; false with a message for more than 68 sets, a name
// that is empty or longer than 51 characters, an unknown kind or a frame
// whose pixel arrays do not match its size.
bool EncodeImageArchive(const std::vector<ArchiveSet>& sets, std::vector<uint8_t>* out,
                        std::string* error);

// Reads a PNG as 8-bit RGBA, top row first.
bool ReadPngRgba(const std::filesystem::path& path, int32_t* width, int32_t* height,
                 std::vector<uint8_t>* rgba, std::string* error);

// One frame line of the set list.
struct SetListFrame {
    int index = 0;
    uint32_t kind = 0;
    std::string picture;  // PNG base name in each layout folder
};
struct SetListEntry {
    std::string name;
    std::vector<SetListFrame> frames;  // ascending indexes
};

// Parses a set list:
//   # comment
//   set NAME
//   INDEX KIND PICTURE      a frame of the set above; indexes rise
// Frames a set leaves out below its highest index are empty (0 x 0).
bool ParseSetList(const std::string& text, std::vector<SetListEntry>* sets, std::string* error);

// Reads DIR/sets.txt, then every DIR/sets-*.txt in name order. A later list
// may name a set again to add frames to it; a frame index given twice is an
// error naming both files. New sets keep the order they first appear in.
bool ReadSetLists(const std::filesystem::path& imagesDir, std::vector<SetListEntry>* sets,
                  std::string* error);

// Builds the sets of one layout folder ("480" or "800") from the list.
bool LoadLayoutSets(const std::filesystem::path& imagesDir, const std::string& layout,
                    const std::vector<SetListEntry>& list, std::vector<ArchiveSet>* sets,
                    std::string* error);

// Writes a file whole or not at all: to a temporary name beside it, then
// renamed over it.
bool WriteFileWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    std::string* error);

// RGB pixels (3 bytes each, top row first) as a baseline JPEG.
bool EncodeJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& rgb, int quality,
                std::vector<uint8_t>* out, std::string* error);

// Writes CARD_DIR/tavrin/app/bitmap.arc and bitmap.800.arc and
// CARD_DIR/tavrin/db/logo/logo.jpg and logo.800.jpg from the source
// folder. Every source is read and checked before anything is written; an
// error names the source.
bool WriteCardImages(const std::filesystem::path& imagesDir, const std::filesystem::path& cardDir,
                     std::string* error);

}  // namespace nav::cardbuilder
