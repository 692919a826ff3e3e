/*
 * Drives widgets over a window manager on an in-memory screen and compares what they record with
 * exact expected lists. A probe widget notes its slot calls in its own vector and its deletion in
 * a log owned by the fixture, while hook and event callbacks note theirs in a context passed as
 * the user pointer. Messages reach a widget either by a direct Dispatch call or by being taken
 * from the manager's queue and handed to the registry. Timers run first on real threads, then on a
 * virtual clock that moves when told to. The tests create widgets with new and leave their
 * deletion to the destroy message or to the fixture's teardown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/widget.h"
#include "nav/test/wait.h"
#include "nav/ui/ui_clock.h"
#include "nav/ui/widget_registry.h"
#include "wm_fixture.h"

namespace nav::test {
namespace {

// Points at the running fixture's log_ from SetUp to TearDown and is null otherwise. A global is
// needed because a destructor and a plain function hook have no reference to the fixture.
std::vector<std::string>* gLog = nullptr;

void Log(const std::string& s) {
    if (gLog != nullptr) gLog->push_back(s);
}

// Records every slot it receives.
class Probe : public Widget {
public:
    Probe(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, bool enabled = true,
          std::string name = "probe")
        : Widget(parent, x, y, w, h, enabled), name_(std::move(name)) {}
    // Goes to the global log because slots dies with the object; a test can read this line after
    // the widget is gone.
    ~Probe() override { Log(name_ + ":deleted"); }

    // Slot names in call order. Tests compare the whole vector, so an extra or misplaced call
    // fails as surely as a lost one.
    std::vector<std::string> slots;

protected:
    int32_t OnCreate(const WndMsg&) override { return Note("create"); }
    // Writes to both places: the copy in the global log outlives the deletion that follows and can
    // be ordered against the hook's line.
    int32_t OnDestroy(const WndMsg&) override {
        Log(name_ + ":OnDestroy");
        return Note("destroy");
    }
    int32_t OnShow(const WndMsg&) override { return Note("show"); }
    int32_t OnHide(const WndMsg&) override { return Note("hide"); }
    int32_t OnPaint(const WndMsg&) override { return Note("paint"); }
    int32_t OnSetFocus(const WndMsg& m) override {
        Widget::OnSetFocus(m);
        return Note("setfocus");
    }
    int32_t OnKillFocus(const WndMsg& m) override {
        Widget::OnKillFocus(m);
        return Note("killfocus");
    }
    // The base handler runs before the note, so a Feedback() call made from it would be recorded
    // ahead of "keydown".
    int32_t OnKeyDown(const WndMsg& m) override {
        Widget::OnKeyDown(m);
        return Note("keydown");
    }
    int32_t OnKeyUp(const WndMsg&) override { return Note("keyup"); }
    int32_t OnPenDown(const WndMsg& m) override {
        Widget::OnPenDown(m);
        return Note("pendown");
    }
    int32_t OnPenUp(const WndMsg&) override { return Note("penup"); }
    int32_t OnPenMove(const WndMsg&) override { return Note("penmove"); }
    int32_t OnPenLeave(const WndMsg&) override { return Note("penleave"); }
    int32_t OnPenEnter(const WndMsg&) override { return Note("penenter"); }
    int32_t Feedback() override { return Note("feedback"); }

private:
    // The fixed result 100 lies apart from the small numbers the hooks return, so a test can tell
    // whether Dispatch answered with the slot's result or a hook's.
    int32_t Note(const char* s) {
        slots.push_back(s);
        return 100;
    }
    std::string name_;
};

class WidgetTest : public WmFixture {
protected:
    // The base set-up runs first so that the manager is attached before a test body creates a
    // widget.
    void SetUp() override {
        WmFixture::SetUp();
        gLog = &log_;
    }
    // The order matters. Widgets go first, while the manager is still attached and their
    // destructors can still log; then the pointer is cleared, because log_ dies with the fixture;
    // the manager is detached last.
    void TearDown() override {
        registry_.DestroyAll();
        gLog = nullptr;
        WmFixture::TearDown();
    }

    static WndMsg Msg(uint32_t type, uint16_t window) {
        WndMsg m;
        m.type = type;
        m.windowId = window;
        return m;
    }

    // Waits for `n` queued messages of `type`; answers how many there are.
    int WaitForQueued(uint32_t type, int n) {
        // Recounted from zero on each poll, since the snapshot leaves the messages in the queue
        // and old ones would be counted twice. It lives outside the lambda so that the last figure
        // can be returned; callers test it again.
        int count = 0;
        test::WaitUntil([&] {
            count = 0;
            for (const WndMsg& m : Queued()) count += (m.type == type) ? 1 : 0;
            return count >= n;
        });
        return count;
    }

    std::vector<std::string> log_;
    // No test adds a widget here by hand: creating one is enough for FindByWindow() to find it.
    WidgetRegistry registry_;
};

TEST_F(WidgetTest, DispatchCallsTheSlotOfEachToolkitType) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    // The last five numbers belong to no slot and must leave no trace, so eighteen messages give
    // thirteen names. MSG_DESTROY is not in the list because it has a test of its own.
    const uint32_t types[] = {MSG_CREATE,  MSG_SHOW,    MSG_HIDE,    MSG_PAINT,    MSG_SETFOCUS,
                              MSG_KILLFOCUS, MSG_KEYDOWN, MSG_KEYUP, MSG_PENDOWN, MSG_PENUP,
                              MSG_PENMOVE, MSG_PENLEAVE, MSG_PENENTER, 0, 8, 9, 17, 210};
    for (uint32_t t : types) w->Dispatch(Msg(t, w->windowId()));
    EXPECT_EQ(w->slots, (std::vector<std::string>{"create", "show", "hide", "paint", "setfocus",
                                                  "killfocus", "keydown", "keyup", "pendown",
                                                  "penup", "penmove", "penleave", "penenter"}));
    // Feedback was off during the first pass, which is why no "feedback" showed up there. Once on,
    // it comes before key-down and pen-down but not before key-up.
    w->set_feedback(true);
    w->slots.clear();
    w->Dispatch(Msg(MSG_KEYDOWN, w->windowId()));
    w->Dispatch(Msg(MSG_PENDOWN, w->windowId()));
    w->Dispatch(Msg(MSG_KEYUP, w->windowId()));
    EXPECT_EQ(w->slots, (std::vector<std::string>{"feedback", "keydown", "feedback", "pendown",
                                                  "keyup"}));
}

// The user pointer of the hooks below. The widget member lets a hook change the hook list of the
// very widget that is calling it. The context sits on the test's stack, so its hooks must not be
// run after the body returns.
struct HookCtx {
    Widget* widget = nullptr;
    std::vector<std::string> calls;
};

int32_t HookA(void* user, const WndMsg&, intptr_t extra) {
    static_cast<HookCtx*>(user)->calls.push_back("A" + std::to_string(extra));
    return 1;
}
int32_t HookB(void* user, const WndMsg&, intptr_t extra) {
    static_cast<HookCtx*>(user)->calls.push_back("B" + std::to_string(extra));
    return 2;
}
// Takes B out while the pass that would reach it is still running, and notes the answer: "R1" if B
// was found, "R0" if it was gone already.
int32_t HookRemovesB(void* user, const WndMsg& m, intptr_t) {
    auto* ctx = static_cast<HookCtx*>(user);
    const int first = ctx->widget->RemoveMessageHook(m.type, ctx, &HookB, 0);
    ctx->calls.push_back("R" + std::to_string(first));
    EXPECT_EQ(ctx->widget->RemoveMessageHook(m.type, ctx, &HookB, 0), 0);  // already pending
    return 3;
}
// Finds itself for removal by the same values it was registered with, so it has to be added with
// this context and an extra of 0.
int32_t HookAddsA(void* user, const WndMsg& m, intptr_t) {
    auto* ctx = static_cast<HookCtx*>(user);
    ctx->calls.push_back("+");
    ctx->widget->AddMessageHook(m.type, ctx, &HookA, 9);
    ctx->widget->RemoveMessageHook(m.type, ctx, &HookAddsA, 0);  // once only
    return 4;
}

TEST_F(WidgetTest, HooksRunInOrderAfterTheSlotAndGiveTheResult) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    HookCtx ctx{w};
    w->AddMessageHook(300, &ctx, &HookA, 1);
    w->AddMessageHook(MSG_PAINT, &ctx, &HookB, 0);
    w->AddMessageHook(300, &ctx, &HookB, 2);
    w->AddMessageHook(300, &ctx, &HookA, 1);  // the same four values again
    EXPECT_EQ(w->Dispatch(Msg(300, w->windowId())), 1);
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"A1", "B2", "A1"}));
    ctx.calls.clear();
    EXPECT_EQ(w->Dispatch(Msg(MSG_PAINT, w->windowId())), 2);  // hook after the slot's 100
    EXPECT_EQ(w->Dispatch(Msg(MSG_HIDE, w->windowId())), 100);
    EXPECT_EQ(w->RemoveMessageHook(300, &ctx, &HookA, 2), 0);  // extra differs
    // One call removes one of the two equal entries, and it is the earlier one: the rest runs as
    // B2, A1. Had the later one gone, the order would be A1, B2.
    EXPECT_EQ(w->RemoveMessageHook(300, &ctx, &HookA, 1), 1);
    ctx.calls.clear();
    w->Dispatch(Msg(300, w->windowId()));
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"B2", "A1"}));
}

TEST_F(WidgetTest, HookChangesDuringDispatchAreSafe) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    HookCtx ctx{w};
    w->AddMessageHook(300, &ctx, &HookRemovesB, 0);
    w->AddMessageHook(300, &ctx, &HookB, 0);
    w->AddMessageHook(300, &ctx, &HookAddsA, 0);
    // Enough hooks that appending one reallocates the hook storage.
    for (int i = 0; i < 20; ++i) w->AddMessageHook(301, &ctx, &HookA, i);
    // The hooks that run return 3, 4 and 1 in turn, so the 1 comes from the A added during the
    // pass: the last hook to run gives the result.
    EXPECT_EQ(w->Dispatch(Msg(300, w->windowId())), 1);
    // B was removed before its turn; the added A ran in the same pass.
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"R1", "+", "A9"}));
    ctx.calls.clear();
    w->Dispatch(Msg(300, w->windowId()));
    // B is gone and HookAddsA has removed itself, which leaves HookRemovesB, now finding nothing,
    // and the A with extra 9.
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"R0", "A9"}));
    EXPECT_EQ(w->RemoveMessageHook(300, &ctx, &HookAddsA, 0), 0);  // freed after its pass
}

struct EventCtx {
    std::vector<std::string> calls;
};

// Packs one call into a string: "clicked:1:p" means extra 1 with a payload, and "-" in the last
// place stands for a null payload.
void OnEvent(void* user, const char* name, void* payload, intptr_t extra) {
    static_cast<EventCtx*>(user)->calls.push_back(std::string(name) + ":" +
                                                 std::to_string(extra) + ":" +
                                                 (payload != nullptr ? "p" : "-"));
}

TEST_F(WidgetTest, NamedEventsMatchExactlyInRegistrationOrder) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    EventCtx ctx;
    std::string name = "clicked";
    w->AddEventHandler(name.c_str(), &ctx, &OnEvent, 1);
    name = "changed";  // the handler keeps its own copy of the name
    // Differs from the fired name in case alone and must stay silent, so extra 2 is absent from
    // the expected list.
    w->AddEventHandler("Clicked", &ctx, &OnEvent, 2);
    w->AddEventHandler("clicked", &ctx, &OnEvent, 3);
    int payload = 0;
    w->FireEvent("clicked", &payload);
    w->FireEvent("item_selected", nullptr);  // nobody listens
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"clicked:1:p", "clicked:3:p"}));
}

int32_t LogDestroyHook(void*, const WndMsg& m, intptr_t) {
    Log("hook:destroy " + std::to_string(m.windowId));
    return 0;
}

TEST_F(WidgetTest, DestroyRunsOnDestroyThenHooksThenDeletes) {
    auto* page = new Probe(nullptr, 0, 0, 800, 480, true, "page");
    // Kept in a local because it is needed after the widget has been deleted.
    const uint16_t id = page->windowId();
    page->AddMessageHook(MSG_DESTROY, nullptr, &LogDestroyHook, 0);
    page->Destroy();
    EXPECT_EQ(registry_.FindByWindow(id), page);  // still there until dispatched
    WndMsg m;
    ASSERT_EQ(mgr_.GetMessage(&m), MSG_DESTROY);  // purged everything else of the window
    // Runs the slot, then the hook, then deletes the widget; page must not be used past this line.
    registry_.Dispatch(m);
    EXPECT_EQ(log_, (std::vector<std::string>{"page:OnDestroy", "hook:destroy " + std::to_string(id),
                                              "page:deleted"}));
    EXPECT_EQ(registry_.FindByWindow(id), nullptr);
}

TEST_F(WidgetTest, FocusAndEnabling) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100, false);
    // A disabled widget is refused the focus and answers 0; the same call succeeds once it is
    // enabled.
    EXPECT_EQ(w->SetFocus(), 0);
    w->SetEnabled(true);
    EXPECT_EQ(w->SetFocus(), 1);
    EXPECT_EQ(mgr_.FocusWindowId(), w->windowId());
    Drain();
    w->SetEnabled(false);  // not shown: nothing to repaint
    EXPECT_TRUE(Queued().empty());
    w->Show();
    // Clears what Show() queued, so the single paint found below can come from SetEnabled() alone.
    Drain();
    w->SetEnabled(true);
    EXPECT_EQ(Types(Drain()), (std::vector<uint32_t>{MSG_PAINT}));
    WndRect r;
    w->GetRect(&r);
    EXPECT_EQ(r.width, 100);
}

TEST_F(WidgetTest, SixteenthTimerIsRefusedAndSlotsAreReused) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    // An interval of -1 holds a slot without firing, so the queue stays quiet while slots are
    // counted. SetTimer() answers the slot index, here 0 to 14 in order.
    for (int i = 0; i < Widget::kMaxTimers; ++i) EXPECT_EQ(w->SetTimer(300 + i, -1), i);
    EXPECT_EQ(w->SetTimer(399, -1), -1);
    w->KillTimer(3);
    w->KillTimer(3);  // an empty slot is only cleared
    // Slot 3 is the one free place, so the new timer gets it and the table is full again.
    EXPECT_EQ(w->SetTimer(399, -1), 3);
    EXPECT_EQ(w->SetTimer(399, -1), -1);
    // Deleting the widget (TearDown) stops and joins all fifteen.
}

TEST_F(WidgetTest, TimerPostsItsTypeToTheWindowUntilKilled) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    Drain();
    const int slot = w->SetTimer(260, 2);
    ASSERT_GE(slot, 0);
    // Three ticks show that the timer repeats rather than firing once.
    ASSERT_GE(WaitForQueued(260, 3), 3);
    w->KillTimer(slot);  // returns only once the thread has ended
    // Drained after the kill, so ticks posted up to the thread's end are in this batch and one
    // found later would be a stray.
    const auto msgs = Drain();
    for (const WndMsg& m : msgs) {
        EXPECT_EQ(m.type, 260u);
        EXPECT_EQ(m.windowId, w->windowId());
        EXPECT_EQ(m.param1, 0u);
        EXPECT_EQ(m.x, 0);
    }
    // A short look for a stray tick. The timer's thread has ended, so the
    // check holds however long the pause; it only gives a faulty timer the
    // time to show itself.
    platform::SleepMs(30);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(WidgetTest, NegativeIntervalNeverFiresAndDeletionStopsTimers) {
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    Drain();
    w->SetTimer(261, -1);
    w->SetTimer(262, 1);
    ASSERT_GE(WaitForQueued(262, 2), 2);
    // Deleting the widget through its destroy message joins its timers.
    w->Destroy();
    WndMsg m;
    // Passes over whatever is handed out ahead of the destroy message, including the -1 answers
    // for skipped messages.
    while (mgr_.GetMessage(&m) != MSG_DESTROY) {
    }
    registry_.Dispatch(m);
    Drain();
    // A short look for a stray tick, as above: the timers' threads have
    // ended.
    platform::SleepMs(30);
    for (const WndMsg& q : Queued()) EXPECT_NE(q.type, 262u);
    for (const WndMsg& q : Queued()) EXPECT_NE(q.type, 261u);
}

// On a virtual clock the widget's timers post only when the time is moved
// on, in the order their times come.
TEST_F(WidgetTest, VirtualClockPostsDueTicksInTimeOrder) {
    VirtualUiClock clock;
    // Makes GetUiClock() answer the virtual clock for the rest of this body. It has to stand
    // before the SetTimer() calls, and being declared after the clock it ends before the clock
    // does.
    ScopedUiClock use(&clock);
    auto* w = new Probe(nullptr, 0, 0, 100, 100);
    Drain();
    const int slow = w->SetTimer(300, 300);
    const int fast = w->SetTimer(200, 200);
    w->SetTimer(299, -1);
    ASSERT_GE(slow, 0);
    ASSERT_GE(fast, 0);
    // The timer with interval -1 counts as well, although it will not fire.
    EXPECT_EQ(clock.TimerCount(), 3);
    clock.Advance(199);
    EXPECT_TRUE(Queued().empty());
    // Moves from 199 to 600. Ticks fall due at 200 (fast), 300 (slow), 400 (fast) and 600 (both);
    // slow was set first and so wins the tie.
    clock.Advance(401);
    // At 600 both are due: the older timer first.
    EXPECT_EQ(Types(Drain()), (std::vector<uint32_t>{200, 300, 200, 300, 200}));
    EXPECT_EQ(clock.NowMs(), 600);
    w->KillTimer(fast);
    EXPECT_EQ(clock.TimerCount(), 2);
    // The slow timer keeps its own rhythm from 600 to 1200 and ticks at 900 and 1200.
    clock.Advance(600);
    EXPECT_EQ(Types(Drain()), (std::vector<uint32_t>{300, 300}));
    // A timer set now counts from now.
    w->SetTimer(201, 50);
    // The time is 1200 when the new timer is set, so its tick is due at 1250 and 1249 is still too
    // early.
    clock.Advance(49);
    EXPECT_TRUE(Queued().empty());
    clock.Advance(1);
    EXPECT_EQ(Types(Drain()), (std::vector<uint32_t>{201}));
    // The widget's end removes every timer it still had.
    w->Destroy();
    WndMsg m;
    while (mgr_.GetMessage(&m) != MSG_DESTROY) {
    }
    // Done here rather than left to TearDown, which runs after the clock, a local of this body,
    // has gone.
    registry_.Dispatch(m);
    EXPECT_EQ(clock.TimerCount(), 0);
}

TEST_F(WidgetTest, UnixSecondsFollowTheVirtualTime) {
    VirtualUiClock clock(1'000'000);
    EXPECT_EQ(clock.UnixSeconds(), 1'000'000);
    // 90'999 ms hold 90 whole seconds; the remaining 999 ms are dropped, not rounded up, which
    // gives 1'000'090.
    clock.Advance(90'999);
    EXPECT_EQ(clock.UnixSeconds(), 1'000'090);
    {
        // The override lasts for this block; after it GetUiClock() answers a different clock
        // again.
        ScopedUiClock use(&clock);
        EXPECT_EQ(&GetUiClock(), &clock);
    }
    EXPECT_NE(&GetUiClock(), &clock);
}

}  // namespace
}  // namespace nav::test
