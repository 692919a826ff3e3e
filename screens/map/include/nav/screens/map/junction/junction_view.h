// The junction view: a picture of the junction ahead with its signposts,
// shown instead of the map while the vehicle approaches it.
//
// The view is composed once into gJunctionBitmap, a screen-sized RGB565
// bitmap (top-down rows, pitch = screen width) seen through its surface:
// the day or night background of the junction, the overlay of the side
// taken, then the signposts drawn by the country's template document.
// Later paints only copy the bitmap.
//
// Junction folder (device path, "\...\app\junction800" on 800 x 480
// screens, "\...\app\junction" otherwise):
//   cfg\GMS_<CC>.cfg.xml          the country's template document
//   cfg\GMS_<CC>.<name>.png       pictures the document names
//   DAY.EU\<picture>.png          background, DAY.EU\<picture>_<side>.png overlay
//   NIGHT.EU\...                  the same at night
// Every name taken from the card or a document into a path must be made
// of letters, digits, "_" and "-"; any other is refused, and the step
// that needed it draws nothing.
//
// Pictures are 8-bit RGB or RGBA PNG; grey, palette and 16-bit files are
// converted to those on reading. A view is composed at its background's
// size; when that is not the screen's, the composed view is fitted to the
// screen whole (FitJunctionPicture). An overlay larger than the background
// is clipped to it.
//
// Thread: the user-interface thread that paints the navigation screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/screens/map/junction/junction_templates.h"
#include "nav/ui/surface.h"

namespace nav {

// The junction-view state shared with the navigation screen.
enum JunctionViewState : uint8_t {
    kJunctionViewNone = 0,
    kJunctionViewDue = 1,
    kJunctionViewComposed = 2,
    kJunctionViewExpired = 3,
};

// The screen-sized RGB565 bitmap of the view and its surface.
struct JunctionBitmap {
    std::vector<uint16_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    Surface surface;  // views exactly the pixels; pitch = width

    bool empty() const { return pixels.empty(); }
    uint16_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

extern JunctionBitmap gJunctionBitmap;
// The template set of the last country read, or null.
extern JunctionTemplateSet* gJunctionTemplates;

// Makes the bitmap for a screen (text drawn through `context`); false
// for a size of 0 or less.
bool CreateJunctionViewBuffers(int32_t width, int32_t height, TextContext* context);
// Frees the bitmap and the template set.
void FreeJunctionViewBuffers();

// The navigation screen's part of a view: where the files are, its two
// fonts, day or night, and the window the view is copied to (none: the
// bitmap alone).
struct JunctionViewScreen {
    std::string folder;
    int32_t normalFont = -1;
    int32_t boldFont = -1;
    bool day = true;
    Surface* window = nullptr;
};

// An 8-bit picture: rows of rowBytes, 3 (RGB) or 4 (RGBA) channels.
struct JunctionPicture {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    size_t rowBytes = 0;
};

// 1 with the picture, 0 on any failure (picture empty).
int LoadPngPicture(std::string_view devicePath, JunctionPicture* picture);

struct JunctionRectOut {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The drawing steps of one view over gJunctionBitmap.
class JunctionPainter {
public:
    JunctionPainter(const JunctionViewScreen& screen, const JunctionTemplateSet& set, const SignpostInfo& sign);

    // Placement margin: 4 on 800-wide screens, 2 otherwise.
    int32_t margin() const;

    void BlitJunctionPicture(int32_t x, int32_t y, const JunctionPicture& picture) const;
    // "<folder>\cfg\GMS_<CC>.<name>.png"; empty when a name is unsafe.
    std::string CfgPicturePath(std::string_view name) const;
    // Loads a picture of the document; false when refused or unreadable.
    bool LoadCfgPicture(std::string_view name, JunctionPicture* picture) const;

    void PlaceInPanel(uint8_t position, const JunctionPanel& panel, int32_t width, int32_t height, int32_t* x,
                      int32_t* y) const;
    void DrawJunctionRect(int32_t x, int32_t y, const JunctionRect& rect);
    void DrawDirectionArrows(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out);
    void DrawLaneArrows(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out);
    void DrawExitPlate(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out);

    void DrawJunctionText(int32_t x, int32_t y, int32_t width, int32_t height, const JunctionTextStyle& style,
                          const char16_t* text, int32_t length, int32_t* outWidth, int32_t* outHeight);
    // A UTF-8 text whose bytes [position, position + length) are replaced
    // by the icon's picture.
    void DrawJunctionTextWithIcon(int32_t x, int32_t y, int32_t width, int32_t height,
                                  const JunctionTextStyle& style, std::string_view text, int32_t position,
                                  int32_t length, std::string_view icon, int32_t* outWidth, int32_t* outHeight);
    // Mode 0 the exit text, mode 3 the destination rows.
    void DrawSignpostTexts(int mode, int32_t x, int32_t y, int32_t width, int32_t height,
                           const JunctionRectOut* previous, const JunctionTextStyle& style);

    const RouteNumberStyle* FindRouteShield() const;
    int DrawShield(bool allowTo, int32_t x, int32_t y, const JunctionPanel& panel, const JunctionShield& shield,
                   int placement, JunctionRectOut* out);
    int DrawShields(bool allowTo, int32_t x, int32_t y, const JunctionPanel& panel, int placement,
                    JunctionRectOut* out);
    void DrawShieldText(int kind, int32_t x, int32_t y, int32_t width, int32_t height, bool parenthesised,
                        const JunctionTextStyle& style);

    // Clears the measured sizes; the template of the sign (null when it
    // has no panels), its name and the x its first panel starts from.
    const JunctionTemplate* StartSignposts(std::string_view* name, int32_t* x);
    void ComposeSignposts();
    void ComposeSignpostsCZSK();
    void DrawSignpostRows(JunctionRectOut r, const JunctionPanel& panel);

private:
    int32_t FontOf(const JunctionTextStyle& style) const;
    std::u16string ItemText(int list, int item) const;
    bool DrawPictureElement(std::string_view icon, uint8_t position, int32_t x, int32_t y,
                            const JunctionPanel& panel, JunctionRectOut* out, JunctionPicture* picture);

    const JunctionViewScreen& screen_;
    const JunctionTemplateSet& set_;
    const SignpostInfo& sign_;
    // Sizes measured by the last element of each kind.
    JunctionRectOut arrows_, lanes_, exit_, shields_;
};

// Where a picture of one size lies on a screen of another: the largest
// size in proportion that the screen holds, centred across, at the top.
struct JunctionFit {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
JunctionFit FitJunctionPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t screenWidth,
                               int32_t screenHeight);

// Background and overlay into the bitmap, then the signposts: 1, or 0
// when a picture is missing or refused.
int LoadJunctionBackground(const JunctionViewScreen& screen, const SignpostInfo& sign,
                           std::string_view backgroundPath, std::string_view overlayPath);

// Shows the view of the signpost: 1 when shown (the caller skips the
// map), 0 when there is none. Composes on the first paint (state 2),
// copies the bitmap on later ones; reads the country's templates when
// none or another country's are loaded.
int ShowJunctionView(const JunctionViewScreen& screen, const SignpostInfo& sign, uint8_t* state);

// The device paths ShowJunctionView reads; empty when a name is refused.
std::string JunctionDocumentPath(std::string_view folder, std::string_view country);
std::string JunctionBackgroundPath(std::string_view folder, bool day, std::string_view picture);
std::string JunctionOverlayPath(std::string_view folder, bool day, std::string_view picture, char side);

}  // namespace nav
