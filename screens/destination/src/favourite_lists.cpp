// Placeholder: replaced by the lists' implementation.
#include "nav/screens/destination/favourite_lists.h"

namespace nav {

FavouritesPage::FavouritesPage(Widget* parent, int32_t m, const ResultBinding& b)
    : ListPage(parent, false, true), mode(m), binding(b) {}
void FavouritesPage::Fill() {}
void FavouritesPage::OnRowSelected(int32_t) {}
void FavouritesPage::OnAdd() {}
void FavouritesPage::OnClearAll() {}
int32_t FavouritesPage::RowCount() const { return 0; }

RecentDestPage::RecentDestPage(Widget* parent, int32_t m, int32_t kind, uint8_t sel, const ResultBinding& b)
    : ListPage(parent, false, true), mode(m), storageKind(kind), selectionKind(sel), binding(b) {}
void RecentDestPage::Fill() {}
void RecentDestPage::OnRowSelected(int32_t) {}
void RecentDestPage::OnClearAll() {}
int32_t RecentDestPage::RowCount() const { return 0; }

void RegisterFavouriteLists() {}

}  // namespace nav
