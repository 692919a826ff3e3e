/*
 * Wraps one map control, either the browse map or the point view, in a full-screen page that
 * closes when the control does. The factory set beforehand creates the control, and Host shows it
 * and hooks its destroy message. For the browse map that hook copies the picked position into the
 * page's result fields before the page destroys itself; for the point view it only closes the
 * page.
 */
#include "nav/screens/map/browse/ctrl_host_page.h"

#include "nav/ui/toolkit.h"
#include "screen_images.h"

namespace nav {

namespace {

MapControlFactory* gFactory = nullptr;

}  // namespace

void SetMapControlFactory(MapControlFactory* factory) { gFactory = factory; }
MapControlFactory* GetMapControlFactory() { return gFactory; }

CtrlHostPage::CtrlHostPage(Widget* opener, const MapBrowseArgs& args)
    : Page(opener, false, true) {
    ShowBusy(true);
    if (gFactory)
        browse_ = gFactory->CreateMapBrowse(this, 0, 0, gScreenWidth, gScreenHeight, args);
    Host(browse_ ? browse_->widget() : nullptr, &CtrlHostPage::OnClose);
    pickedNameId = -1;
    cancelled = 0;
    ShowBusy(false);
    // Without a control nothing could ever close the page: it closes at
    // once, as if the driver had cancelled.
    if (!control_) {
        cancelled = 1;
        Destroy();
    }
}

CtrlHostPage::CtrlHostPage(Widget* opener, MapPoint centre, uint32_t scale, int32_t heading)
    : Page(opener, false, true) {
    ShowBusy(true);
    Widget* view = gFactory ? gFactory->CreatePointView(this, 0, 0, gScreenWidth, gScreenHeight,
                                                        centre, scale, heading)
                            : nullptr;
    Host(view, &CtrlHostPage::OnViewClosed);
    ShowBusy(false);
    if (!control_) Destroy();
}

CtrlHostPage::~CtrlHostPage() = default;

// A null control is left unhosted, so control_ stays null; both constructors test that afterwards
// to close the page.
void CtrlHostPage::Host(Widget* control, MessageHookFn onClose) {
    if (!control) return;
    control_ = control;
    control->Show();
    control->AddMessageHook(MSG_DESTROY, this, onClose, 0);
    AddChild(control);
    FocusChild(control);
}

void CtrlHostPage::ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour,
                                   bool arrows) {
    if (browse_) browse_->ShowLinkOverlay(count, links, colour, arrows);
}

void CtrlHostPage::CloseWithResult() {
    if (browse_) {
        LinkRef link;
        int32_t nameId = -1;
        MapPoint point;
        // Zero means nothing was picked: the page then counts as cancelled and its result fields
        // are not written.
        if (browse_->GetPickedPosition(&link, &nameId, &point) == 0) {
            cancelled = 1;
        } else {
            pickedLink = link;
            pickedNameId = nameId;
            pickedPoint = point;
        }
    }
    // The control is being deleted: nothing may reach it any more.
    control_ = nullptr;
    browse_ = nullptr;
    Destroy();
}

int32_t CtrlHostPage::OnClose(void* page, const WndMsg&, intptr_t) {
    // The page pointer is the one Host gave when it added the hook.
    static_cast<CtrlHostPage*>(page)->CloseWithResult();
    return 0;
}

int32_t CtrlHostPage::OnViewClosed(void* page, const WndMsg&, intptr_t) {
    auto* self = static_cast<CtrlHostPage*>(page);
    // Cleared before Destroy, because the view is already going away.
    self->control_ = nullptr;
    self->Destroy();
    return 0;
}

}  // namespace nav
