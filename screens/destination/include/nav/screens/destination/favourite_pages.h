// The pages of one stored or chosen location:
//   HomeOfficePage      the home or office entry: route to it (Go, route
//                       options), choose a new position for it, delete it;
//                       or, handed a position and a result binding, store
//                       that position as home or office ("fav_selected");
//   FavouriteEditPage   one position memo: rename (kept in name order) or
//                       delete;
//   RecentEditPage      one recent destination: delete;
//   PositionDetailPage  a position chosen for another page: returned with
//                       "pos_selected" as a PositionRecord (selection kind
//                       1) or a one-link LinkRefList, or picked again on
//                       the map;
//   PoiPositionPage     a position to be stored as home, office or a new
//                       memo under a name the driver can edit
//                       ("fav_selected").
// The edit pages set `changed` after a deletion, so that the list that
// opened them refills itself.
//
// Registered page makers (RegisterFavouritePages): "HomeOfficePage",
// "PositionDetailPage", "PoiPositionPage"; their requests are described
// there.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/screens/destination/location_detail_page.h"

namespace nav {

class ImageButton;
class InfoLabel;
class TextLabel;

class HomeOfficePage final : public LocationDetailPage {
public:
    static constexpr int32_t kHome = 1;
    static constexpr int32_t kOffice = 0;

    // givenPosition 1: the point is a new position to store (search result,
    // map pick, recent destination); 0: the stored entry is shown.
    HomeOfficePage(Widget* parent, int32_t givenPosition, int32_t entrySelector, const char16_t* name,
                   int32_t nameLength, MapPoint point, LinkRef link, int32_t nameId, const char* houseNumber,
                   int32_t houseNumberLength, uint8_t roadSide, const ResultBinding& binding);

    void Build();
    void OnSave();
    void OnChoose();
    void OnDelete();

    int32_t givenPosition = 0;
    int32_t entrySelector = kHome;
    int32_t pageMark = 0;
    ResultBinding binding;
    ImageButton* optionsButton = nullptr;
    ImageButton* saveButton = nullptr;
    ImageButton* chooseButton = nullptr;
    ImageButton* deleteButton = nullptr;
};

class FavouriteEditPage final : public LocationDetailPage {
public:
    FavouriteEditPage(Widget* parent, int32_t memoIndex, const char16_t* name, int32_t nameLength, MapPoint point,
                      const char* houseNumber, int32_t houseNumberLength, uint8_t roadSide);

    void OnRename();
    void OnDelete();
};

class RecentEditPage final : public LocationDetailPage {
public:
    RecentEditPage(Widget* parent, int32_t recentIndex, const char16_t* name, int32_t nameLength, MapPoint point,
                   const char* houseNumber, int32_t houseNumberLength, int32_t nameId);

    void OnDelete();
};

class PositionDetailPage final : public Page {
public:
    static constexpr size_t kMaxNameUnits = 256;

    PositionDetailPage(Widget* parent, bool withMapButton, uint8_t selectionKind, MapPoint point, LinkRef link,
                       int32_t nameId, const char16_t* name, int32_t nameLength, const char* houseNumber,
                       int32_t houseNumberLength, const ResultBinding& binding);

    void SetTitleText(const char16_t* text, int32_t length);
    void Fill();
    void OnSelect();
    void OnMap();

    TextLabel* titleLabel = nullptr;
    InfoLabel* addressBox = nullptr;
    ImageButton* selectButton = nullptr;
    ImageButton* mapButton = nullptr;
    uint8_t selectionKind = 0;
    uint8_t titleSet = 0;
    MapPoint point;
    LinkRef link;
    int32_t nameId = -1;
    std::u16string name;
    std::array<char, 20> houseNumber{};
    uint8_t houseNumberLength = 0;
    std::u16string displayName;
    ResultBinding binding;
};

class PoiPositionPage final : public Page {
public:
    static constexpr size_t kMaxNameUnits = 256;

    PoiPositionPage(Widget* parent, bool withMapButton, int32_t storageKind, MapPoint point, LinkRef link,
                    int32_t nameId, const char16_t* name, int32_t nameLength, const char* houseNumber,
                    int32_t houseNumberLength, uint8_t roadSide, const ResultBinding& binding);

    void SetTitle(const char16_t* text, int32_t length);
    void Fill();
    void OnKeyboard();
    void OnSaveClicked();
    // Stores under the name; false when the memo list was full (message
    // 12 shown, nothing stored).
    bool OnSave(const char16_t* name, int32_t nameLength);
    void OnMap();

    InfoLabel* addressBox = nullptr;
    ImageButton* keyboardButton = nullptr;
    ImageButton* nameButton = nullptr;
    ImageButton* saveButton = nullptr;
    ImageButton* mapButton = nullptr;
    int32_t storageKind = 3;
    MapPoint point;
    LinkRef link;
    int32_t nameId = -1;
    std::u16string name;
    std::array<char, 20> houseNumber{};
    uint8_t houseNumberLength = 0;
    uint8_t roadSide = 3;
    ResultBinding binding;
};

void RegisterFavouritePages();

}  // namespace nav
