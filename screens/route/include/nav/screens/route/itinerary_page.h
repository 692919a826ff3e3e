// The stops of the active route plan: reached and skipped stops marked
// with a text, every stop still ahead with the distance and driving time
// from the vehicle (the live status to the first open stop, the legs'
// sums beyond). A stop opens its leg's page with that leg in the engine; a
// button shows the whole plan on a full-screen map.
//
// Looking at a leg never changes who owns it: the engine gets a copy of a
// leg the plan holds, and the page keeps a copy of the leg being driven
// from the first swap on, which the engine gets back when the page goes;
// guidance then restarts on it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nav/routing/route.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MultiLineLabel;
class RichList;
class TextLabel;

class ItineraryPage final : public Page {
public:
    static constexpr const char* kPageClass = "ItineraryPage";
    static constexpr size_t kMaxDistanceChars = 63;

    explicit ItineraryPage(Widget* parent);
    ~ItineraryPage() override;

    // The distance of a row. distanceUnit is the settings' unit byte (1
    // yards and miles, 2 feet and miles, else metric); every fraction is
    // truncated.
    static std::string FormatDistance(int64_t metres, uint8_t distanceUnit, const std::string& separator,
                                      const std::string& yardsText, const std::string& feetText,
                                      const std::string& milesText);
    // The same with the settings, the language's separator and the texts.
    static std::string FormatDistance(int64_t metres);

    void Fill();
    // The list's row; reached and skipped stops are ignored.
    void OpenStopInfo(int32_t row);
    void OpenMap();
    void OnMapClosed();

    RichList* list() const { return list_; }
    TextLabel* planNameLabel() const { return planName_; }
    MultiLineLabel* longNameLabel() const { return longName_; }
    ImageButton* closeAllButton() const { return closeAllButton_; }
    ImageButton* mapButton() const { return mapButton_; }
    // The duration a row shows, "( 0:05)" or "(100 h)"; empty for none
    // (reached and skipped stops) or outside the rows.
    std::string RowTimeText(int32_t row) const;
    // The copy of the driven leg the page keeps while the engine holds
    // another (null before the first swap).
    const Route* keptCurrentLeg() const { return keptCurrent_.get(); }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    // The route the engine is to show for leg b: a copy (the caller owns it)
    // or null when there is none to show. Sets *same when the engine's own
    // route is that leg already.
    Route* LegForView(int32_t b, bool* same);

    RichList* list_ = nullptr;
    TextLabel* planName_ = nullptr;
    MultiLineLabel* longName_ = nullptr;
    ImageButton* closeAllButton_ = nullptr;
    ImageButton* mapButton_ = nullptr;
    // The driven leg, copied before the engine first got another one.
    RoutePtr keptCurrent_;
    bool swapped_ = false;
    // The engine had no route when it first got a leg: it gets none back.
    bool hadNoRoute_ = false;
};

// The plan's show-whole-plan flag: set while the itinerary's map is open,
// so that the route line shows every leg of the plan.
bool IsWholePlanShown();

}  // namespace nav
