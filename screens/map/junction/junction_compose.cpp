// Composing the junction view: background, overlay and signposts.
#include <algorithm>
#include <string>

#include "nav/screens/map/junction/junction_view.h"

namespace nav {

namespace {

// Ends at the first NUL, or at the array's end when the text fills it. The view points into sign
// and must not outlive it.
std::string_view CountryOf(const SignpostInfo& sign) {
    const auto& c = sign.country;
    return std::string_view(c.data(), static_cast<size_t>(std::find(c.begin(), c.end(), '\0') - c.begin()));
}

std::string_view FixedText(const char* data, size_t size) {
    return std::string_view(data, static_cast<size_t>(std::find(data, data + size, '\0') - data));
}

bool Is(std::string_view s, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (s == n) return true;
    }
    return false;
}

// Rows are two bytes a pixel. Without a window nothing is copied, and ShowJunctionView still
// returns 1 for the composed view.
void CopyToWindow(const JunctionViewScreen& screen) {
    const JunctionBitmap& b = gJunctionBitmap;
    if (screen.window && !b.empty()) {
        screen.window->CopyPixels(0, 0, 0, 0, b.width, b.height, b.pixels.data(), b.width * 2);
    }
}

}  // namespace

// The country becomes part of a file name, so it must pass the name check. A rejected one gives an
// empty path, on which ShowJunctionView gives up. Folder "M" and "DE" give M\cfg\GMS_DE.cfg.xml.
std::string JunctionDocumentPath(std::string_view folder, std::string_view country) {
    if (!IsSafeJunctionName(country)) return {};
    return std::string(folder) + "\\cfg\\GMS_" + std::string(country) + ".cfg.xml";
}

std::string JunctionBackgroundPath(std::string_view folder, bool day, std::string_view picture) {
    if (!IsSafeJunctionName(picture)) return {};
    return std::string(folder) + (day ? "\\DAY.EU\\" : "\\NIGHT.EU\\") + std::string(picture) + ".png";
}

// The side is made a one-character name so that it goes through the same check as the picture.
// "P1" with side 'L' by day ends in \DAY.EU\P1_L.png.
std::string JunctionOverlayPath(std::string_view folder, bool day, std::string_view picture, char side) {
    const std::string sideName(1, side);
    if (!IsSafeJunctionName(picture) || !IsSafeJunctionName(sideName)) return {};
    return std::string(folder) + (day ? "\\DAY.EU\\" : "\\NIGHT.EU\\") + std::string(picture) + "_" + sideName +
           ".png";
}

// Takes the area the other elements left and moves its start by the offset PlaceInPanel finds for
// a box as high as the panel and one margin narrower. At kPosTopLeft with margin 4 and stroke 3
// the rows start 7 pixels right of and below r's corner.
void JunctionPainter::DrawSignpostRows(JunctionRectOut r, const JunctionPanel& panel) {
    const int32_t m = margin();
    if (r.width == panel.width - panel.x) r.width -= m;
    int32_t px = r.x, py = r.y;
    PlaceInPanel(panel.rowsPosition, panel, panel.width - m, panel.height, &px, &py);
    // When the start moves down the height shrinks by as much, so the lower edge of the area stays
    // put.
    if (py > r.y) r.height -= py - r.y;
    JunctionRectOut previous;
    const std::string_view cc = set_.country;
    // In these countries a shield can lead the first row. Placement 10 keeps it exactly at px, py,
    // and its rectangle in previous makes DrawSignpostTexts indent that row. If no shield is
    // drawn, previous stays as created.
    if (Is(cc, {"DK", "ES", "IT", "NO", "SW", "PL"}) && panel.rowShield.present) {
        DrawShield(false, px, py, panel, panel.rowShield, 10, &previous);
    }
    DrawSignpostTexts(3, px, py, r.width, r.height, &previous, panel.rowsStyle);
}

// Common start of both composers. The four rectangles are cleared because later steps read their
// sizes even for elements that were not drawn, and a size from an earlier view would shift the
// rows. Null means there is nothing to compose.
const JunctionTemplate* JunctionPainter::StartSignposts(std::string_view* name, int32_t* x) {
    arrows_ = lanes_ = exit_ = shields_ = {};
    *name = FixedText(sign_.further.data(), sign_.further.size());
    const JunctionTemplate* tpl = FindJunctionTemplate(set_, *name);
    if (!tpl || tpl->panels.empty()) return nullptr;
    // The signs stand centred over the bitmap's left half for a left
    // variant, over its right half otherwise.
    const int32_t sw = gJunctionBitmap.width;
    *x = (sw / 2 - tpl->width) / 2;
    // With a bitmap 800 wide and a template 300 wide, x is (400 - 300) / 2 = 50 for variant 'L'
    // and 450 for the others.
    if (sign_.variant != 'L') *x += sw / 2;
    return tpl;
}

// Within a panel the order matters: the shields are shifted by the width of the arrows, and the
// text rows come last because they get the room that the rectangles of the other elements leave
// free.
void JunctionPainter::ComposeSignposts() {
    std::string_view name;
    int32_t x = 0;
    const JunctionTemplate* tpl = StartSignposts(&name, &x);
    if (tpl == nullptr) return;
    int32_t y = 5;
    const std::string_view cc = set_.country;
    bool firstPanel = true;
    for (const JunctionPanel& panel : tpl->panels) {
        // Offsets add up: each panel is placed relative to the one before it. Panels with y 0 and
        // 90 stand at 5 and 95.
        x += panel.x;
        y += panel.y;
        const int32_t c = panel.rect.present ? panel.rect.strokeWidth : 0;
        if (panel.rect.present) DrawJunctionRect(x, y, panel.rect);
        // The rectangles are not cleared between panels, so a panel without an element still sees
        // the size an earlier panel stored.
        if (panel.exitPresent) DrawExitPlate(x, y, panel, &exit_);
        if (panel.arrowsPresent) DrawDirectionArrows(x, y, panel, &arrows_);
        if (panel.lanesPresent) DrawLaneArrows(x, y, panel, &lanes_);
        if (!panel.shields.empty()) {
            int p = 0;
            int32_t sx = x;
            // Arrows and shields with the same position would overlap. DE moves the shield off the
            // panel's middle for two template names, GB starts it one arrow width to the left for
            // EXIT_A_R, and the other countries one arrow width to the right.
            if (panel.arrowsPresent && panel.arrowsPosition == panel.shieldsPosition) {
                if (cc == "DE") {
                    p = name == "BIF_A_L" ? -1 : name == "BIF_A_R" ? 1 : 0;
                } else if (cc == "GB" && name == "EXIT_A_R") {
                    sx = x - arrows_.width;
                } else {
                    sx = x + arrows_.width;
                }
            } else if (name == "SON_A" && (cc == "BE" || cc == "IE")) {
                p = -1;
            }
            // Drawn with the first panel alone; shields_ keeps the rectangle for the rows of the
            // later panels.
            if (cc == "LU") {
                if (name == "SON_A") p = -1;
                if (firstPanel) DrawShields(false, sx, y, panel, p, &shields_);
            } else if (cc == "PT" && (name == "SON_A" || name == "SON_B")) {
                // Passing true lets DrawShield accept shields of type 1, which the other calls
                // here skip.
                if (firstPanel) DrawShields(true, sx, y, panel, p, &shields_);
            } else {
                DrawShields(false, sx, y, panel, p, &shields_);
            }
        }
        if (panel.rowsHasPosition) {
            // The panel's inside without the stroke on its four sides: 300 x 120 at (50, 5) with
            // stroke 3 gives 294 x 114 at (53, 8).
            JunctionRectOut r{x + c, y + c, panel.width - 2 * c, panel.height - 2 * c};
            const JunctionRectOut& a = arrows_;
            const JunctionRectOut& l = lanes_;
            const JunctionRectOut& e = exit_;
            const JunctionRectOut& s = shields_;
            auto t = [&](std::initializer_list<const char*> names) { return Is(name, names); };
            // Each branch takes from r the room that the country's layout gives to arrows, lanes,
            // exit plate and shields. Moving x or y needs the same cut in width or height, or the
            // area would run past the panel; a cut alone frees the right or lower edge. A country
            // or template name without a branch keeps the whole inside.
            if (cc == "AT") {
                if (t({"SON_A", "BIF_A_L"})) {
                    r.x += a.width + 2 * c;
                    r.width -= a.width + 2 * c;
                    r.y += s.height;
                    r.height -= s.height;
                } else if (t({"BIF_A_R", "EXIT_A_R"})) {
                    r.width -= a.width + 2 * c;
                }
            } else if (cc == "BE") {
                if (t({"SON_A"})) {
                    // Lanes and shields share one band at the lower edge, so the higher counts,
                    // not the sum.
                    r.height -= std::max(l.height, s.height);
                } else if (t({"EXIT_A_R", "EXIT_A_L"})) {
                    const int32_t k = std::max(a.height, s.height) + c;
                    r.y += k;
                    r.height -= k;
                    // A drawn exit plate takes its height off the lower edge. Without one the
                    // height changes by the difference of frame and panel: a frame of 100 in a
                    // panel of 120 takes away 20.
                    if (e.height != 0) {
                        r.height -= e.height;
                    } else {
                        r.height += panel.rect.height - panel.height;
                    }
                }
            } else if (cc == "CH") {
                if (t({"SON_A", "EXIT_B"})) {
                    if (s.height != 0) {
                        r.y += s.height + c;
                        r.height -= s.height + c;
                    }
                    r.height -= l.height;
                } else if (t({"EXIT_A_R"})) {
                    r.y += s.height + c;
                    r.height -= s.height + c;
                    r.width -= a.width;
                }
            } else if (cc == "DE") {
                r.height -= std::max(a.height, l.height);
            } else if (cc == "DK") {
                if (t({"SON_A"})) {
                    if (l.width != 0) {
                        r.x += l.width;
                        r.width -= l.width;
                    }
                } else if (t({"EXIT_A_R"})) {
                    r.y += e.height;
                    r.height -= e.height;
                    r.width -= a.width;
                }
            } else if (cc == "ES") {
                if (t({"SON_A"})) {
                    r.height -= l.height;
                } else if (t({"EXIT_A_R", "EXIT_A_L", "EXIT_B_R", "EXIT_B_L"})) {
                    r.height -= a.height;
                }
            } else if (cc == "FI") {
                if (t({"SON_A"})) {
                    r.height -= std::max(l.height, s.height);
                } else if (t({"EXIT_A_R"})) {
                    r.width -= a.width;
                } else if (t({"EXIT_B_R"})) {
                    r.width -= a.width;
                    r.height -= s.height;
                }
            } else if (cc == "FR") {
                if (t({"SON_A", "EXIT_B"})) r.height -= std::max(l.height, e.height);
            } else if (cc == "GB") {
                if (t({"EXIT_A_R"})) {
                    r.width -= s.width + a.width;
                    r.height -= e.height;
                } else if (t({"EXIT_A_L"})) {
                    // Arrows and exit plate count as one column, as wide as the wider one. Shield
                    // 30, arrows 40 and plate 55 give 30 + 55 + 5 = 90.
                    const int32_t k = s.width + std::max(a.width, e.width) + 5;
                    r.x += k;
                    r.width -= k;
                } else if (t({"BIF_A_L"})) {
                    r.x += e.width + s.width + 5;
                    r.width -= e.width + s.width + 5;
                } else if (t({"SON_A"})) {
                    r.width -= s.width + c;
                }
            } else if (cc == "HU") {
                if (t({"SON_A", "EXIT_A_R"})) {
                    if (name == "SON_A") {
                        r.height -= l.height;
                    } else {
                        r.width -= a.width;
                    }
                    if (s.height > 0) {
                        r.y += s.height + c;
                        r.height -= s.height + c;
                    }
                }
            } else if (cc == "IE") {
                if (t({"SON_A"})) {
                    r.height -= std::max(l.height, s.height);
                } else if (t({"EXIT_A_L"})) {
                    r.height -= std::max(a.height, s.height);
                }
            } else if (cc == "IT") {
                if (t({"SON_A", "EXIT_B"})) {
                    r.height -= l.height + c;
                } else if (t({"EXIT_A_R"})) {
                    r.width -= a.width;
                }
            } else if (cc == "LU") {
                if (t({"SON_A"})) {
                    r.height -= l.height;
                } else if (t({"BIF_A_L", "BIF_A_R", "EXIT_A_R"})) {
                    r.height -= a.height;
                }
            } else if (cc == "NL") {
                if (t({"SON_A"})) {
                    r.height -= l.height;
                } else if (t({"EXIT_A_R"})) {
                    r.width -= a.width;
                    r.height -= s.height;
                }
            } else if (cc == "NO") {
                if (t({"SON_A"})) {
                    r.height -= l.height;
                } else if (t({"EXIT_A_R"})) {
                    r.y += e.height;
                    r.height -= e.height;
                    r.width -= a.width;
                }
            } else if (cc == "PL") {
                if (t({"SON_A"})) {
                    r.x += l.width + c;
                    r.width -= l.width + c;
                } else if (t({"EXIT_A_R"})) {
                    r.width -= a.width;
                }
            } else if (cc == "PT") {
                const int32_t k = std::max(a.width, e.width) + c;
                if (t({"SON_A", "SON_B"})) {
                    r.width -= e.width + c;
                    r.height -= l.height;
                } else if (t({"EXIT_A_R", "EXIT_B_R"})) {
                    r.width -= k;
                    r.y += s.height;
                    r.height -= s.height;
                } else if (t({"EXIT_A_L", "EXIT_B_L"})) {
                    r.x += k;
                    r.width -= k;
                    r.y += s.height;
                    r.height -= s.height;
                }
            } else if (cc == "SI") {
                if (t({"SON_A", "EXIT_B"})) {
                    if (s.height > 0) {
                        r.y += s.height + c;
                        r.height -= s.height + c;
                    }
                    r.height -= l.height + c;
                } else if (t({"EXIT_A_R"})) {
                    r.x += a.width + c;
                    r.width -= a.width + c;
                    if (s.height > 0) {
                        r.y += s.height + c;
                        r.height -= s.height + c;
                    }
                }
            } else if (cc == "SW") {
                if (t({"SON_A"})) {
                    r.x += l.width;
                    r.width -= l.width;
                    r.height -= s.height;
                } else if (t({"EXIT_A_R"})) {
                    r.width -= a.width;
                }
            }
            DrawSignpostRows(r, panel);
        }
        firstPanel = false;
    }
}

// Here the template name also decides the drawing order, since for BIF_A_L the arrows are shifted
// by the shields and for BIF_A_R and EXIT_A_R the shields by the arrows. A name outside the four
// handled gets frame, plate and rows alone.
void JunctionPainter::ComposeSignpostsCZSK() {
    std::string_view name;
    int32_t x = 0;
    const JunctionTemplate* tpl = StartSignposts(&name, &x);
    if (tpl == nullptr) return;
    int32_t y = 5;
    for (const JunctionPanel& panel : tpl->panels) {
        x += panel.x;
        y += panel.y;
        const int32_t c = panel.rect.present ? panel.rect.strokeWidth : 0;
        // Starts as the whole panel, stroke included, unlike in ComposeSignposts; the branches
        // below subtract the stroke themselves.
        JunctionRectOut r{x, y, panel.width, panel.height};
        if (panel.rect.present) DrawJunctionRect(x, y, panel.rect);
        if (panel.exitPresent) DrawExitPlate(x, y, panel, &exit_);
        const bool shields = !panel.shields.empty();
        if (name == "SON_A") {
            if (panel.lanesPresent) DrawLaneArrows(x, y, panel, &lanes_);
            if (shields) DrawShields(false, x, y, panel, 0, &shields_);
            r.x = x + lanes_.width + c;
            r.width = panel.width - lanes_.width - c;
            r.height = panel.height - shields_.height;
        } else if (name == "BIF_A_L") {
            if (shields) DrawShields(false, x, y, panel, -1, &shields_);
            // The shields must be drawn first, because their width moves the arrows.
            if (panel.arrowsPresent) DrawDirectionArrows(x + shields_.width, y, panel, &arrows_);
            r.height = panel.height - std::max(arrows_.height, shields_.height) - c;
        } else if (name == "BIF_A_R" || name == "EXIT_A_R") {
            if (panel.arrowsPresent) DrawDirectionArrows(x, y, panel, &arrows_);
            if (shields) DrawShields(false, x + arrows_.width, y, panel, 0, &shields_);
            r.height = panel.height - std::max(arrows_.height, shields_.height) - c;
        }
        if (panel.rowsHasPosition) DrawSignpostRows(r, panel);
    }
}

JunctionFit FitJunctionPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t screenWidth,
                               int32_t screenHeight) {
    JunctionFit f;
    if (pictureWidth <= 0 || pictureHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return f;
    // The whole picture at the largest size the screen holds, its sides in
    // proportion, centred across and at the top: the information fields
    // drawn over the view take the screen's bottom.
    if (int64_t{screenWidth} * pictureHeight <= int64_t{screenHeight} * pictureWidth) {
        // The width is the tighter side. The test multiplies crosswise in 64 bits, so it needs no
        // rounded ratio and does not overflow.
        f.width = screenWidth;
        f.height = static_cast<int32_t>(int64_t{pictureHeight} * screenWidth / pictureWidth);
    } else {
        // The height is the tighter side. 800 x 480 on a screen of 480 x 234 compares 230400 with
        // 187200 and lands here: height 234, width 800 * 234 / 480 = 390, and x becomes 45.
        f.height = screenHeight;
        f.width = static_cast<int32_t>(int64_t{pictureWidth} * screenHeight / pictureHeight);
    }
    // A very flat picture can round down to nothing: 1000 x 1 on a width of 480 gives height 0.
    f.width = std::max(f.width, 1);
    f.height = std::max(f.height, 1);
    f.x = (screenWidth - f.width) / 2;
    f.y = 0;
    return f;
}

namespace {

uint32_t Channel(uint16_t c, int shift, int bits) { return (c >> shift) & ((1u << bits) - 1); }

// The canvas into the screen bitmap at the fit, each screen pixel the mean
// of the canvas pixels it covers (the nearest one when enlarging); black
// around it.
void DrawFitted(const JunctionBitmap& canvas, const JunctionFit& f, JunctionBitmap* screen) {
    std::fill(screen->pixels.begin(), screen->pixels.end(), uint16_t{0});
    for (int32_t y = 0; y < f.height; ++y) {
        // Screen row y covers the canvas rows from sy0 up to but not including sy1. Shrinking 480
        // rows to 234, row 0 takes rows 0 and 1, and row 1 takes 2 and 3. When enlarging, both
        // ends can be equal; the + 1 then leaves one row, so n below is at least 1.
        const int32_t sy0 = static_cast<int32_t>(int64_t{y} * canvas.height / f.height);
        const int32_t sy1 = std::max(sy0 + 1, static_cast<int32_t>(int64_t{y + 1} * canvas.height / f.height));
        for (int32_t x = 0; x < f.width; ++x) {
            const int32_t sx0 = static_cast<int32_t>(int64_t{x} * canvas.width / f.width);
            const int32_t sx1 = std::max(sx0 + 1, static_cast<int32_t>(int64_t{x + 1} * canvas.width / f.width));
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int32_t sy = sy0; sy < sy1; ++sy) {
                for (int32_t sx = sx0; sx < sx1; ++sx) {
                    const uint16_t c = canvas.At(sx, sy);
                    r += Channel(c, 11, 5);
                    g += Channel(c, 5, 6);
                    b += Channel(c, 0, 5);
                    ++n;
                }
            }
            // Adding n / 2 rounds to the nearest value: 10 and 11 give (21 + 1) / 2 = 11. A mean
            // cannot exceed its channel's largest value, so no bits spill into the next channel.
            const auto px = static_cast<uint16_t>(((r + n / 2) / n) << 11 | ((g + n / 2) / n) << 5 | (b + n / 2) / n);
            screen->pixels[static_cast<size_t>(f.y + y) * screen->width + (f.x + x)] = px;
        }
    }
}

// While it lives the junction bitmap is a canvas of the pictures' own
// size, on which the templates' positions and sizes hold; at its end the
// canvas is fitted into the screen's bitmap, which it then is again.
class PictureCanvas {
public:
    // With equal sizes there is nothing to fit: the object stays inactive and the painter draws
    // straight into the screen's bitmap.
    PictureCanvas(int32_t width, int32_t height) : active_(width != gJunctionBitmap.width ||
                                                            height != gJunctionBitmap.height) {
        if (!active_) return;
        TextContext* text = gJunctionBitmap.surface.textContext;
        std::swap(screen_, gJunctionBitmap);
        gJunctionBitmap.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        gJunctionBitmap.width = width;
        gJunctionBitmap.height = height;
        gJunctionBitmap.surface.Attach(text, gJunctionBitmap.pixels.data(), width, height, width * 2, 0, 0);
    }
    // Runs on each way out of LoadJunctionBackground, so an early return gives the screen's bitmap
    // back too. Without a call of Composed() the canvas is dropped and the screen's pixels stay as
    // they were before the swap.
    ~PictureCanvas() {
        if (!active_) return;
        if (composed_) {
            DrawFitted(gJunctionBitmap,
                       FitJunctionPicture(gJunctionBitmap.width, gJunctionBitmap.height, screen_.width, screen_.height),
                       &screen_);
        }
        // Must come before the swap: until then this is the canvas's surface, afterwards it would
        // be the screen's.
        gJunctionBitmap.surface.Free();
        std::swap(screen_, gJunctionBitmap);
    }
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;
    void Composed() { composed_ = true; }

private:
    bool active_;
    bool composed_ = false;
    JunctionBitmap screen_;
};

}  // namespace

int LoadJunctionBackground(const JunctionViewScreen& screen, const SignpostInfo& sign,
                           std::string_view backgroundPath, std::string_view overlayPath) {
    if (!gJunctionTemplates || gJunctionBitmap.empty()) return 0;
    // A view whose template the document lacks would show a bare picture.
    if (!FindJunctionTemplate(*gJunctionTemplates, FixedText(sign.further.data(), sign.further.size()))) return 0;
    JunctionPicture background;
    // Loaded before the canvas is made, because its size becomes the canvas's size.
    if (backgroundPath.empty() || LoadPngPicture(backgroundPath, &background) != 1) return 0;
    // The pictures and the templates' places are drawn for one screen size
    // (the card holds a set for 800 x 480 and one for smaller screens): the
    // view is composed at the background's size and fitted to the screen,
    // so that no part of the junction or its signs is cut off.
    PictureCanvas canvas(background.width, background.height);
    JunctionPainter painter(screen, *gJunctionTemplates, sign);
    painter.BlitJunctionPicture(0, 0, background);
    JunctionPicture overlay;
    // Returning here skips Composed(), so a half-made canvas is not fitted into the screen's
    // bitmap.
    if (overlayPath.empty() || LoadPngPicture(overlayPath, &overlay) != 1) return 0;
    // Clipped to the canvas whatever its size.
    painter.BlitJunctionPicture(0, 0, overlay);
    const std::string& cc = gJunctionTemplates->country;
    if (cc == "CZ" || cc == "SK") {
        painter.ComposeSignpostsCZSK();
    } else {
        painter.ComposeSignposts();
    }
    canvas.Composed();
    return 1;
}

// Returns 1 when the bitmap holds a composed view. On failure *state is unchanged, so the next
// call tries again; templates that did load are kept for it.
int ShowJunctionView(const JunctionViewScreen& screen, const SignpostInfo& sign, uint8_t* state) {
    if (!sign.valid || gJunctionBitmap.empty()) return 0;
    // The bitmap is copied again without a look at sign or the day setting, so the caller has to
    // change *state when either changes.
    if (*state == kJunctionViewComposed) {
        CopyToWindow(screen);
        return 1;
    }
    const std::string_view country = CountryOf(sign);
    if (gJunctionTemplates && gJunctionTemplates->country != country) {
        FreeJunctionTemplates(gJunctionTemplates);
        delete gJunctionTemplates;
        gJunctionTemplates = nullptr;
    }
    if (!gJunctionTemplates) {
        const std::string path = JunctionDocumentPath(screen.folder, country);
        if (path.empty()) return 0;
        auto* set = new JunctionTemplateSet;
        // LoadJunctionTemplates reports success as 0, while LoadPngPicture does so as 1. The
        // document must name the sign's own country, or the set would be thrown away and loaded
        // again at the next call.
        if (LoadJunctionTemplates(set, path) != 0 || set->country.empty() || set->country != country) {
            FreeJunctionTemplates(set);
            delete set;
            return 0;
        }
        gJunctionTemplates = set;
    }
    const std::string_view picture = FixedText(sign.picture.data(), sign.picture.size());
    const char side = static_cast<char>(sign.variant);
    const std::string background = JunctionBackgroundPath(screen.folder, screen.day, picture);
    const std::string overlay = JunctionOverlayPath(screen.folder, screen.day, picture, side);
    if (LoadJunctionBackground(screen, sign, background, overlay) != 1) return 0;
    *state = kJunctionViewComposed;
    CopyToWindow(screen);
    return 1;
}

}  // namespace nav
