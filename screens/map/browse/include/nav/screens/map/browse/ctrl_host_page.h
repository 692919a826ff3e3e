// The full-screen page that hosts one map control: the map-browse control
// (browse, pick a point, preview links, draw an own route) or the map
// point view. The page puts the control on the page stack, gives it the
// focus, closes with it and, for the browse control, keeps what was
// picked until the opener has read it.
//
// The opener hooks the page's destroy message and reads cancelled and the
// picked fields there: the control's destroy message is dispatched before
// the page's, so they are filled by then.
//
// The controls themselves are made through the MapControlFactory the map
// screens register; the page only needs the calls below of them.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/ui/page.h"

namespace nav {

// What the map-browse control is opened with.
struct MapBrowseArgs {
    int32_t mode = 0;
    int32_t pickKind = 0;
    MapPoint centre;
    uint32_t scale = 10000;
    int32_t heading = 0;
    bool searchEnabled = false;
    // The opener's handler of the control's events ("pos_selected").
    void* resultUser = nullptr;
    EventHandlerFn resultCallback = nullptr;
    intptr_t resultExtra = 0;
};

// The map-browse control as its host page sees it.
class HostedMapBrowse {
public:
    virtual ~HostedMapBrowse() = default;
    virtual Widget* widget() = 0;
    // 0 when the control was closed with its close button; else 1 with the
    // picked road link, its name id (-1 none) and the picked point.
    virtual int GetPickedPosition(LinkRef* link, int32_t* nameId, MapPoint* point) = 0;
    virtual void ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour,
                                 bool arrows) = 0;
};

class MapControlFactory {
public:
    virtual ~MapControlFactory() = default;
    // Null when the control cannot be made.
    virtual HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t x, int32_t y, int32_t width,
                                             int32_t height, const MapBrowseArgs& args) = 0;
    virtual Widget* CreatePointView(Widget* parent, int32_t x, int32_t y, int32_t width,
                                    int32_t height, MapPoint centre, uint32_t scale,
                                    int32_t heading) = 0;
};

// Registered by the program (or a test); not owned.
void SetMapControlFactory(MapControlFactory* factory);
MapControlFactory* GetMapControlFactory();

class CtrlHostPage final : public Page {
public:
    // Hosts a map-browse control.
    CtrlHostPage(Widget* opener, const MapBrowseArgs& args);
    // Hosts a map point view at that centre, scale and heading.
    CtrlHostPage(Widget* opener, MapPoint centre, uint32_t scale, int32_t heading);
    ~CtrlHostPage() override;

    // Shows a set of links on the hosted map-browse control (route preview).
    void ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour, bool arrows);

    Widget* control() const { return control_; }
    HostedMapBrowse* browse() const { return browse_; }

    // The result, set when the browse control closes.
    uint8_t cancelled = 0;
    LinkRef pickedLink;
    int32_t pickedNameId = -1;
    MapPoint pickedPoint;

private:
    void Host(Widget* control, MessageHookFn onClose);
    void CloseWithResult();
    static int32_t OnClose(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnViewClosed(void* page, const WndMsg& msg, intptr_t extra);

    Widget* control_ = nullptr;
    HostedMapBrowse* browse_ = nullptr;
};

}  // namespace nav
