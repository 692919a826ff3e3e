// The engine object: initial state, the map region code, views, item
// names, the result kind, the resets, saving the store and stopping the
// workers when the engine goes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "nav/search/workers/search_worker.h"
#include "nav/test/wait.h"

namespace nav::search::engine_test {
namespace {

TEST_F(EngineTest, InitialStateAfterInit) {
    Make();
    EXPECT_EQ(engine_->region(), 255);
    EXPECT_EQ(engine_->GetRegion(), 255);
    uint8_t kind = 9;
    int32_t id = 0;
    // The id starts at 0, a value the engine does not use for "none", so reading -1 afterwards
    // shows that the call writes its output even when it returns -1.
    EXPECT_EQ(engine_->GetSelectedCity(&kind, &id), -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(engine_->GetResultKind(), 50);
    EXPECT_EQ(engine_->resultSide(), 3);
    EXPECT_EQ(engine_->categoryKey(), 0xFFFF);
    EXPECT_EQ(engine_->RegionFlag1(), 0);
    // The engine hands back the card's own table, not a copy. It borrows its readers, so the card
    // has to outlive it.
    EXPECT_EQ(engine_->GetAreaTable(), &card_->areas);
    EXPECT_EQ(engine_->GetCityList()->GetRow(0, nullptr, nullptr), -1);
}

TEST_F(EngineTest, MapRegionCodeIsCutToTwentyCharacters) {
    Make();
    const std::string twenty = "abcdefghijklmnopqrst";
    struct Case {
        std::string given, stored;
    };
    // The lengths lie around the limit: 2 characters and exactly 20 stay whole, 23 lose the
    // trailing "uvw", and an empty code stays empty.
    const Case cases[] = {{"na", "na"}, {twenty, twenty}, {twenty + "uvw", twenty}, {"", ""}};
    for (const Case& c : cases) {
        SearchEngine engine(store_.get());
        engine.Init(0, 1, c.given, kColours, {1001, 10001, 0, 201});
        EXPECT_EQ(engine.regionCode(), c.stored);
    }
}

TEST_F(EngineTest, AttachingAViewTwiceMovesItToTheTop) {
    Make();
    auto* second = new ResultView();
    EXPECT_EQ(engine_->AttachView(second), 2);
    // The result is the number of attached views. Make() attached view_ already, so attaching it
    // again changes the order but leaves the count at 2.
    EXPECT_EQ(engine_->AttachView(view_), 2);
    // Writes go to the top view: the first again.
    engine_->ListRegions(2, nullptr, 0);
    // The card's three regions land in the short list of view_. The other view has no children, so
    // rows can show up here only if view_ is back on top.
    EXPECT_EQ(view_->GetRowCount(0), 3);
    EXPECT_EQ(engine_->DetachView(second), 1);
    EXPECT_EQ(engine_->DetachView(second), 1);  // not attached any more
}

TEST_F(EngineTest, ItemNamesComeFromTheNameTableWithoutATextTable) {
    Make();
    std::u16string name;
    const auto place = [this](std::u16string_view n) { return static_cast<uint32_t>(card_->Place(n)); };
    EXPECT_EQ(engine_->GetItemName(0xFFFF, place(u"Texas"), &name, 256), 5);
    EXPECT_EQ(name, u"Texas");
    EXPECT_EQ(engine_->GetItemName(840, place(u"Ontario"), &name, 256), 7);
    EXPECT_EQ(name, u"Ontario");
    // The last argument limits the characters: "Harris County" has 13, is cut to 6, and the result
    // is the length after the cut.
    EXPECT_EQ(engine_->GetItemName(0xFFFF, place(u"Harris County"), &name, 6), 6);
    EXPECT_EQ(name, u"Harris");
    // An id without a name gives length 0, not a negative error.
    EXPECT_EQ(engine_->GetItemName(0xFFFF, 999, &name, 256), 0);
}

TEST_F(EngineTest, ResetsAndResultKind) {
    Make();
    engine_->SelectCityByName(u"Springfield", 11);
    engine_->ResetResultKind();
    EXPECT_EQ(engine_->GetResultKind(), 50);
    EXPECT_EQ(engine_->resultSide(), 3);
    // Filled with non-zero values so that the zeros checked below must come from the call.
    LinkRef out{1, 2, 3};
    engine_->GetResultPosition(&out);
    EXPECT_EQ(out.column, 0);
    EXPECT_EQ(out.word, 0);
    EXPECT_EQ(engine_->ResetSearch(0, 0), engine_.get());
    EXPECT_EQ(engine_->cityText(), u"");
    // With the city text cleared there is no city left to show, and both calls answer 1.
    EXPECT_EQ(engine_->ShowSelectedCity(), 1);
    EXPECT_EQ(engine_->ShowCityField(), 1);
}

// Holding or resuming address pages when no address worker runs does
// nothing and is no failure.
TEST_F(EngineTest, HoldAndResumeWithoutAddressWorkerSucceed) {
    Make();
    struct Case {
        const char* call;
        int (*run)(SearchEngine&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // The name calls take an index, and both 0 and 1 are tried.
    const Case cases[] = {
        {"ResumeCategoryAddresses", [](SearchEngine& e) { return e.ResumeCategoryAddresses(); }},
        {"HoldCategoryAddresses", [](SearchEngine& e) { return e.HoldCategoryAddresses(); }},
        {"ResumeNameAddresses 0", [](SearchEngine& e) { return e.ResumeNameAddresses(0); }},
        {"ResumeNameAddresses 1", [](SearchEngine& e) { return e.ResumeNameAddresses(1); }},
        {"HoldNameAddresses 0", [](SearchEngine& e) { return e.HoldNameAddresses(0); }},
        {"HoldNameAddresses 1", [](SearchEngine& e) { return e.HoldNameAddresses(1); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(engine_->categoryAddressWorker(), nullptr);
        EXPECT_EQ(c.run(*engine_), 0) << c.call;
        // A call must not start a worker as a side effect either, so each pointer is still null
        // afterwards.
        EXPECT_EQ(engine_->categoryAddressWorker(), nullptr) << c.call;
        EXPECT_EQ(engine_->nameAddressWorker(0), nullptr) << c.call;
        EXPECT_EQ(engine_->nameAddressWorker(1), nullptr) << c.call;
        EXPECT_FALSE(engine_->IsCategoryListBusy()) << c.call;
    }
}

TEST_F(EngineTest, DeletingTheEngineSavesAChangedStore) {
    Make();
    // Choosing a city by name records it in the store, which gives the engine something to save.
    engine_->SelectCityByName(u"Springfield", 11);
    ASSERT_TRUE(store_->IsChanged());
    engine_.reset();
    // Saving clears the flag (the write itself fails without user data).
    EXPECT_FALSE(store_->IsChanged());
}

// A worker still running when its engine goes would run on freed readers:
// the engine stops and joins it first.
TEST_F(EngineTest, DeletingTheEngineStopsAndJoinsItsWorkers) {
    Make();
    // The routine captures the latch and the flag by reference, so both are declared ahead of the
    // worker and outlive its thread.
    test::Latch searching;
    std::atomic<bool> closed{false};
    auto worker = std::make_unique<SearchWorker>(WorkerKind::kStreetList);
    ListRoutine routine;
    routine.search = [&](const SearchRequest&, SearchWorker& w, WndMsg*) {
        searching.CountDown();
        while (w.StillWorking()) std::this_thread::yield();
        return false;
    };
    routine.close = [&] { closed = true; };
    ListWorkerParams params;
    ASSERT_EQ(worker->StartList(params, std::move(routine)), 0);
    // Ownership passes to the engine; the raw pointer is good only until the engine is reset.
    SearchWorker* w = engine_->AdoptWorker(std::move(worker));
    w->PostListRequest(70, 1, u"a", 0, 280);
    // Waits until the search is really running; otherwise the engine could go before the request
    // was taken up, and the test would prove nothing.
    ASSERT_TRUE(searching.Wait());
    engine_.reset();
    // Read straight after the reset with no further wait, so the close routine must have run
    // before the engine's destructor returned.
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace nav::search::engine_test
