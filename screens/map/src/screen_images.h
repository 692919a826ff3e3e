// Image sizes and the busy icon as the map screen and the browse pages
// use them.
#pragma once

#include <cstdint>

#include "nav/ui/bitmap_archive.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget.h"

namespace nav {

inline int32_t ImageWidth(int32_t set, int32_t frame) {
    int32_t w = 0, h = 0;
    nav::GetImageSize(set, frame, w, h);
    return w;
}

// The common set's busy icon, centred on the screen.
inline void ShowBusy(bool on) {
    if (on) Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(on, gScreenWidth / 2, gScreenHeight / 2);
}

}  // namespace nav
