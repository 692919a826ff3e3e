// The engine's address workers: one per kind, replaced by the next list's,
// started with the engine's language, name case and feature type, and
// none for a list without rows. Real threads and the window manager's
// real queue on the address-thread card (nav/test/poi_address_card.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/address_workers.h"
#include "nav/test/poi_address_card.h"
#include "nav/test/wait.h"
#include "wm_fixture.h"

namespace nav::search::poi_addresses_test {
namespace {

// Starts the engine's address workers and follows their messages one at a time. StartAddressWorker
// hands a list to the worker of a kind, which posts its rows to the test window; NextPage waits
// for the next message and copies it into a Page. A list ends with a message that has more set to
// 0, so the tests check the order of messages as well as their rows.
constexpr uint32_t kAddressResult = 281;

class Engine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    using SearchEngine::StartAddressWorker;
    void SetFilterKind(uint8_t kind) { filter_.kind = kind; }
};

struct Page {
    uint32_t first = 0;
    int rows = 0;
    int more = 0;
    std::vector<std::u16string> texts;
};

class EngineAddressesTest : public test::WmFixture {
protected:
    void SetUp() override {
        WmFixture::SetUp();
        window_ = Shown(kRootWindowId, 0, 0, 100, 100);
        ASSERT_EQ(card_.Open(), 0);
    }
    // The engine goes first, as ending a worker can still post a final message; the loop then
    // takes what is left out of the queue together with its parcels.
    void TearDown() override {
        engine_.reset();
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            if (mgr_.GetMessage(&m) >= 0) TakeParcel<WorkerParcel>(&m);
        }
        WmFixture::TearDown();
    }
    void MakeEngine(uint8_t nameCase) {
        engine_ = std::make_unique<Engine>(nullptr);
        ASSERT_EQ(engine_->Init(0, nameCase, "eu", {1, 2, 3, 4, 5}, {1001, 10001, 0, 201}), 0);
        AddressReaders readers;
        readers.db = &card_.db();
        engine_->AttachAddressData(readers);
    }
    // The next address message, its rows copied.
    Page NextPage() {
        Page p;
        WndMsg m;
        for (;;) {
            // A wait that runs out records a failure and returns an empty Page; ASSERT cannot be
            // used here, because the method returns a value.
            if (!test::WaitUntil([&] { return mgr_.Queue().HasMessages(); })) {
                ADD_FAILURE() << "no message";
                return p;
            }
            if (mgr_.GetMessage(&m) >= 0) break;
        }
        EXPECT_EQ(m.type, kAddressResult);
        AddressPage page = TakeAddressPage(&m);
        p.first = page.firstRow;
        p.rows = page.rowCount;
        p.more = page.more;
        // The row pointer is tested first, so a message without rows leaves texts empty.
        for (int r = 0; page.rows && r < page.rowCount; ++r) p.texts.emplace_back(page.rows->Row(r));
        return p;
    }

    test::PoiAddressCard card_;
    std::unique_ptr<Engine> engine_;
    uint16_t window_ = 0;
};

TEST_F(EngineAddressesTest, ANewListReplacesTheKindsWorker) {
    MakeEngine(1);
    engine_->StartAddressWorker(WorkerKind::kFeatureAddress, {0, 1, 2, 3, -1, 99, 0}, window_, kAddressResult);
    SearchWorker* first = engine_->nameAddressWorker(0);
    ASSERT_NE(first, nullptr);
    const Page page = NextPage();
    EXPECT_EQ(page.rows, 6);
    EXPECT_EQ(page.texts[0], test::kPaBorderWay);
    EXPECT_EQ(page.texts[3], std::u16string(254, u'S'));
    // The first list's worker holds after its page; the next list ends it
    // (its final message) before its own worker starts.
    engine_->StartAddressWorker(WorkerKind::kFeatureAddress, {2}, window_, kAddressResult);
    // The old worker is ended before the new one starts, so its final message comes ahead of the
    // new list's first page.
    const Page final = NextPage();
    EXPECT_EQ(final.more, 0);
    EXPECT_EQ(final.rows, 0);
    ASSERT_NE(engine_->nameAddressWorker(0), nullptr);
    const Page second = NextPage();
    EXPECT_EQ(second.first, 0u);
    // more is 1 although the only row is already here: the end of a list is told by the message
    // after it, with more at 0.
    EXPECT_EQ(second.more, 1);
    EXPECT_EQ(second.texts, std::vector<std::u16string>{std::u16string(test::kPaRing)});
    EXPECT_EQ(NextPage().more, 0);
    // The other kinds' slots are untouched.
    EXPECT_EQ(engine_->nameAddressWorker(1), nullptr);
    EXPECT_EQ(engine_->categoryAddressWorker(), nullptr);
}

TEST_F(EngineAddressesTest, AListWithoutRowsStartsNoWorker) {
    MakeEngine(1);
    engine_->StartAddressWorker(WorkerKind::kPoiAddress, {0, 1, 2, 3, 4, 5, 6}, window_, kAddressResult);
    ASSERT_NE(engine_->nameAddressWorker(1), nullptr);
    EXPECT_EQ(NextPage().rows, 6);
    // A list of -1 entries holds no rows but still ends the previous worker, which leaves the slot
    // empty.
    engine_->StartAddressWorker(WorkerKind::kPoiAddress, {-1, -1}, window_, kAddressResult);
    EXPECT_EQ(engine_->nameAddressWorker(1), nullptr);
    EXPECT_EQ(NextPage().more, 0);  // the old worker's final message
    engine_->StartAddressWorker(WorkerKind::kPoiAddress, {}, window_, kAddressResult);
    EXPECT_EQ(engine_->nameAddressWorker(1), nullptr);
    // With no worker left in the slot and the old final message taken, the empty list must not
    // have posted anything.
    EXPECT_FALSE(mgr_.Queue().HasMessages());
}

TEST_F(EngineAddressesTest, WorkersTakeTheEnginesNameCaseAndFeatureType) {
    struct Case {
        const char* what;
        WorkerKind kind;
        uint8_t nameCase;
        uint8_t filterKind;
        std::u16string feature3;
    };
    // The category kind takes its feature type from the filter, which is set before the start.
    // Folding keeps the first letter: 254 times S becomes one S and 253 s. For a type the card
    // lacks, the row still comes, with an empty text.
    const Case cases[] = {
        {"names as stored", WorkerKind::kFeatureAddress, 1, 0, std::u16string(254, u'S')},
        {"names folded", WorkerKind::kFeatureAddress, 0, 0, u"S" + std::u16string(253, u's')},
        {"the category filter's type", WorkerKind::kCategoryAddress, 1, 0, std::u16string(254, u'S')},
        {"a category type the card lacks", WorkerKind::kCategoryAddress, 1, 3, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEngine(c.nameCase);
        engine_->SetFilterKind(c.filterKind);
        engine_->StartAddressWorker(c.kind, {3}, window_, kAddressResult);
        const Page page = NextPage();
        EXPECT_EQ(page.texts, std::vector<std::u16string>{c.feature3});
        // The final message is taken here, or the next case would read it in place of its own
        // rows.
        EXPECT_EQ(NextPage().more, 0);
        engine_.reset();
    }
}

}  // namespace
}  // namespace nav::search::poi_addresses_test
