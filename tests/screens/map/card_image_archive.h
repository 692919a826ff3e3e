// The card's image archive for a screen width, built from the card
// builder's pictures and open as the program's (pgBitmapArchive) while the
// object lives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/ui/bitmap_archive.h"

namespace nav::test {

class CardImageArchive {
public:
    CardImageArchive() = default;
    CardImageArchive(const CardImageArchive&) = delete;
    CardImageArchive& operator=(const CardImageArchive&) = delete;
    ~CardImageArchive() {
        // Cleared only while it still points here, so an archive installed later by other code is
        // left alone.
        if (pgBitmapArchive == &archive_) pgBitmapArchive = nullptr;
    }

    // On a failure pgBitmapArchive keeps its old value, as it is set after the last step. error
    // must not be null, since a failed open writes to it.
    bool Open(int screenWidth, std::string* error) {
        std::vector<cardbuilder::SetListEntry> list;
        std::vector<cardbuilder::ArchiveSet> sets;
        std::vector<uint8_t> bytes;
        const std::filesystem::path images = NAV_CARD_IMAGES_DIR;
        if (!cardbuilder::ReadSetLists(images, &list, error)) return false;
        // Any width other than 800 takes the 480 layout.
        if (!cardbuilder::LoadLayoutSets(images, screenWidth == 800 ? "800" : "480", list, &sets, error)) return false;
        if (!cardbuilder::EncodeImageArchive(sets, &bytes, error)) return false;
        // The bytes move into a source that is handed over to the archive, so they do not depend
        // on this function's locals.
        if (!archive_.OpenSource(std::make_unique<platform::MemoryByteSource>(std::move(bytes)))) {
            *error = "the archive does not open";
            return false;
        }
        pgBitmapArchive = &archive_;
        return true;
    }

private:
    BitmapArchive archive_;
};

}  // namespace nav::test
