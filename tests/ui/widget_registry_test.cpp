/*
 * Drives a widget registry with widgets and hooks that write each call as a string into a shared
 * trace, then compares the trace with the expected order. Widgets enter the registry just by being
 * constructed, so the tests watch its count and capacity rather than adding them. Some tests hand
 * messages straight to Dispatch, others post them and let the message loop deliver them. The
 * globals for the trace and the registry are set per test in SetUp and cleared in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "wm_fixture.h"

namespace nav::test {
namespace {

// Points at the running test's trace_. Free functions and widget destructors have no fixture to
// reach, hence the global; while it is null, Trace drops the string.
std::vector<std::string>* gTrace = nullptr;

void Trace(const std::string& s) {
    if (gTrace != nullptr) gTrace->push_back(s);
}

// "destroy" is traced when the destroy message is dispatched, "delete" when the object itself
// goes. Keeping them apart lets a test show that a widget was deleted without its message having
// been handled.
class Named : public Widget {
public:
    Named(Widget* parent, std::string name, int32_t x = 0, int32_t y = 0)
        : Widget(parent, x, y, 100, 100, true), name_(std::move(name)) {}
    ~Named() override { Trace("delete " + name_); }

protected:
    int32_t OnKeyDown(const WndMsg&) override {
        Trace("key " + name_);
        return 0;
    }
    int32_t OnPaint(const WndMsg&) override {
        Trace("paint " + name_);
        return 0;
    }
    int32_t OnDestroy(const WndMsg&) override {
        Trace("destroy " + name_);
        return 0;
    }

private:
    std::string name_;
};

// Writes "user type extra", for example "g275 275 2". The user pointer must be a C string whenever
// the hook is really called; a null one is acceptable only for a hook that gets no message.
int32_t GlobalHook(void* user, const WndMsg& m, intptr_t extra) {
    Trace(std::string(static_cast<const char*>(user)) + " " + std::to_string(m.type) + " " +
          std::to_string(extra));
    return 0;
}

WidgetRegistry* gReg = nullptr;

// Removal is by type and takes the first hook of that type, so two calls from inside the callback
// drop this hook and its successor while Dispatch is still walking the list.
int32_t GlobalHookRemovingOthers(void*, const WndMsg& m, intptr_t) {
    Trace("remover");
    EXPECT_EQ(gReg->RemoveMsgHook(m.type), 1);  // itself, the first of the type
    EXPECT_EQ(gReg->RemoveMsgHook(m.type), 1);  // the next one, not yet called
    return 0;
}

class RegistryTest : public WmFixture {
protected:
    void SetUp() override {
        WmFixture::SetUp();
        gTrace = &trace_;
        registry_ = new WidgetRegistry();
        gReg = registry_;
    }
    void TearDown() override {
        // DestroyAll clears pgWidgetRegistry, so a test that already called it skips the second
        // run here. Widgets deleted at this point still trace, which is why gTrace is reset only
        // afterwards.
        if (pgWidgetRegistry != nullptr) registry_->DestroyAll();
        delete registry_;
        gTrace = nullptr;
        gReg = nullptr;
        WmFixture::TearDown();
    }
    static WndMsg Msg(uint32_t type, uint16_t window) {
        WndMsg m;
        m.type = type;
        m.windowId = window;
        return m;
    }

    std::vector<std::string> trace_;
    WidgetRegistry* registry_ = nullptr;
};

// The fifth widget would fill all 5 slots, so the array grows to 10 at that point and not at the
// sixth.
TEST_F(RegistryTest, ArrayGrowsByFiveKeepingAFreeSlot) {
    EXPECT_EQ(registry_->capacity(), 0);
    std::vector<Widget*> made;
    made.push_back(new Named(nullptr, "w1"));
    EXPECT_EQ(registry_->capacity(), 5);
    for (int i = 2; i <= 4; ++i) made.push_back(new Named(nullptr, "w"));
    EXPECT_EQ(registry_->capacity(), 5);
    made.push_back(new Named(nullptr, "w5"));
    EXPECT_EQ(registry_->capacity(), 10);
    EXPECT_EQ(registry_->count(), 5);
    EXPECT_EQ(registry_->FindByWindow(made[4]->windowId()), made[4]);
    EXPECT_EQ(registry_->FindByWindow(999), nullptr);
}

TEST_F(RegistryTest, RemoveDropsDirectChildrenWithoutDeletingThem) {
    auto* page = new Named(nullptr, "page");
    auto* child = new Named(page, "child");
    auto* grandchild = new Named(child, "grandchild");
    auto* other = new Named(nullptr, "other");
    registry_->Remove(page);
    // Four widgets less the page and its direct child leaves two; the grandchild stays registered
    // although its parent is gone.
    EXPECT_EQ(registry_->count(), 2);
    EXPECT_EQ(registry_->FindByWindow(child->windowId()), nullptr);
    EXPECT_EQ(registry_->FindByWindow(grandchild->windowId()), grandchild);
    EXPECT_EQ(registry_->FindByWindow(other->windowId()), other);
    EXPECT_TRUE(trace_.empty());
    // Removed widgets no longer belong to the registry, so the test deletes these two itself. The
    // other two are left to DestroyAll in TearDown.
    delete page;
    delete child;
}

TEST_F(RegistryTest, GlobalHooksComeFirstAndSeeMessagesWithoutWidget) {
    auto* w = new Named(nullptr, "w");
    registry_->AddMsgHook(MSG_KEYDOWN, const_cast<char*>("g10"), &GlobalHook, 1);
    registry_->AddMsgHook(275, const_cast<char*>("g275"), &GlobalHook, 2);
    registry_->Dispatch(Msg(MSG_KEYDOWN, w->windowId()));
    registry_->Dispatch(Msg(MSG_KEYDOWN, kRootWindowId));  // the focus window has no widget
    registry_->Dispatch(Msg(275, 0));
    EXPECT_EQ(trace_, (std::vector<std::string>{"g10 10 1", "key w", "g10 10 1", "g275 275 2"}));
}

TEST_F(RegistryTest, RemovingOneGlobalHookTypeLeavesTheOther) {
    // Runs both removal orders. Each pass ends with both hooks gone, so the second starts with
    // none left over.
    for (uint32_t removeFirst : {uint32_t{MSG_KEYDOWN}, uint32_t{275}}) {
        SCOPED_TRACE(removeFirst);
        trace_.clear();
        registry_->AddMsgHook(MSG_KEYDOWN, const_cast<char*>("g10"), &GlobalHook, 1);
        registry_->AddMsgHook(275, const_cast<char*>("g275"), &GlobalHook, 2);
        EXPECT_EQ(registry_->RemoveMsgHook(removeFirst), 1);
        EXPECT_EQ(registry_->RemoveMsgHook(removeFirst), 0);
        registry_->Dispatch(Msg(MSG_KEYDOWN, 0));
        registry_->Dispatch(Msg(275, 0));
        EXPECT_EQ(trace_.size(), 1u);
        EXPECT_EQ(registry_->RemoveMsgHook(removeFirst == MSG_KEYDOWN ? 275u : MSG_KEYDOWN), 1);
    }
}

TEST_F(RegistryTest, GlobalHookRemovingHooksInsideItsCallbackIsGuarded) {
    registry_->AddMsgHook(MSG_KEYDOWN, nullptr, &GlobalHookRemovingOthers, 0);
    registry_->AddMsgHook(MSG_KEYDOWN, const_cast<char*>("later"), &GlobalHook, 0);
    registry_->AddMsgHook(MSG_KEYDOWN, const_cast<char*>("last"), &GlobalHook, 0);
    registry_->Dispatch(Msg(MSG_KEYDOWN, 0));
    // "later" was removed before its turn and must not run, yet the walk still has to reach
    // "last".
    EXPECT_EQ(trace_, (std::vector<std::string>{"remover", "last 10 0"}));
    trace_.clear();
    registry_->Dispatch(Msg(MSG_KEYDOWN, 0));
    EXPECT_EQ(trace_, (std::vector<std::string>{"last 10 0"}));
}

TEST_F(RegistryTest, DestroyAllDestroysWindowsThenDeletesLastFirst) {
    auto* page = new Named(nullptr, "page");
    auto* a = new Named(page, "a");
    auto* b = new Named(nullptr, "b");
    // The ids are copied now because the widgets are deleted before the comparison.
    const uint16_t ids[] = {page->windowId(), a->windowId(), b->windowId()};
    registry_->AddMsgHook(MSG_KEYDOWN, nullptr, &GlobalHook, 0);
    // Empties the queue of what creating the widgets posted, so the next Drain returns only what
    // DestroyAll caused.
    Drain();
    registry_->DestroyAll();
    // Reverse order of creation. No "destroy" entries appear, because the destroy messages are
    // still queued when the widgets are deleted.
    EXPECT_EQ(trace_, (std::vector<std::string>{"delete b", "delete a", "delete page"}));
    EXPECT_EQ(TypeIds(Drain()),
              (std::vector<uint32_t>{TI(MSG_DESTROY, ids[2]), TI(MSG_DESTROY, ids[1]),
                                     TI(MSG_DESTROY, ids[0]), TI(MSG_PAINT, kRootWindowId)}));
    EXPECT_EQ(pgWidgetRegistry, nullptr);
    EXPECT_EQ(registry_->count(), 0);
}

TEST_F(RegistryTest, LoopDispatchesUntilQuitAndLeavesTheRest) {
    auto* page = new Named(nullptr, "page");
    auto* child = new Named(page, "child", 10, 10);
    page->Show();
    child->SetFocus();
    page->Destroy();  // child destroyed first, both deleted by the loop
    auto* next = new Named(nullptr, "next");
    next->Show();
    // Keys go to the focus window, so both select keys are meant for this widget and only the one
    // ahead of the quit shows up in the trace.
    next->SetFocus();
    mgr_.PostKey(1, 0, kKeySelect);
    mgr_.PostKey(1, 0, kKeyQuit);
    mgr_.PostKey(1, 0, kKeySelect);  // after the quit: never dispatched
    EXPECT_EQ(RunMessageLoop(registry_), 0);
    EXPECT_EQ(trace_, (std::vector<std::string>{"destroy child", "delete child", "destroy page",
                                                "delete page", "key next"}));
    EXPECT_EQ(registry_->count(), 1);
    // The paints are still queued behind the second key.
    EXPECT_FALSE(Queued().empty());
}


// The plain int needs no lock: the hook runs on the thread that runs the loop, and the same thread
// reads the total afterwards.
int32_t CountHook(void* user, const WndMsg&, intptr_t) {
    ++*static_cast<int*>(user);
    return 0;
}

TEST_F(RegistryTest, WorkersAndInputPostWhileTheLoopRuns) {
    auto* page = new Named(nullptr, "page");
    page->Show();
    int seen = 0;
    page->AddMessageHook(300, &seen, &CountHook, 0);
    const uint16_t target = page->windowId();

    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // RunMessageLoop blocks the test's thread, so a separate thread has to start the posters and
    // end the loop. The window id is captured by value, which keeps these threads away from the
    // widget.
    std::thread feeder([target] {
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([target] {
                WndMsg m;
                m.type = 300;
                m.windowId = target;
                for (int i = 0; i < kEach; ++i) WmPostMessage(&m);
            });
        }
        // Pen input from the main window's thread meanwhile.
        std::thread input([] {
            for (int i = 0; i < 200; ++i) {
                pgWndMgrApi.load()->PostPen(1, 0, 0, 10, 10);
                pgWndMgrApi.load()->PostPen(1, 1, 0, 20 + i % 50, 10);
                pgWndMgrApi.load()->PostPen(0, 0, 0, 30, 10);
            }
        });
        // The quit key may be posted only after every poster has finished. Sent earlier, it could
        // end the loop with messages still queued and the count would fall short of 4 * 500 =
        // 2000.
        for (auto& w : workers) w.join();
        input.join();
        pgWndMgrApi.load()->PostKey(1, 0, kKeyQuit);
    });
    EXPECT_EQ(RunMessageLoop(registry_), 0);
    feeder.join();
    EXPECT_EQ(seen, kThreads * kEach);
}

}  // namespace
}  // namespace nav::test
