// Placeholder: replaced by the pages' implementation.
#include "nav/screens/destination/favourite_pages.h"

namespace nav {

HomeOfficePage::HomeOfficePage(Widget* parent, int32_t, int32_t, const char16_t*, int32_t, MapPoint point, LinkRef,
                               int32_t, const char* houseNumber, int32_t houseNumberLength, uint8_t roadSide,
                               const ResultBinding&)
    : LocationDetailPage(parent, -1, point, houseNumber, houseNumberLength, roadSide) {}
void HomeOfficePage::Build() {}
void HomeOfficePage::OnSave() {}
void HomeOfficePage::OnChoose() {}
void HomeOfficePage::OnDelete() {}

FavouriteEditPage::FavouriteEditPage(Widget* parent, int32_t memoIndex, const char16_t*, int32_t, MapPoint point,
                                     const char* houseNumber, int32_t houseNumberLength, uint8_t roadSide)
    : LocationDetailPage(parent, memoIndex, point, houseNumber, houseNumberLength, roadSide) {}
void FavouriteEditPage::OnRename() {}
void FavouriteEditPage::OnDelete() {}

RecentEditPage::RecentEditPage(Widget* parent, int32_t recentIndex, const char16_t*, int32_t, MapPoint point,
                               const char* houseNumber, int32_t houseNumberLength, int32_t)
    : LocationDetailPage(parent, recentIndex, point, houseNumber, houseNumberLength, 3) {}
void RecentEditPage::OnDelete() {}

PositionDetailPage::PositionDetailPage(Widget* parent, bool, uint8_t, MapPoint, LinkRef, int32_t, const char16_t*,
                                       int32_t, const char*, int32_t, const ResultBinding&)
    : Page(parent, true, true) {}
void PositionDetailPage::SetTitleText(const char16_t*, int32_t) {}
void PositionDetailPage::Fill() {}
void PositionDetailPage::OnSelect() {}
void PositionDetailPage::OnMap() {}

PoiPositionPage::PoiPositionPage(Widget* parent, bool, int32_t, MapPoint, LinkRef, int32_t, const char16_t*, int32_t,
                                 const char*, int32_t, uint8_t, const ResultBinding&)
    : Page(parent, true, true) {}
void PoiPositionPage::SetTitle(const char16_t*, int32_t) {}
void PoiPositionPage::Fill() {}
void PoiPositionPage::OnKeyboard() {}
void PoiPositionPage::OnSaveClicked() {}
bool PoiPositionPage::OnSave(const char16_t*, int32_t) { return false; }
void PoiPositionPage::OnMap() {}

void RegisterFavouritePages() {}

}  // namespace nav
