// The image archive (bitmap.arc): the directory, the image sets it names
// and their frames drawn onto a small view in every way the surface draws
// them, partly outside the view included. Drawing stays inside the view.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_inputs.h"
#include "nav/platform/byte_source.h"
#include "nav/ui/bitmap_archive.h"

namespace {

// The view is small and odd-sized, so halves such as s.width / 2 round down: 37 gives 18, 29 gives
// 14.
constexpr int32_t kViewWidth = 37;
constexpr int32_t kViewHeight = 29;
constexpr size_t kMaxSets = 6;
constexpr int32_t kMaxFrames = 4;

// The names of the directory entries, read from the bytes (the archive
// answers by name only).
std::vector<std::string> DirectoryNames(const uint8_t* data, size_t size) {
    // An entry counts only when all of its 60 bytes lie in the input after the 16-byte header: 136
    // bytes give up to two names, 135 just one. Byte 12 holds the entry count and may claim more
    // than is there.
    std::vector<std::string> names;
    if (size < 16) return names;
    const size_t bytes = std::min<size_t>(size, 4096);
    for (size_t i = 0; i < data[12] && 16 + (i + 1) * 60 <= bytes && names.size() < kMaxSets; ++i) {
        const char* name = reinterpret_cast<const char*>(data + 16 + i * 60);
        // A name may fill its 52 bytes with no terminator, so the length is bounded rather than
        // found by strlen.
        names.emplace_back(name, strnlen(name, 52));
    }
    return names;
}

void DrawFrame(nav::Surface& s, int32_t slot, int32_t frame, int32_t w, int32_t h) {
    // The places are the origin, centred on the top left and bottom right corners, and two that
    // leave one pixel in view. A 10 by 8 frame at (36, -7) shows just its bottom left pixel, in
    // the top right corner.
    const int32_t places[][2] = {{0, 0}, {-w / 2, -h / 2}, {s.width - w / 2, s.height - h / 2},
                                 {s.width - 1, -h + 1}, {-w + 1, s.height - 1}};
    for (const auto& p : places) {
        s.DrawImage(p[0], p[1], slot, frame);
        s.DrawImageGray(p[0], p[1], slot, frame);
        s.DrawImageAlpha(p[0], p[1], slot, frame, 1, 3);
        s.DrawImageAlpha(p[0], p[1], slot, frame, 0, 0);
        s.DrawImageTinted(p[0], p[1], slot, frame, 0xF800, 2, 3);
    }
    s.DrawImageInRect(3, 2, 19, 13, slot, frame);
    s.DrawImageInRect(-9, -7, s.width + 20, s.height + 11, slot, frame);
    s.DrawImageInRect(s.width - 4, 5, 1, 40, slot, frame);
    s.TileImage(slot, frame);
    s.FillBackground(0, nav::kFillModeImage, slot, frame);
    // Rows -1 and s.height lie just outside the view, 0 and s.height - 1 are its edge rows.
    for (int32_t y : {-1, 0, 7, s.height - 1, s.height}) s.FillImageSpan(-5, s.width + 6, y, slot, frame);
    s.FillImageSpan(s.width - 3, 2, 11, slot, frame);
    // Three of the four corners lie outside the view; only (4, 14) is inside.
    const nav::PixelPoint ring[] = {{-6, 4}, {s.width + 3, -5}, {s.width / 2, s.height + 7}, {4, s.height / 2}};
    s.DrawTexturedOutline(4, ring, slot, frame);
    s.FillPolygon(4, ring, 0x07E0, nav::kFillModeImage, slot, frame);
    // The corners of both rings stand one after the other in a flat array, so these counts must
    // add up to its seven points.
    const uint16_t rings[] = {4, 3};
    const nav::PixelPoint two[] = {{-6, 4}, {s.width + 3, -5}, {s.width / 2, s.height + 7}, {4, s.height / 2},
                                   {5, 5}, {15, 6}, {9, 14}};
    s.FillMultiPolygon(2, rings, two, 0x001F, nav::kFillModeImage, slot, frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::BitmapArchive archive;
    archive.OpenSource(std::make_unique<nav::platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
    const std::vector<std::string> names = DirectoryNames(data, size);
    // The names come from whole entries only and stop at kMaxSets, so the archive may count more
    // of them but not fewer.
    if (archive.DirectoryCount() < static_cast<int32_t>(names.size())) std::abort();

    nav::fuzz::GuardedSurface surface(kViewWidth, kViewHeight);
    // Drawing and GetImageSize are given only a slot number, so the global must be set before
    // them. It is cleared again before the local archive goes away.
    nav::pgBitmapArchive = &archive;
    std::vector<int32_t> slots;
    for (const std::string& name : names) {
        const int32_t slot = archive.OpenSet(name);
        if (slot < 0) continue;
        // Sets stay open until every name has been drawn, and each successful open gets one close,
        // also when a name occurs twice.
        slots.push_back(slot);
        // Frame -1 is tried too, and frames a set may not have.
        for (int32_t frame = -1; frame <= kMaxFrames; ++frame) {
            int32_t w = 0;
            int32_t h = 0;
            nav::GetImageSize(slot, frame, w, h);
            DrawFrame(surface.view(), slot, frame, w, h);
        }
    }
    archive.OpenSet("no such set");
    for (int32_t slot : slots) archive.CloseSet(slot);
    nav::pgBitmapArchive = nullptr;
    surface.view().Free();
    if (!surface.BorderIntact()) std::abort();
    return 0;
}
