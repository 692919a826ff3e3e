// The name search over the entries of one guide (campsites, motorhome
// stopovers, amenities, contacts, club sites), filtered by the amenity
// choice of the opener: the driver types letters and the engine's category
// worker answers each with the two best names (message 280), or switches
// to the full list, whose address texts the engine's address worker sends
// six rows at a time (message 281). A chosen row opens the entry's detail
// page through the page registry.
//
// The engine is the opener's and must outlive the page; a page opened
// without an opener's engine adopts the source that owns one
// (AdoptSource).
//
// The address worker is paced by the page: it runs while the full list
// shows and holds while the keyboard or a detail page is in front.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nav/screens/destination/guide_detail_request.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/search/workers/poi_rows.h"

namespace nav {

class PoiSearchSource;

// PageRequest::data of "GuideListPage"; the number arguments are the kind
// (2 to 6) and up to three filter words of that kind.
struct GuideListRequest {
    search::SearchEngine* engine = nullptr;  // null: the page cannot be made
    std::u16string title;
    int32_t mode = 0;
    ResultBinding pick;  // receives "pos_selected" in the pick mode
};

class GuideListPage final : public SearchStepPage {
public:
    static constexpr uint32_t kMatchMessage = 280;
    static constexpr uint32_t kRowsMessage = 281;

    // Only the filter of the kind is read (the others may be null; a null
    // filter lets every entry pass): kind 2 three words, kinds 3 and 4 two
    // masks, kind 5 one flag byte, kind 6 one mask.
    GuideListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                  int32_t kind, const uint32_t* campsiteWords, const uint32_t* stopoverMasks,
                  const uint32_t* amenityMasks, const uint8_t* contactFlags, const uint32_t* clubMask, int32_t mode,
                  void* pickUserData, EventHandlerFn pickCallback, intptr_t pickExtra);
    ~GuideListPage() override;

    // The engine's filter of a kind and its filter values.
    static search::AttributeFilter FilterOf(int32_t kind, const uint32_t* campsiteWords,
                                            const uint32_t* stopoverMasks, const uint32_t* amenityMasks,
                                            const uint8_t* contactFlags, const uint32_t* clubMask);

    // The switch buttons (OnModeClicked).
    void ToggleList() override;
    // A row of either list (OnItemSelected).
    void ChooseRow() override;
    // Message 280 from the category worker.
    static int32_t OnMatchMessage(void* page, const WndMsg& msg, intptr_t extra);
    // Message 281 from the address worker.
    static int32_t OnRowsMessage(void* page, const WndMsg& msg, intptr_t extra);
    // Message 2 of the detail page opened over this one.
    static int32_t OnDetailClosed(void* page, const WndMsg& msg, intptr_t extra);

    // Keeps the source of the engine until the page goes.
    void AdoptSource(std::unique_ptr<PoiSearchSource> source);

    int32_t kind() const { return kind_; }
    int32_t mode() const { return mode_; }
    // Worker answers shown and dropped as stale.
    int matchesShown() const { return matchesShown_; }
    int matchesDropped() const { return matchesDropped_; }

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    void EngineCancel() override;
    bool BusyWhileTyping() const override { return false; }

private:
    bool IsGuideKind() const { return GuideFeatureType(kind_) != 0; }
    // Reads the selected row's records: false when the engine has no
    // selection.
    bool ReadSelected(GuideDetailRequest* request);
    void OpenDetail();
    // The "guide" line after the engine wrote rows.
    void ReportRows() const;

    int32_t kind_;
    int32_t mode_;
    ResultBinding pick_;
    int matchesShown_ = 0;
    int matchesDropped_ = 0;
    // Declared last: whatever the page does with the engine, up to its
    // destructor's last call, happens before this goes.
    std::unique_ptr<PoiSearchSource> source_;
};

// Registers "GuideListPage" with the page registry.
void RegisterGuideListPage();

}  // namespace nav
