/*
 * Calls the window manager directly and compares the messages it queues, and the state it reports,
 * with exact expectations. The usual pattern is to build a small tree of shown windows with the
 * queue drained, make one call, drain again and compare the messages in order. A leftover message
 * would count against the next step, which is why Drain() stands between steps even where its
 * result is dropped. Ids, messages of the tree, focus, geometry, pen and key routing and painting
 * are covered before the last test, which takes messages through GetMessage and counts presents
 * while a second thread supplies the one it waits for.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "nav/test/wait.h"
#include "wm_fixture.h"

namespace nav::test {
namespace {

using WndMgrTest = WmFixture;

TEST_F(WndMgrTest, IdsFollowCreationOrderAndAreNotReissued) {
    EXPECT_EQ(mgr_.CreateWindow(kRootWindowId, 0, 0, 10, 10, true), 2);
    EXPECT_EQ(mgr_.CreateWindow(kRootWindowId, 0, 0, 10, 10, true), 3);
    EXPECT_EQ(mgr_.DestroyWindow(3), 3);
    // Id 3 is free at this point, yet the next window gets 4: the counter moves on instead of
    // filling a fresh gap, so a message still queued for window 3 cannot name a new window.
    EXPECT_EQ(mgr_.CreateWindow(2, 0, 0, 10, 10, true), 4);
    EXPECT_EQ(mgr_.CreateWindow(99, 0, 0, 10, 10, true), 0);  // missing parent
    // The root cannot be destroyed; the call answers 0, as it does for the id already gone on the
    // next line.
    EXPECT_EQ(mgr_.DestroyWindow(kRootWindowId), 0);
    EXPECT_EQ(mgr_.DestroyWindow(3), 0);
}

TEST_F(WndMgrTest, WrappedCounterNeverReissuesALivingId) {
    const uint16_t keep = mgr_.CreateWindow(kRootWindowId, 0, 0, 10, 10, true);
    const uint16_t keep2 = mgr_.CreateWindow(kRootWindowId, 0, 0, 10, 10, true);
    bool wrapped = false;
    uint16_t previous = keep2;
    // 70000 rounds are more than the 65536 values of a 16-bit id, so the counter has to go round
    // while keep and keep2 still hold theirs.
    for (int i = 0; i < 70000; ++i) {
        const uint16_t id = mgr_.CreateWindow(kRootWindowId, 0, 0, 10, 10, true);
        ASSERT_NE(id, 0);
        ASSERT_NE(id, kRootWindowId);
        ASSERT_NE(id, keep);
        ASSERT_NE(id, keep2);
        // An id lower than the one before shows that the counter started over. Without this the
        // test could pass with no wrap at all.
        if (id < previous) wrapped = true;
        previous = id;
        ASSERT_EQ(mgr_.DestroyWindow(id), id);
        // Keeps the queue from collecting the messages of 70000 windows.
        Drain();
    }
    EXPECT_TRUE(wrapped);
    // The kept windows are still the ones their ids name.
    mgr_.ShowWindow(keep);
    EXPECT_EQ(mgr_.IsWindowShown(keep), 1);
    EXPECT_EQ(mgr_.IsWindowShown(keep2), 0);
}

TEST_F(WndMgrTest, CreationFailsWhenEveryIdIsHeld) {
    std::set<uint16_t> seen;
    // Of 65536 possible values, 0 means failure and one is the root's, which leaves 65534 for
    // other windows.
    for (int i = 0; i < 65534; ++i) {
        const uint16_t id = mgr_.CreateWindow(kRootWindowId, 0, 0, 1, 1, true);
        ASSERT_NE(id, 0) << i;
        // insert() reports false in second for a value already in the set, so this catches an id
        // given out twice.
        ASSERT_TRUE(seen.insert(id).second);
        if (i % 1000 == 0) Drain();
    }
    EXPECT_EQ(mgr_.CreateWindow(kRootWindowId, 0, 0, 1, 1, true), 0);
    mgr_.DestroyWindow(500);
    Drain();
    // 500 is now the one free id, so creation has to search past the held ones until it comes to
    // it.
    EXPECT_EQ(mgr_.CreateWindow(kRootWindowId, 0, 0, 1, 1, true), 500);
}

TEST_F(WndMgrTest, CreatePostsParentPositionAndSize) {
    const uint16_t page = Shown(kRootWindowId, 100, 50, 400, 300);
    const uint16_t child = mgr_.CreateWindow(page, 10, 20, 30, 40, true);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, MSG_CREATE);
    EXPECT_EQ(msgs[0].windowId, child);
    EXPECT_EQ(msgs[0].extra, page);
    // The position is given on the screen: the page's 100, 50 plus the child's 10, 20 makes 110,
    // 70. The child's size travels in x and y.
    EXPECT_EQ(msgs[0].param1, 110u);
    EXPECT_EQ(msgs[0].param2, 70u);
    EXPECT_EQ(msgs[0].x, 30);
    EXPECT_EQ(msgs[0].y, 40);
    EXPECT_EQ(mgr_.IsWindowShown(child), 0);
}

TEST_F(WndMgrTest, ChildOfHiddenParentComesOnScreenWithIt) {
    const uint16_t page = mgr_.CreateWindow(kRootWindowId, 0, 0, 800, 480, true);
    const uint16_t child = mgr_.CreateWindow(page, 10, 10, 100, 50, true);
    Drain();
    mgr_.ShowWindow(child);
    // Showing a child of a hidden page posts nothing and it still counts as not shown, but the
    // request is remembered: the page's own show below brings the child up without a second call.
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(mgr_.IsWindowShown(child), 0);

    mgr_.ShowWindow(page);
    // Both shows come before the paints, and each list runs from parent to child. Painting the
    // root first and the child last keeps a parent from drawing over what lies on top of it.
    EXPECT_EQ(TypeIds(Drain()),
              (std::vector<uint32_t>{TI(MSG_SHOW, page), TI(MSG_SHOW, child),
                                     TI(MSG_PAINT, kRootWindowId), TI(MSG_PAINT, page),
                                     TI(MSG_PAINT, child)}));
    EXPECT_EQ(mgr_.IsWindowShown(child), 1);
}

TEST_F(WndMgrTest, HidePostsOnlyForTheWindowAndShowBringsBackRequestedDescendants) {
    const uint16_t page = Shown(kRootWindowId, 0, 0, 800, 480);
    const uint16_t a = Shown(page, 0, 0, 100, 100);
    const uint16_t a1 = Shown(a, 0, 0, 50, 50);
    const uint16_t b = mgr_.CreateWindow(page, 200, 0, 100, 100, true);  // never shown
    Drain();

    mgr_.HideWindow(page);
    // a and a1 leave the screen without a message of their own. The root is repainted because it
    // lies behind the page.
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_HIDE, page),
                                                       TI(MSG_PAINT, kRootWindowId)}));
    EXPECT_EQ(mgr_.IsWindowShown(a1), 0);

    mgr_.ShowWindow(page);
    // a and a1 kept their show request through the hide and come back, while b made none and is
    // absent from the list.
    EXPECT_EQ(TypeIds(Drain()),
              (std::vector<uint32_t>{TI(MSG_SHOW, page), TI(MSG_SHOW, a), TI(MSG_SHOW, a1),
                                     TI(MSG_PAINT, kRootWindowId), TI(MSG_PAINT, page),
                                     TI(MSG_PAINT, a), TI(MSG_PAINT, a1)}));
    EXPECT_EQ(mgr_.IsWindowShown(b), 0);
}

TEST_F(WndMgrTest, DestroyPostsDeepestFirstAndFreesTheSubtree) {
    const uint16_t page = Shown(kRootWindowId, 0, 0, 800, 480);
    const uint16_t a = Shown(page, 0, 0, 100, 100);
    const uint16_t a1 = Shown(a, 0, 0, 50, 50);
    const uint16_t b = Shown(page, 100, 0, 100, 100);

    EXPECT_EQ(mgr_.DestroyWindow(page), page);
    // Each child comes before its parent and siblings keep their creation order: a1, a, b, page.
    // One paint of the root follows for the whole subtree.
    EXPECT_EQ(TypeIds(Drain()),
              (std::vector<uint32_t>{TI(MSG_DESTROY, a1), TI(MSG_DESTROY, a), TI(MSG_DESTROY, b),
                                     TI(MSG_DESTROY, page), TI(MSG_PAINT, kRootWindowId)}));
    for (uint16_t id : {page, a, a1, b}) EXPECT_EQ(mgr_.IsWindowShown(id), 0);
    EXPECT_EQ(mgr_.SetColour(a, 0x1234), 0);  // gone
}

// One row of the focus test: which window holds the focus, which one is destroyed and who should
// have the focus afterwards. The numbers index ids[] in the loop below, so that array's order and
// the rows must change together.
struct FocusCase {
    const char* name;
    int destroy;         // index into windows: 0 page, 1 a, 2 b (disabled), 3 c, 4 c1
    int focus;           // index of the focus window before
    int expectedFocus;   // index, or -1 for the root
    bool expectSetFocus;
};

TEST_F(WndMgrTest, DestroyMovesFocusToLastEnabledSiblingOrParent) {
    // The first row destroys the focused c: b is later than a but disabled, so a takes over. In
    // the fourth the page has no siblings, which leaves the root. In the last a goes, and c is the
    // last enabled sibling.
    const FocusCase cases[] = {
        {"focused leaf, disabled sibling skipped", 3, 3, 1, true},
        {"focused descendant of destroyed c", 3, 4, 1, true},
        {"focus elsewhere stays", 3, 1, 1, false},
        {"page with focused child falls back to root", 0, 4, -1, true},
        {"focused first child, last enabled sibling takes it", 1, 1, 3, true},
    };
    for (const FocusCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        const uint16_t page = Shown(kRootWindowId, 0, 0, 800, 480);
        const uint16_t a = Shown(page, 0, 0, 100, 100);
        const uint16_t b = Shown(page, 100, 0, 100, 100, false);
        const uint16_t c = Shown(page, 200, 0, 100, 100);
        const uint16_t c1 = Shown(c, 0, 0, 50, 50);
        // Must keep the order the rows' index numbers assume: page, a, b, c, c1.
        const uint16_t ids[] = {page, a, b, c, c1};
        mgr_.SetFocus(ids[fc.focus]);
        Drain();

        mgr_.DestroyWindow(ids[fc.destroy]);
        const uint16_t want = fc.expectedFocus < 0 ? kRootWindowId : ids[fc.expectedFocus];
        EXPECT_EQ(mgr_.FocusWindowId(), want);
        int setFocus = 0;
        for (const WndMsg& m : Drain()) {
            // Unlike SetFocus(), losing the focus by destruction posts no focus-lost message; the
            // new holder's MSG_SETFOCUS is the one focus message expected.
            EXPECT_NE(m.type, MSG_KILLFOCUS);
            if (m.type == MSG_SETFOCUS) {
                ++setFocus;
                EXPECT_EQ(m.windowId, want);
            }
        }
        EXPECT_EQ(setFocus, fc.expectSetFocus ? 1 : 0);
        mgr_.DestroyWindow(page);
        // Puts the focus back on the root so that the next row starts from the same state,
        // whatever this one left behind.
        mgr_.SetFocus(kRootWindowId);
        Drain();
    }
}

TEST_F(WndMgrTest, SetFocusPostsLostThenGained) {
    const uint16_t a = Shown(kRootWindowId, 0, 0, 100, 100);
    mgr_.SetFocus(a);
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_KILLFOCUS, kRootWindowId),
                                                       TI(MSG_SETFOCUS, a)}));
    // The window already has the focus, so nothing is posted.
    mgr_.SetFocus(a);
    EXPECT_TRUE(Drain().empty());
    mgr_.SetFocus(77);  // missing: focus stays, after its focus-lost message
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_KILLFOCUS, a)}));
    EXPECT_EQ(mgr_.FocusWindowId(), a);
}

// Places a parent on the screen and a child inside it; wantW and wantH are the size of the part of
// the child that its parent leaves visible.
struct VisibleCase {
    const char* name;
    int32_t parentX, parentY, parentW, parentH;
    int32_t childX, childY, childW, childH;
    int32_t wantW, wantH;
};

TEST_F(WndMgrTest, VisibleRectangleFollowsPositionInsideParent) {
    const VisibleCase cases[] = {
        {"same left edge, own width", 0, 0, 800, 480, 0, 0, 800, 480, 800, 480},
        {"10 right of an 800 page", 0, 0, 800, 480, 10, 0, 800, 480, 790, 480},
        {"narrower child keeps its width", 0, 0, 800, 480, 10, 10, 300, 100, 300, 100},
        {"wider child at parent's edge", 100, 50, 400, 200, 0, 0, 500, 300, 400, 200},
        // A parent away from the screen's corner: the cut is measured from
        // the child's place inside the parent, not from the screen edge.
        {"offset parent, child cut by parent", 100, 50, 400, 200, 50, 20, 400, 200, 350, 180},
    };
    // The visible size is the smaller of the child's own size and what is left of the parent from
    // the child's position on. In the last row that is min(400, 400 - 50) = 350 by min(200, 200 -
    // 20) = 180.
    for (const VisibleCase& vc : cases) {
        SCOPED_TRACE(vc.name);
        const uint16_t p = Shown(kRootWindowId, vc.parentX, vc.parentY, vc.parentW, vc.parentH);
        const uint16_t c = Shown(p, vc.childX, vc.childY, vc.childW, vc.childH);
        // Starts from -1 so that a field left unwritten fails the checks. The rectangle is in the
        // window's own coordinates, hence 0, 0 even for a child placed elsewhere.
        WndRect r{-1, -1, -1, -1};
        mgr_.GetWindowRect(c, &r);
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, vc.wantW);
        EXPECT_EQ(r.height, vc.wantH);
        // The paint carries the same rectangle.
        mgr_.InvalidateWindow(c);
        auto msgs = Drain();
        ASSERT_EQ(msgs.size(), 1u);
        // A paint message carries the visible width in x and the visible height in y.
        EXPECT_EQ(msgs[0].x, vc.wantW);
        EXPECT_EQ(msgs[0].y, vc.wantH);
        mgr_.DestroyWindow(p);
        Drain();
    }
}

TEST_F(WndMgrTest, HitTestReachesTheWholeVisibleChildOfAnOffsetParent) {
    const uint16_t p = Shown(kRootWindowId, 100, 50, 400, 200);
    const uint16_t c = Shown(p, 50, 20, 400, 200);
    // 320 pixels into the child, inside its visible 350.
    mgr_.PostPen(1, 0, 0, 100 + 50 + 320, 50 + 20 + 170);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].windowId, c);
    // The pen is at 470, 240 on the screen and the child's corner at 150, 70, which leaves 320,
    // 170. A cut measured from the screen edge would have missed this spot.
    EXPECT_EQ(msgs[0].x, 320);
    EXPECT_EQ(msgs[0].y, 170);
}

TEST_F(WndMgrTest, HitTestTakesTopmostShownAndSkipsHidden) {
    const uint16_t page = Shown(kRootWindowId, 0, 0, 400, 400);
    const uint16_t low = Shown(page, 10, 10, 100, 100);
    const uint16_t high = Shown(page, 50, 50, 100, 100);
    const uint16_t inner = Shown(high, 10, 10, 20, 20);

    // One pen position on the screen, the window that should get it and the same point in that
    // window's coordinates.
    struct Probe {
        int32_t x, y;
        int32_t want;  // window id, 0 = nothing posted
        int32_t localX, localY;
    };
    // high begins at 50 on the screen, so 55 is 5 into it, although low covers 10 to 110 and is
    // hit as well. inner begins at 50 + 10 = 60, so 65 is 5 into it.
    const Probe probes[] = {
        {20, 20, low, 10, 10},      // only the lower sibling
        {55, 55, high, 5, 5},       // overlap: the later child is on top
        {65, 65, inner, 5, 5},      // deepest window
        {300, 300, page, 300, 300},
        {600, 300, 0, 0, 0},        // over the root only
        {900, 10, 0, 0, 0},         // off the screen
    };
    for (const Probe& pr : probes) {
        SCOPED_TRACE(testing::Message() << pr.x << "," << pr.y);
        mgr_.PostPen(1, 0, 0, pr.x, pr.y);
        // Releases the pen at the same spot, so that no press carries over into the next row and
        // adds leave or enter messages there.
        mgr_.PostPen(0, 0, 0, pr.x, pr.y);
        auto msgs = Drain();
        if (pr.want == 0) {
            EXPECT_TRUE(msgs.empty());
            continue;
        }
        // One message for the press and one for the release.
        ASSERT_EQ(msgs.size(), 2u);
        EXPECT_EQ(msgs[0].windowId, pr.want);
        EXPECT_EQ(msgs[0].x, pr.localX);
        EXPECT_EQ(msgs[0].y, pr.localY);
    }

    mgr_.HideWindow(high);
    Drain();
    mgr_.PostPen(1, 0, 0, 55, 55);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].windowId, low);
    // With high hidden the same point falls through to low, and 55 - 10 = 45.
    EXPECT_EQ(msgs[0].x, 45);
}

TEST_F(WndMgrTest, PressedWindowLearnsLeaveAndEnterButNotTheForeignPenUp) {
    const uint16_t button = Shown(kRootWindowId, 0, 0, 100, 100);
    const uint16_t other = Shown(kRootWindowId, 200, 0, 100, 100);

    // The first argument tells whether the pen is down and the second whether this is a move: 1, 0
    // presses, 1, 1 drags, 0, 0 releases and 0, 1 moves with the pen up. The third comes back in
    // param2.
    mgr_.PostPen(1, 0, 7, 10, 10);
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_PENDOWN, button)}));

    mgr_.PostPen(1, 1, 7, 210, 20);  // off the button
    auto msgs = Drain();
    // The pressed window hears of the leave first; then the window now under the pen gets the
    // move.
    EXPECT_EQ(TypeIds(msgs), (std::vector<uint32_t>{TI(MSG_PENLEAVE, button),
                                                    TI(MSG_PENMOVE, other)}));
    EXPECT_EQ(msgs[0].param1, 1u);
    EXPECT_EQ(msgs[0].param2, 7u);
    // 210 on the screen less the 200 where other begins, though the message is addressed to the
    // button.
    EXPECT_EQ(msgs[0].x, 10);  // in the coordinates of the window under the pen
    EXPECT_EQ(msgs[1].param1, 1u);

    mgr_.PostPen(1, 1, 7, 20, 20);  // back on it
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_PENENTER, button),
                                                       TI(MSG_PENMOVE, button)}));
    mgr_.PostPen(1, 1, 7, 220, 20);
    Drain();
    mgr_.PostPen(0, 0, 7, 220, 20);  // released elsewhere
    // The release goes to the window under the pen alone, so for the button the earlier leave was
    // the last message of this press.
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_PENUP, other)}));

    // Idle again: moves over the button post neither enter nor leave.
    mgr_.PostPen(0, 1, 0, 20, 20);
    EXPECT_EQ(TypeIds(Drain()), (std::vector<uint32_t>{TI(MSG_PENMOVE, button)}));
}

TEST_F(WndMgrTest, KeysGoToTheFocusWindowAndQuitKeyBecomesQuit) {
    const uint16_t a = Shown(kRootWindowId, 0, 0, 100, 100);
    mgr_.SetFocus(a);
    Drain();
    mgr_.PostKey(1, 5, kKeySelect);
    mgr_.PostKey(0, 5, kKeySelect);
    // The quit key gives MSG_QUIT for its press and its release alike, so the two calls yield two
    // quits in place of key messages.
    mgr_.PostKey(1, 0, kKeyQuit);
    mgr_.PostKey(0, 0, kKeyQuit);
    auto msgs = Drain();
    EXPECT_EQ(TypeIds(msgs), (std::vector<uint32_t>{TI(MSG_KEYDOWN, a), TI(MSG_KEYUP, a),
                                                    TI(MSG_QUIT, a), TI(MSG_QUIT, a)}));
    EXPECT_EQ(msgs[0].param1, 5u);
    EXPECT_EQ(msgs[0].param2, kKeySelect);
    EXPECT_EQ(msgs[2].param2, kKeyQuit);
}

// A quit posted while a page had the focus still ends the loop when the
// page is closed before the quit is taken (a close key handled late).
TEST_F(WndMgrTest, QuitOutlivesTheFocusWindowItWasPostedTo) {
    const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
    mgr_.SetFocus(page);
    Drain();
    mgr_.PostKey(1, 0, kKeyQuit);
    // Destroying a window drops what is queued for it; the quit has to be the exception, though it
    // carries the page's id.
    EXPECT_EQ(mgr_.DestroyWindow(page), page);
    int quits = 0;
    // GetMessage() waits when the queue is empty, so the loop asks HasMessages() before each call,
    // and the guard ends it after 20 rounds in any case.
    for (int guard = 0; guard < 20 && mgr_.Queue().HasMessages(); ++guard) {
        WndMsg m;
        if (mgr_.GetMessage(&m) == static_cast<int>(MSG_QUIT)) ++quits;
    }
    EXPECT_EQ(quits, 1);
}

TEST_F(WndMgrTest, PaintPostingChecksTheWindow) {
    const uint16_t shown = Shown(kRootWindowId, 0, 0, 100, 100);
    const uint16_t hidden = mgr_.CreateWindow(kRootWindowId, 0, 0, 100, 100, true);
    Drain();
    WndMsg paint;
    paint.type = MSG_PAINT;
    paint.windowId = 500;
    // An unknown window makes the call fail with 0. A hidden one, tried next, answers 1 although
    // the paint is dropped and nothing is queued.
    EXPECT_EQ(mgr_.PostMessage(paint), 0);
    paint.windowId = hidden;
    EXPECT_EQ(mgr_.PostMessage(paint), 1);
    EXPECT_TRUE(Queued().empty());
    paint.windowId = shown;
    EXPECT_EQ(WmPostMessage(&paint), 1);
    WndMsg user;
    user.type = 210;
    user.windowId = 500;  // queued whatever its window
    int route = 0;
    user.SetPayload(&route);
    EXPECT_EQ(WmPostMessage(&user), 1);
    auto msgs = Drain();
    // The paint was posted first, yet 210 comes out ahead of it: paints wait behind other
    // messages.
    EXPECT_EQ(Types(msgs), (std::vector<uint32_t>{210u, MSG_PAINT}));
    EXPECT_EQ(msgs[0].PayloadAs<int>(), &route);  // the pointer arrives whole
}

TEST_F(WndMgrTest, ChildSurfaceIsAViewCutAtTheParentEdges) {
    const uint16_t page = Shown(kRootWindowId, 100, 50, 400, 200);
    const uint16_t child = Shown(page, 350, 150, 100, 100);
    WindowNode* node = mgr_.FindForDrawing(child);
    ASSERT_NE(node, nullptr);
    // The child starts 350 into a page 400 wide and 150 into its height of 200, so 50 pixels
    // remain each way of its 100.
    EXPECT_EQ(node->surface.width, 50);
    EXPECT_EQ(node->surface.height, 50);
    node->surface.FillRect(0, 0, 1000, 1000, 0xF800);
    // On the screen the child begins at 100 + 350 = 450, 50 + 150 = 200 and its last visible pixel
    // is 499, 249. The fill asks for 1000 by 1000, so the neighbours at column 500 and row 250
    // show whether it was cut.
    EXPECT_EQ(pixels_[static_cast<size_t>(200) * kW + 450], 0xF800);  // its top-left
    EXPECT_EQ(pixels_[static_cast<size_t>(249) * kW + 499], 0xF800);  // the page's corner
    EXPECT_EQ(pixels_[static_cast<size_t>(249) * kW + 500], 0);
    EXPECT_EQ(pixels_[static_cast<size_t>(250) * kW + 499], 0);
}

TEST_F(WndMgrTest, GetMessageSkipsStaleAndPresentsOncePerRunOfPaints) {
    const uint16_t a = Shown(kRootWindowId, 0, 0, 100, 100);
    const uint16_t b = Shown(kRootWindowId, 100, 0, 100, 100);
    const uint16_t gone = Shown(kRootWindowId, 200, 0, 100, 100);
    mgr_.HideWindow(b);
    mgr_.DestroyWindow(gone);
    Drain();
    presents_ = 0;

    WndMsg m;
    m.type = MSG_PAINT;
    m.windowId = a;
    m.x = 100;
    // Posted straight to the queue: PostMessage() would drop the paint for the hidden b at once,
    // and the skipping in GetMessage() would go untested.
    mgr_.Queue().Post(m);
    m.windowId = b;  // hidden by now: skipped when taken
    mgr_.Queue().Post(m);
    m.type = MSG_DESTROY;
    m.windowId = gone;
    mgr_.Queue().Post(m);
    m.type = 250;  // a tick for the destroyed window
    mgr_.Queue().Post(m);
    mgr_.PostKey(1, 0, kKeySelect);

    WndMsg out;
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_DESTROY);  // no node, still delivered
    // The tick for the destroyed window is taken and skipped; -1 tells the caller that there is
    // nothing to handle this time.
    EXPECT_EQ(mgr_.GetMessage(&out), -1);
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_KEYDOWN);  // overtook the paints
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_PAINT);
    EXPECT_EQ(mgr_.GetMessage(&out), -1);           // b is hidden
    // A run of paints is still open: neither the painted window nor the skipped one has led to a
    // present.
    EXPECT_EQ(presents_.load(), 0);

    // The run of paints ends when the queue runs dry: present before waiting.
    std::thread poster([this] {
        test::WaitUntil([this] { return presents_.load() != 0; });
        mgr_.PostKey(0, 0, kKeySelect);
    });
    // The queue is empty on entry, so GetMessage() has to present first and then wait. The poster
    // holds its key back until it sees that present, which keeps the key from being what ended the
    // run.
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_KEYUP);
    poster.join();
    // The whole run, one paint handed out and one skipped, gives a single present.
    EXPECT_EQ(presents_.load(), 1);

    // A run followed by other work presents before that work is handed out.
    m.type = MSG_PAINT;
    m.windowId = a;
    mgr_.Queue().Post(m);
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_PAINT);
    // Posted before the next GetMessage(), so this time it is other work that ends the run and not
    // an empty queue.
    mgr_.PostKey(1, 0, kKeySelect);
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_KEYDOWN);
    EXPECT_EQ(presents_.load(), 2);
    mgr_.PostKey(0, 0, kKeySelect);
    EXPECT_EQ(mgr_.GetMessage(&out), MSG_KEYUP);
    // No paint was handed out since the last present, so the key-up adds none.
    EXPECT_EQ(presents_.load(), 2);
    // An explicit call presents at once, even with no paint before it.
    mgr_.Present();
    EXPECT_EQ(presents_.load(), 3);
}

}  // namespace
}  // namespace nav::test
