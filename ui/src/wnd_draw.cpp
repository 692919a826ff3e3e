// The window drawing operations: the window's surface (and for coloured
// operations its current colour) handed to the surface operation of the
// same name, and the flat API over them.
#include "flat_api.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/wnd_mgr.h"

namespace nav {

// Opens a drawing method: it declares w, the window, and s, its surface, in the caller's scope,
// and returns the given value from the method when the window can't be drawn on. It expands to
// several statements, so it can't be the body of an if without braces, and a method using it can't
// have a parameter named w or s. That is why sizes are called rw and rh, or tw and fw, in these
// methods.
#define NAV_ON_WINDOW(id, missing)          \
    WindowNode* w = FindForDrawing(id);     \
    if (w == nullptr) return missing;       \
    Surface& s = w->surface

// Sets the pattern for the methods below: the colour is the window's current one, set beforehand,
// and the result is 1 when the window was found and 0 when not. The 1 does not say that a pixel
// changed.
int32_t WndMgr::SetPixel(uint16_t id, int32_t x, int32_t y) {
    NAV_ON_WINDOW(id, 0);
    SetBitmapPixel(s, x, y, w->colour);
    return 1;
}

// The fixed coordinate comes last here but first in DrawVLine, so the two argument lists can't be
// swapped one for one.
int32_t WndMgr::DrawHLine(uint16_t id, int32_t x1, int32_t x2, int32_t y) {
    NAV_ON_WINDOW(id, 0);
    s.DrawHLine(x1, x2, y, w->colour);
    return 1;
}

int32_t WndMgr::DrawVLine(uint16_t id, int32_t x, int32_t y1, int32_t y2) {
    NAV_ON_WINDOW(id, 0);
    s.DrawVLine(x, y1, y2, w->colour);
    return 1;
}

int32_t WndMgr::FillCircle(uint16_t id, int32_t cx, int32_t cy, int32_t radius) {
    NAV_ON_WINDOW(id, 0);
    s.FillCircle(cx, cy, radius, w->colour);
    return 1;
}

int32_t WndMgr::DrawRect(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh) {
    NAV_ON_WINDOW(id, 0);
    s.DrawRect(x, y, rw, rh, w->colour);
    return 1;
}

int32_t WndMgr::DrawRoundRect(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh) {
    NAV_ON_WINDOW(id, 0);
    s.DrawRoundRect(x, y, rw, rh, w->colour);
    return 1;
}

int32_t WndMgr::FillRect(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh) {
    NAV_ON_WINDOW(id, 0);
    s.FillRect(x, y, rw, rh, w->colour);
    return 1;
}

// Uses the colour passed in and leaves the window's current colour both unread and unchanged.
int32_t WndMgr::DrawPolyline(uint16_t id, int32_t count, const PixelPoint* points,
                             uint16_t colour, int32_t lineWidth, int32_t style) {
    NAV_ON_WINDOW(id, 0);
    s.DrawPolyline(count, points, colour, lineWidth, style);
    return 1;
}

// Fails with -1, not 0, when there is no window. Otherwise the surface's answer is passed back as
// it is.
int32_t WndMgr::GetFont(uint16_t id, const char* key) {
    NAV_ON_WINDOW(id, -1);
    return s.GetFont(key);
}

// Goes to the screen surface and ignores the window id, so a font can be released after the window
// it was fetched through has gone. The result is 0 in every case and tells the caller nothing.
int32_t WndMgr::ReleaseFont(uint16_t, int32_t font) {
    if (screen_ != nullptr) screen_->ReleaseFont(font);
    return 0;
}

// Measures into locals because the surface needs two variables to fill, while callers may pass
// null for a size they don't want. If the window is missing, tw and th are left as they were, so
// check the result before reading them.
int32_t WndMgr::MeasureTextW(uint16_t id, const char16_t* text, int32_t length, int32_t font,
                             int32_t* tw, int32_t* th) {
    NAV_ON_WINDOW(id, 0);
    int32_t mw = 0, mh = 0;
    s.MeasureTextW(text, length, font, mw, mh);
    if (tw != nullptr) *tw = mw;
    if (th != nullptr) *th = mh;
    return 1;
}

// Treats null outputs and a missing window just as MeasureTextW does; only the character type
// differs.
int32_t WndMgr::MeasureText(uint16_t id, const char* text, int32_t length, int32_t font,
                            int32_t* tw, int32_t* th) {
    NAV_ON_WINDOW(id, 0);
    int32_t mw = 0, mh = 0;
    s.MeasureText(text, length, font, mw, mh);
    if (tw != nullptr) *tw = mw;
    if (th != nullptr) *th = mh;
    return 1;
}

int32_t WndMgr::DrawTextW(uint16_t id, int32_t x, int32_t y, const char16_t* text,
                          int32_t length, int32_t font) {
    NAV_ON_WINDOW(id, 0);
    s.DrawTextW(x, y, text, length, font, w->colour);
    return 1;
}

int32_t WndMgr::DrawText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                         int32_t font) {
    NAV_ON_WINDOW(id, 0);
    s.DrawText(x, y, text, length, font, w->colour);
    return 1;
}

int32_t WndMgr::DrawTextInRectW(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                                const char16_t* text, int32_t length, int32_t font) {
    NAV_ON_WINDOW(id, 0);
    s.DrawTextInRectW(x, y, rw, rh, text, length, font, w->colour);
    return 1;
}

int32_t WndMgr::DrawTextInRect(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                               const char* text, int32_t length, int32_t font) {
    NAV_ON_WINDOW(id, 0);
    s.DrawTextInRect(x, y, rw, rh, text, length, font, w->colour);
    return 1;
}

// Takes two colours: the window's current one is passed first, for the text, and the halo's comes
// from the caller.
int32_t WndMgr::DrawHaloText(uint16_t id, int32_t x, int32_t y, const char* text,
                             int32_t length, int32_t font, uint16_t haloColour) {
    NAV_ON_WINDOW(id, 0);
    s.DrawHaloText(x, y, text, length, font, w->colour, haloColour);
    return 1;
}

// Hands back the surface's own result, so unlike the drawing calls a found window does not mean a
// 1. A missing window gives -1.
int32_t WndMgr::SetFontSize(uint16_t id, int32_t font, int32_t fw, int32_t fh) {
    NAV_ON_WINDOW(id, -1);
    return s.SetFontSize(font, fw, fh);
}

// Either output may be null. Both stay untouched when the window is missing, and the result is
// then 0.
int32_t WndMgr::GetFontSize(uint16_t id, int32_t font, int32_t* fw, int32_t* fh) {
    NAV_ON_WINDOW(id, 0);
    int32_t a = 0, b = 0;
    s.GetFontSize(font, a, b);
    if (fw != nullptr) *fw = a;
    if (fh != nullptr) *fh = b;
    return 1;
}

// The window only has to exist; its surface plays no part, and the set that is opened is not tied
// to it.
int32_t WndMgr::OpenImageSet(uint16_t id, const char* name) {
    if (FindForDrawing(id) == nullptr || name == nullptr) return -1;
    // The nav:: is needed: inside this class the plain name finds the member of the same name,
    // which takes other arguments.
    return nav::OpenImageSet(name);
}

// Ignores the window id, so a set can be closed after its window has gone. Always returns 0.
int32_t WndMgr::CloseImageSet(uint16_t, int32_t set) {
    nav::CloseImageSet(set);
    return 0;
}

// Returns 1 whenever the window exists. For a set or frame without a size the outputs are whatever
// the lookup leaves in a and b, which start at 0.
int32_t WndMgr::GetImageSize(uint16_t id, int32_t set, int32_t frame, int32_t* iw,
                             int32_t* ih) {
    if (FindForDrawing(id) == nullptr) return 0;
    int32_t a = 0, b = 0;
    nav::GetImageSize(set, frame, a, b);
    if (iw != nullptr) *iw = a;
    if (ih != nullptr) *ih = b;
    return 1;
}

// Images carry their own pixels, so the window's current colour is not used here or in the gray,
// in-rect and alpha variants.
int32_t WndMgr::DrawImage(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame) {
    NAV_ON_WINDOW(id, 0);
    s.DrawImage(x, y, set, frame);
    return 1;
}

int32_t WndMgr::DrawImageGray(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame) {
    NAV_ON_WINDOW(id, 0);
    s.DrawImageGray(x, y, set, frame);
    return 1;
}

int32_t WndMgr::DrawImageInRect(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                                int32_t set, int32_t frame) {
    NAV_ON_WINDOW(id, 0);
    s.DrawImageInRect(x, y, rw, rh, set, frame);
    return 1;
}

int32_t WndMgr::DrawImageAlpha(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                               int32_t num, int32_t den) {
    NAV_ON_WINDOW(id, 0);
    s.DrawImageAlpha(x, y, set, frame, num, den);
    return 1;
}

// The tint is the colour argument, not the window's current colour.
int32_t WndMgr::DrawImageTinted(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                                uint16_t colour, int32_t num, int32_t den) {
    NAV_ON_WINDOW(id, 0);
    s.DrawImageTinted(x, y, set, frame, colour, num, den);
    return 1;
}

// One size serves both sides, so nothing is scaled. The pitch counts bytes while the pixels are 16
// bits wide: a tightly packed row of 100 pixels has a pitch of 200.
int32_t WndMgr::CopyPixels(uint16_t id, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                           int32_t rw, int32_t rh, const uint16_t* pixels, int32_t pitchBytes) {
    NAV_ON_WINDOW(id, 0);
    s.CopyPixels(x, y, srcX, srcY, rw, rh, pixels, pitchBytes);
    return 1;
}

// The destination rectangle comes first and the source rectangle second, each with its own size.
// The pitch is in bytes, as in CopyPixels.
int32_t WndMgr::StretchPixels(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                              int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                              const uint16_t* pixels, int32_t pitchBytes) {
    NAV_ON_WINDOW(id, 0);
    s.StretchPixels(x, y, rw, rh, srcX, srcY, srcW, srcH, pixels, pitchBytes);
    return 1;
}

// Blends the window's current colour; num and den go to the surface unchanged.
int32_t WndMgr::FillRectAlpha(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                              int32_t num, int32_t den) {
    NAV_ON_WINDOW(id, 0);
    s.FillRectAlpha(x, y, rw, rh, w->colour, num, den);
    return 1;
}

// The gradient's first colour is the window's current one and colour2 is the second, so set the
// window's colour before calling.
int32_t WndMgr::FillGradientAlpha(uint16_t id, int32_t x, int32_t y, int32_t rw, int32_t rh,
                                  uint16_t colour2, int32_t kind, int32_t num, int32_t den) {
    NAV_ON_WINDOW(id, 0);
    s.FillGradientAlpha(x, y, rw, rh, w->colour, colour2, kind, num, den);
    return 1;
}

#undef NAV_ON_WINDOW

// Chooses the image and turns the icon on, but does not present it; ShowBusyIcon does that through
// Flush. It needs no window, so it always returns 1.
int32_t WndMgr::SetBusyImage(int32_t set, int32_t frame) {
    platform::CsLock guard(lock_);  // the window thread reads it when it presents
    busy_.imageSet = set;
    busy_.frame = frame;
    busy_.on = true;
    return 1;
}

// Puts the icon up or takes it down and presents at once. The inner block ends the lock before
// Flush is called, so this guard is not held while presenting.
void WndMgr::ShowBusyIcon(bool on, int32_t x, int32_t y) {
    {
        platform::CsLock guard(lock_);  // the window thread reads it when it presents
        busy_.on = on;
        if (on) {
            int32_t iw = 0, ih = 0;
            // Asks for the size of the image chosen by SetBusyImage, so that call has to come
            // first for the centring to fit.
            nav::GetImageSize(busy_.imageSet, busy_.frame, iw, ih);
            // Only the pair -1, -1 asks for centring; a single -1 is used as a coordinate. On a
            // screen 480 wide, an icon 64 wide lands at x = (480 - 64) / 2 = 208.
            if (x == -1 && y == -1 && screen_ != nullptr) {
                x = (screen_->width - iw) / 2;
                y = (screen_->height - ih) / 2;
            }
            busy_.x = x;
            busy_.y = y;
        } else {
            busy_.x = -1;
            busy_.y = -1;
        }
    }
    // At once, not when the loop next paints: the work that follows keeps
    // the loop from running.
    Flush();
}

// ---- Flat API ----------------------------------------------------------------

#define NAV_FORWARD(missing, call)  \
    WndMgr* m = Api();              \
    return m != nullptr ? m->call : missing

// Each forwarder below fetches the manager once into m, so the null test and the call use the same
// pointer, and no parameter may be named m. The first macro argument is the result without a
// manager. It matches what the method returns for a missing window, so callers can treat both
// failures alike.
int32_t WmSetPixel(uint16_t id, int32_t x, int32_t y) { NAV_FORWARD(0, SetPixel(id, x, y)); }
int32_t WmDrawHLine(uint16_t id, int32_t x1, int32_t x2, int32_t y) {
    NAV_FORWARD(0, DrawHLine(id, x1, x2, y));
}
int32_t WmDrawVLine(uint16_t id, int32_t x, int32_t y1, int32_t y2) {
    NAV_FORWARD(0, DrawVLine(id, x, y1, y2));
}
int32_t WmFillCircle(uint16_t id, int32_t cx, int32_t cy, int32_t radius) {
    NAV_FORWARD(0, FillCircle(id, cx, cy, radius));
}
int32_t WmDrawRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    NAV_FORWARD(0, DrawRect(id, x, y, w, h));
}
int32_t WmDrawRoundRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    NAV_FORWARD(0, DrawRoundRect(id, x, y, w, h));
}
int32_t WmFillRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    NAV_FORWARD(0, FillRect(id, x, y, w, h));
}
int32_t WmDrawPolyline(uint16_t id, int32_t count, const PixelPoint* points, uint16_t colour,
                       int32_t lineWidth, int32_t style) {
    NAV_FORWARD(0, DrawPolyline(id, count, points, colour, lineWidth, style));
}
// The fallback is -1, as in WndMgr::GetFont; a 0 here could be taken for a font.
int32_t WmGetFont(uint16_t id, const char* key) { NAV_FORWARD(-1, GetFont(id, key)); }
int32_t WmReleaseFont(uint16_t id, int32_t font) { NAV_FORWARD(0, ReleaseFont(id, font)); }
// Without a manager w and h are not written, just as with a missing window.
int32_t WmMeasureTextW(uint16_t id, const char16_t* text, int32_t length, int32_t font, int32_t* w,
                       int32_t* h) {
    NAV_FORWARD(0, MeasureTextW(id, text, length, font, w, h));
}
int32_t WmMeasureText(uint16_t id, const char* text, int32_t length, int32_t font, int32_t* w,
                      int32_t* h) {
    NAV_FORWARD(0, MeasureText(id, text, length, font, w, h));
}
int32_t WmDrawTextW(uint16_t id, int32_t x, int32_t y, const char16_t* text, int32_t length,
                    int32_t font) {
    NAV_FORWARD(0, DrawTextW(id, x, y, text, length, font));
}
int32_t WmDrawText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                   int32_t font) {
    NAV_FORWARD(0, DrawText(id, x, y, text, length, font));
}
int32_t WmDrawTextInRectW(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                          const char16_t* text, int32_t length, int32_t font) {
    NAV_FORWARD(0, DrawTextInRectW(id, x, y, w, h, text, length, font));
}
int32_t WmDrawTextInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                         int32_t length, int32_t font) {
    NAV_FORWARD(0, DrawTextInRect(id, x, y, w, h, text, length, font));
}
int32_t WmDrawHaloText(uint16_t id, int32_t x, int32_t y, const char* text, int32_t length,
                       int32_t font, uint16_t haloColour) {
    NAV_FORWARD(0, DrawHaloText(id, x, y, text, length, font, haloColour));
}
// Falls back to -1 to match WndMgr::SetFontSize, whereas WmGetFontSize falls back to 0.
int32_t WmSetFontSize(uint16_t id, int32_t font, int32_t w, int32_t h) {
    NAV_FORWARD(-1, SetFontSize(id, font, w, h));
}
int32_t WmGetFontSize(uint16_t id, int32_t font, int32_t* w, int32_t* h) {
    NAV_FORWARD(0, GetFontSize(id, font, w, h));
}
// Falls back to -1, the same value the manager gives for a missing window or a null name.
int32_t WmOpenImageSet(uint16_t id, const char* name) { NAV_FORWARD(-1, OpenImageSet(id, name)); }
int32_t WmCloseImageSet(uint16_t id, int32_t set) { NAV_FORWARD(0, CloseImageSet(id, set)); }
// The outputs are written only when the result is 1.
int32_t WmGetImageSize(uint16_t id, int32_t set, int32_t frame, int32_t* w, int32_t* h) {
    NAV_FORWARD(0, GetImageSize(id, set, frame, w, h));
}
int32_t WmDrawImage(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame) {
    NAV_FORWARD(0, DrawImage(id, x, y, set, frame));
}
int32_t WmDrawImageGray(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame) {
    NAV_FORWARD(0, DrawImageGray(id, x, y, set, frame));
}
int32_t WmDrawImageInRect(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t set,
                          int32_t frame) {
    NAV_FORWARD(0, DrawImageInRect(id, x, y, w, h, set, frame));
}
int32_t WmDrawImageAlpha(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                         int32_t num, int32_t den) {
    NAV_FORWARD(0, DrawImageAlpha(id, x, y, set, frame, num, den));
}
int32_t WmDrawImageTinted(uint16_t id, int32_t x, int32_t y, int32_t set, int32_t frame,
                          uint16_t colour, int32_t num, int32_t den) {
    NAV_FORWARD(0, DrawImageTinted(id, x, y, set, frame, colour, num, den));
}
int32_t WmCopyPixels(uint16_t id, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                     int32_t h, const uint16_t* pixels, int32_t pitchBytes) {
    NAV_FORWARD(0, CopyPixels(id, x, y, srcX, srcY, w, h, pixels, pitchBytes));
}
int32_t WmStretchPixels(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                        int32_t srcY, int32_t srcW, int32_t srcH, const uint16_t* pixels,
                        int32_t pitchBytes) {
    NAV_FORWARD(0, StretchPixels(id, x, y, w, h, srcX, srcY, srcW, srcH, pixels, pitchBytes));
}
int32_t WmFillRectAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t num,
                        int32_t den) {
    NAV_FORWARD(0, FillRectAlpha(id, x, y, w, h, num, den));
}
int32_t WmFillGradientAlpha(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint16_t colour2, int32_t kind, int32_t num, int32_t den) {
    NAV_FORWARD(0, FillGradientAlpha(id, x, y, w, h, colour2, kind, num, den));
}
// Gives 0 only when no manager is attached, since the method itself always returns 1.
int32_t WmSetBusyImage(int32_t set, int32_t frame) { NAV_FORWARD(0, SetBusyImage(set, frame)); }

#undef NAV_FORWARD

// Written out without the macro because there is no result to return; without a manager it does
// nothing.
void WmShowBusyIcon(bool on, int32_t x, int32_t y) {
    if (WndMgr* m = Api()) m->ShowBusyIcon(on, x, y);
}

}  // namespace nav
