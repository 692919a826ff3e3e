// The places of one category nearest along the road ahead, nearest first:
// a list page without keyboard whose rows come one by one from a
// NearbyCollector (message 280: param1 the feature, param2 the road
// distance in metres) while the title's percent bar runs for about a
// minute (timer 313, every 1200 ms, 2 % a tick). The run ends when the
// collector is done, at the 200th row, after the bar's 51st tick or when
// the user closes the page. A row opens the position page of its feature;
// while it is open the collector is paused.
//
// Nothing starts, neither the collector nor the bar, while the route
// worker has a request pending.
//
// Report lines: "nearby row=<i> feature=<index> dist_m=<d> label=\"..\"
// name=\"..\" address=\"..\"" for each row added, and once "nearby end
// rows=<n> reason=<done|rows200|ticks|user>".
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nav/ui/keyboard_page.h"

namespace nav {

class NearbyCollector;
struct NearbyHit;
class PoiSearchSource;
class PositionPage;

namespace search {
class CategoryIndex;
class FeatureTable;
class FeatureTileSet;
class ResultView;
class SearchEngine;
struct MapReaders;
}  // namespace search

// What the page registry's maker of "NearbyObjectsPage" takes as
// PageRequest::data: the engine whose selected place names the category,
// the title, and the source the page keeps when the engine is not the
// opener's.
struct NearbyObjectsRequest {
    search::SearchEngine* engine = nullptr;
    std::u16string title;
    std::shared_ptr<PoiSearchSource> source;
};

class NearbyObjectsPage final : public KeyboardPage {
public:
    static constexpr uint32_t kObjectMessage = 280;
    static constexpr uint32_t kProgressTimer = 313;
    static constexpr int32_t kProgressMs = 1200;
    static constexpr int32_t kProgressStep = 2;
    static constexpr int32_t kRowLimit = 200;

    enum class EndReason { kDone, kRows200, kTicks, kUser };

    using CollectorMaker = std::function<std::unique_ptr<NearbyCollector>()>;
    // The collector every page makes from now on (tests drive the page
    // with one that never finishes); an empty maker the real one again.
    static void SetCollectorMaker(CollectorMaker maker);

    NearbyObjectsPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength);
    ~NearbyObjectsPage() override;

    // The page keeps the engine's source until it goes.
    void AdoptSource(std::unique_ptr<PoiSearchSource> source);
    void AdoptSource(std::shared_ptr<PoiSearchSource> source);

    void OnObjectMessage(uint32_t feature, uint32_t distanceM);
    void OnProgressTick();
    void OnItemSelected();
    void OpenPosition(int32_t row);
    void OnPositionClosed();
    void OnCloseClicked();

    NearbyCollector* collector() const { return collector_.get(); }
    int32_t progress() const { return progress_; }
    int32_t timerSlot() const { return timer_; }
    int32_t rowsAdded() const { return rowsAdded_; }
    bool runStarted() const { return runStarted_; }
    bool runEnded() const { return runEnded_; }
    // The position page while it is open.
    PositionPage* positionPage() const { return position_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    static bool RouteRequestPending();
    void EndRun(EndReason reason);
    void ReportRow(int32_t row, const NearbyHit& hit);
    static int32_t OnObjectHook(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnTickHook(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnPositionClosedHook(void* page, const WndMsg& msg, intptr_t extra);
    static void OnItemSelectedEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCloseClickedEvent(void* page, const char* name, void* payload, intptr_t extra);

    // The map readers of the rows and the type-0 features, all of this
    // thread; the collector's worker opens its own.
    std::unique_ptr<search::MapReaders> readers_;
    std::unique_ptr<search::FeatureTileSet> tiles_;
    std::unique_ptr<search::FeatureTable> features_;
    std::unique_ptr<search::CategoryIndex> categories_;
    int32_t iconSet_ = -1;  // the rows' category icons, closed with the page
    std::unique_ptr<NearbyCollector> collector_;
    search::ResultView* view_ = nullptr;  // the collector's once attached
    int32_t timer_ = -1;
    int32_t progress_ = 0;
    int32_t rowsAdded_ = 0;
    bool runStarted_ = false;
    bool runEnded_ = false;
    bool hooked_ = false;
    PositionPage* position_ = nullptr;
    std::shared_ptr<PoiSearchSource> source_;
};

// Registers the page's maker under "NearbyObjectsPage" (request data: a
// NearbyObjectsRequest).
void RegisterNearbyObjectsPage();

}  // namespace nav
