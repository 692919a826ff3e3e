// The destination screens' pages behind the map: the position page of a
// point picked while browsing, and of a point a client hands to the map
// screen. The other pages the browse controls ask for go through the page
// registry by class name; one not built yet is reported and closes at once.
//
// The program installs the opener (MapScreen::SetBrowseOpener) and the map
// screen's position maker (MapScreen::SetPageMaker, PageKind::kPosition).
//
// User-interface thread only.
#pragma once

#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/map_screen.h"

namespace nav {

class Page;

class DestinationBrowseOpener final : public BrowseOpener {
public:
    // `closed` runs with the page's closed-by-button flag once it has
    // gone, or at once (cancelled) when there is no page to show.
    void Open(const BrowsePageRequest& request, BrowsePageClosedFn closed, void* user) override;
};

// The one opener of the program.
DestinationBrowseOpener* GetDestinationBrowseOpener();

// The class name the registry knows each kind's page by.
const char* BrowsePageClass(BrowsePageKind kind);

// The map screen's position page on the request's point; null when no
// maker is registered for "PositionPage".
Page* MakeMapScreenPositionPage(const MapScreen::PageRequest& request);

}  // namespace nav
