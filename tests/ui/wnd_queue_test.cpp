/*
 * Tests the message queue alone, with no windows and no manager: which posted messages merge,
 * overtake or purge others, that taking keeps order and payload, and how the storage grows. The
 * merge rules form a table of posted and expected lists in a compact form. Make turns each entry
 * into a full WndMsg, the queue receives them in order, and its snapshot is compared with the
 * expected list place by place, so the rows check order as well as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/wnd_msg.h"

namespace nav::test {
namespace {

// A compact message: type, window, and x to tell equal-looking ones apart.
struct M {
    uint32_t type;
    uint16_t window;
    int32_t x = 0;
    uint32_t param1 = 0;
};

struct MergeCase {
    const char* name;
    std::vector<M> posted;
    std::vector<M> expected;
};

WndMsg Make(const M& m) {
    WndMsg w;
    w.type = m.type;
    w.windowId = m.window;
    w.x = m.x;
    w.param1 = m.param1;
    return w;
}

TEST(MessageQueueTest, MergeRules) {
    const MergeCase cases[] = {
        {"equal paints collapse at the place of the second",
         {{MSG_PAINT, 2, 10}, {MSG_PAINT, 3, 10}, {MSG_PAINT, 2, 10}},
         {{MSG_PAINT, 3, 10}, {MSG_PAINT, 2, 10}}},
        {"paints of other rectangles stay apart",
         {{MSG_PAINT, 2, 10}, {MSG_PAINT, 2, 20}},
         {{MSG_PAINT, 2, 10}, {MSG_PAINT, 2, 20}}},
        {"paints differing only in param1 stay apart",
         {{MSG_PAINT, 2, 10, 0}, {MSG_PAINT, 2, 10, 1}},
         {{MSG_PAINT, 2, 10, 0}, {MSG_PAINT, 2, 10, 1}}},
        {"a key overtakes the paints",
         {{MSG_PAINT, 2}, {MSG_PAINT, 3}, {MSG_KEYDOWN, 2}},
         {{MSG_KEYDOWN, 2}, {MSG_PAINT, 2}, {MSG_PAINT, 3}}},
        {"down, move, move keeps down and the second move",
         {{MSG_PENDOWN, 2, 1}, {MSG_PENMOVE, 2, 2}, {MSG_PENMOVE, 2, 3}},
         {{MSG_PENDOWN, 2, 1}, {MSG_PENMOVE, 2, 3}}},
        {"a key between moves does not stop the collapse",
         {{MSG_PENMOVE, 2, 1}, {MSG_KEYDOWN, 2}, {MSG_PENMOVE, 2, 2}},
         {{MSG_KEYDOWN, 2}, {MSG_PENMOVE, 2, 2}}},
        {"moves to different windows still collapse",
         {{MSG_PENMOVE, 2, 1}, {MSG_PENMOVE, 3, 2}},
         {{MSG_PENMOVE, 3, 2}}},
        {"a release overrides the pending move",
         {{MSG_PENMOVE, 2, 1}, {MSG_PENUP, 2, 2}},
         {{MSG_PENUP, 2, 2}}},
        {"a press ends the scan",
         {{MSG_PENMOVE, 2, 1}, {MSG_PENDOWN, 2, 2}, {MSG_PENMOVE, 2, 3}},
         {{MSG_PENMOVE, 2, 1}, {MSG_PENDOWN, 2, 2}, {MSG_PENMOVE, 2, 3}}},
        {"a release ends the scan",
         {{MSG_PENMOVE, 2, 1}, {MSG_PENUP, 2, 2}, {MSG_PENMOVE, 2, 3}},
         {{MSG_PENUP, 2, 2}, {MSG_PENMOVE, 2, 3}}},
        {"pen messages overtake paints too",
         {{MSG_PAINT, 2}, {MSG_PENDOWN, 2, 1}, {MSG_PENMOVE, 2, 2}},
         {{MSG_PENDOWN, 2, 1}, {MSG_PENMOVE, 2, 2}, {MSG_PAINT, 2}}},
        {"destroy purges its window and goes before the paints",
         {{MSG_KEYDOWN, 4}, {MSG_PAINT, 4}, {MSG_PAINT, 5}, {250, 4}, {MSG_KEYUP, 5},
          {MSG_DESTROY, 4}},
         {{MSG_KEYUP, 5}, {MSG_DESTROY, 4}, {MSG_PAINT, 5}}},
        {"destroy purges an earlier destroy of the same id",
         {{MSG_DESTROY, 4}, {MSG_DESTROY, 4}},
         {{MSG_DESTROY, 4}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageQueue q;
        // Post answers 1 for each message of the table, also when the message replaces a queued
        // one or purges others.
        for (const M& m : c.posted) EXPECT_EQ(q.Post(Make(m)), 1);
        const std::vector<WndMsg> got = q.Snapshot();
        // An ASSERT, since the loop below indexes the expected list by the snapshot's size and
        // would read past its end if the snapshot were longer.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].type, c.expected[i].type);
            EXPECT_EQ(got[i].windowId, c.expected[i].window);
            EXPECT_EQ(got[i].x, c.expected[i].x);
            EXPECT_EQ(got[i].param1, c.expected[i].param1);
        }
    }
}

TEST(MessageQueueTest, TakeIsFirstInFirstOutAndKeepsPayload) {
    MessageQueue q;
    EXPECT_FALSE(q.HasMessages());
    WndMsg a = Make({300, 2, 1});
    // This queue has no free function registered, so the payload is a plain number that must come
    // out as it went in, sign included.
    a.payload = -203;
    q.Post(a);
    q.Post(Make({301, 2, 2}));
    WndMsg out;
    q.Take(&out);
    EXPECT_EQ(out.type, 300u);
    EXPECT_EQ(out.payload, -203);
    q.Take(&out);
    EXPECT_EQ(out.type, 301u);
    EXPECT_FALSE(q.HasMessages());
}

TEST(MessageQueueTest, GrowsInFourKilobyteStepsAndNeverShrinks) {
    MessageQueue q;
    // Whole messages per 4096 bytes; the division drops the remainder, so messages of 40 bytes
    // would give 102.
    const size_t step = 4096 / sizeof(WndMsg);
    q.Post(Make({300, 1}));
    EXPECT_EQ(q.CapacityMessages(), step);
    // One message is already queued, so this makes step + 1, one more than the first block holds.
    // The posts are alike but must not merge, or the queue would never fill.
    for (size_t i = 1; i < step + 1; ++i) q.Post(Make({300, 1}));
    EXPECT_EQ(q.CapacityMessages(), 2 * step);
    WndMsg out;
    while (q.HasMessages()) q.Take(&out);
    EXPECT_EQ(q.CapacityMessages(), 2 * step);
}

}  // namespace
}  // namespace nav::test
