/*
 * Packs a page of address rows into a window message and unpacks it again. The message carries the
 * rows as a raw payload, with a free function registered per message type. An atomic counts live
 * parcels.
 */
#include <atomic>

#include "nav/search/workers/search_worker.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::search {

namespace {

std::atomic<int64_t> gLiveParcels{0};

}  // namespace

WorkerParcel::WorkerParcel() { gLiveParcels.fetch_add(1, std::memory_order_relaxed); }

WorkerParcel::~WorkerParcel() { gLiveParcels.fetch_sub(1, std::memory_order_relaxed); }

int64_t WorkerParcel::LiveCount() { return gLiveParcels.load(std::memory_order_relaxed); }

void FreeWorkerParcel(const WndMsg& msg) { delete msg.PayloadAs<WorkerParcel>(); }

void RegisterWorkerMessage(uint32_t type) {
    // Without a window manager nothing is registered, so call this once one exists.
    if (WndMgr* mgr = pgWndMgrApi.load()) mgr->SetPayloadFree(type, &FreeWorkerParcel);
}

WndMsg MakeAddressPageMessage(uint16_t target, uint32_t type, uint32_t firstRow,
                              uint8_t rowCount, uint8_t more,
                              std::unique_ptr<AddressRows> rows) {
    WndMsg m;
    m.type = type;
    m.windowId = target;
    m.param1 = firstRow;
    // Row count in bits 0..7, more in bits 8..15: 7 rows with more 1 give 0x0107.
    m.param2 = static_cast<uint32_t>(rowCount) | (static_cast<uint32_t>(more) << 8);
    // Stored as the base pointer because FreeWorkerParcel reads it back as that type.
    if (rows != nullptr) m.SetPayload(static_cast<WorkerParcel*>(rows.release()));
    return m;
}

AddressPage TakeAddressPage(WndMsg* msg) {
    AddressPage page;
    if (msg == nullptr) return page;
    page.firstRow = msg->param1;
    page.rowCount = static_cast<uint8_t>(msg->param2 & 0xFF);
    page.more = static_cast<uint8_t>((msg->param2 >> 8) & 0xFF);
    page.rows = TakeParcel<AddressRows>(msg);
    return page;
}

}  // namespace nav::search
