/*
 * Packs a text and two ids into a window message and unpacks them again at the receiver, the text
 * travelling as a heap payload beside the numeric parameters.
 */
#include "nav/search/workers/list_page.h"

namespace nav::search {

WndMsg MakeListPageMessage(uint16_t target, uint32_t type, std::u16string_view text, int32_t first,
                           int32_t second) {
    WndMsg msg;
    msg.type = type;
    msg.windowId = target;
    msg.param1 = static_cast<uint32_t>(first);
    msg.param2 = static_cast<uint32_t>(second);
    auto parcel = std::make_unique<ListPageText>();
    parcel->text.assign(text);
    // From here on the message carries the text, since the unique_ptr has let go of it.
    msg.SetPayload(static_cast<WorkerParcel*>(parcel.release()));
    return msg;
}

ListPage TakeListPage(WndMsg* msg) {
    ListPage page;
    if (msg == nullptr) return page;
    page.ids[0] = static_cast<int32_t>(msg->param1);
    page.ids[1] = static_cast<int32_t>(msg->param2);
    page.text = TakeParcel<ListPageText>(msg);
    return page;
}

}  // namespace nav::search
