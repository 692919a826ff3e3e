// What lives as long as the display beside it: the font manager
// (pgFontMgr), the image archive (pgBitmapArchive) and the text context of
// the display's surface. The display itself is in the shell, which does
// not include the toolkit, so the program makes these next to it.
#pragma once

#include <memory>

#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"

namespace nav::app {

class DisplayResources final {
public:
    // Fonts from the host's font folder at the layout values of the screen
    // size in gAppRecord; the archive of the data paths (bitmap.arc, or
    // bitmap.800.arc on 800 x 480). Installs both as the program's.
    DisplayResources();
    // Uninstalls and deletes them; nothing may draw any more.
    ~DisplayResources();
    DisplayResources(const DisplayResources&) = delete;
    DisplayResources& operator=(const DisplayResources&) = delete;

private:
    std::unique_ptr<FontMgr> fonts_;
    std::unique_ptr<BitmapArchive> archive_;
};

// The text context of the display's surface and of the window views made
// from it.
TextContext* DisplayTextContext();

}  // namespace nav::app
