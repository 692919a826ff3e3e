// Placeholder: replaced by the store's implementation.
#include "nav/screens/destination/favourite_mgr.h"

namespace nav {

FavouriteMgr* pgFavouriteMgr = nullptr;

FavouriteMgr::FavouriteMgr(UserDataStore* store) : store_(store) {}
FavouriteMgr::~FavouriteMgr() {
    if (pgFavouriteMgr == this) pgFavouriteMgr = nullptr;
}
int FavouriteMgr::Init(Surface*, int32_t, int32_t, uint16_t, uint16_t) { return 1; }
const PosMemo* FavouriteMgr::GetMemo(int32_t) const { return nullptr; }
int FavouriteMgr::AddMemo(const PosMemo&, bool) { return 0; }
int FavouriteMgr::RemoveMemo(int32_t) { return 0; }
int FavouriteMgr::ReplaceMemo(int32_t, const PosMemo&) { return 0; }
int FavouriteMgr::ClearMemos() { return 1; }
int FavouriteMgr::GetHome(FavPlace* out) const {
    *out = home_;
    return 1;
}
int FavouriteMgr::GetOffice(FavPlace* out) const {
    *out = office_;
    return 1;
}
void FavouriteMgr::SetHome(const FavPlace& place) { home_ = place; }
void FavouriteMgr::SetOffice(const FavPlace& place) { office_ = place; }
int FavouriteMgr::Save() { return 0; }
void FavouriteMgr::Paint(MapFrame&, ViewTransform, const MapPoint[4], int) {}
int FavouriteMgr::LoadMemos() { return 0; }
int FavouriteMgr::LoadHomeOffice() { return 0; }
int FavouriteMgr::LoadOldMemos() { return 0; }
void FavouriteMgr::BuildHomeOfficeBlock(std::span<uint8_t, kHomeOfficeBlockSize>) const {}
void FavouriteMgr::BuildMemoBlock(std::span<uint8_t, kMemoBlockSize>) const {}
UserDataStore* FavouriteMgr::Store() const { return store_; }

std::unique_ptr<MapOverlayPainter> MakeMapScreenFavourites(Surface*) { return nullptr; }

}  // namespace nav
