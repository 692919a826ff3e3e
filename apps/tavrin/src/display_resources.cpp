/*
 * Creates the font manager and image archive and publishes them through global pointers, which are
 * valid only while this object lives.
 */
#include "display_resources.h"

#include "nav/core/sys_helpers.h"
#include "nav/platform/host_device.h"
#include "nav/shell/platform_profile.h"

namespace nav::app {

DisplayResources::DisplayResources() {
    FontMgrConfig fonts = LayoutFontConfig(gAppRecord.screenWidth, gAppRecord.screenHeight);
    fonts.fontFolder = platform::GetHostConfig().fontFolder;
    fonts_ = std::make_unique<FontMgr>(fonts);
    archive_ = std::make_unique<BitmapArchive>();
    // A failed open is only logged; the archive object is still published.
    if (!archive_->Open(gAppRecord.paths.bitmapArc)) {
        DebugPrintf("cannot open the image archive %s", gAppRecord.paths.bitmapArc.c_str());
    }
    pgFontMgr = fonts_.get();
    pgBitmapArchive = archive_.get();
}

DisplayResources::~DisplayResources() {
    // The globals do not own their objects, so they are cleared before the members are destroyed.
    pgBitmapArchive = nullptr;
    pgFontMgr = nullptr;
    archive_->Close();
}

TextContext* DisplayTextContext() {
    static TextContext context;
    return &context;
}

}  // namespace nav::app
