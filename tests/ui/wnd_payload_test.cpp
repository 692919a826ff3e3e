// Owned payloads of window messages: every payload the queue accepts is
// freed exactly once, by the receiver when the message is delivered, or by
// the queue when it drops the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "nav/test/wait.h"
#include "wm_fixture.h"

namespace nav::test {
namespace {

constexpr uint32_t kListPage = 280;     // payload: a heap Parcel
constexpr uint32_t kAddressPage = 281;  // payload: a heap Parcel, freed by its own function
constexpr uint32_t kProgress = 211;     // payload: a plain number, nothing to free

struct Parcel {
    int id;
};

// What the free functions were given, as (type, parcel id).
std::mutex gFreedMutex;
std::vector<std::pair<uint32_t, int>> gFreed;

void RecordAndFree(const WndMsg& msg, int tag) {
    Parcel* p = msg.PayloadAs<Parcel>();
    {
        std::lock_guard lk(gFreedMutex);
        gFreed.emplace_back(msg.type, p->id + tag);
    }
    delete p;
}
void FreeListPage(const WndMsg& msg) { RecordAndFree(msg, 0); }
void FreeAddressPage(const WndMsg& msg) { RecordAndFree(msg, 1000); }

std::vector<std::pair<uint32_t, int>> TakeFreed() {
    std::lock_guard lk(gFreedMutex);
    std::vector<std::pair<uint32_t, int>> out;
    out.swap(gFreed);
    std::sort(out.begin(), out.end());
    return out;
}

WndMsg ParcelMsg(uint32_t type, uint16_t window, int id) {
    WndMsg m;
    m.type = type;
    m.windowId = window;
    m.SetPayload(new Parcel{id});
    return m;
}

class WndPayloadTest : public WmFixture {
protected:
    void SetUp() override {
        WmFixture::SetUp();
        TakeFreed();
        mgr_.SetPayloadFree(kListPage, &FreeListPage);
        mgr_.SetPayloadFree(kAddressPage, &FreeAddressPage);
    }
    void TearDown() override {
        Pump();
        WmFixture::TearDown();
    }

    // Takes everything as the loop would; the receiver frees what it is
    // handed. Answers the ids of the parcels delivered.
    std::vector<int> Pump() {
        std::vector<int> delivered;
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            const int r = mgr_.GetMessage(&m);
            if (r == static_cast<int>(kListPage) || r == static_cast<int>(kAddressPage)) {
                delivered.push_back(m.PayloadAs<Parcel>()->id);
                delete m.PayloadAs<Parcel>();
            } else if (r == -1) {
                // A skipped message must not keep a pointer to freed memory.
                if (m.type != kProgress) {
                    EXPECT_EQ(m.payload, 0);
                }
            }
        }
        return delivered;
    }
};

using Freed = std::vector<std::pair<uint32_t, int>>;

struct DropCase {
    const char* name;
    // Posts and destroys; answers the parcels the queue must have freed.
    std::function<Freed()> run;
    std::vector<int> delivered;
};

TEST_F(WndPayloadTest, DroppedMessagesFreeTheirPayloadDeliveredOnesDoNot) {
    const DropCase cases[] = {
        {"a destroy purges its window's messages, not the others'",
         [this] {
             const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
             const uint16_t other = Shown(kRootWindowId, 100, 0, 100, 100);
             mgr_.PostMessage(ParcelMsg(kListPage, page, 1));
             mgr_.PostMessage(ParcelMsg(kAddressPage, page, 2));
             WndMsg progress;
             progress.type = kProgress;
             progress.windowId = page;
             progress.payload = 40;
             mgr_.PostMessage(progress);
             mgr_.PostMessage(ParcelMsg(kListPage, other, 3));
             mgr_.DestroyWindow(page);
             return Freed{{kListPage, 1}, {kAddressPage, 1002}};
         },
         {3}},
        {"destroying a page purges its children's messages",
         [this] {
             const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
             const uint16_t list = Shown(page, 0, 0, 50, 50);
             mgr_.PostMessage(ParcelMsg(kListPage, list, 4));
             mgr_.DestroyWindow(page);
             return Freed{{kListPage, 4}};
         },
         {}},
        {"posted after its window was destroyed: skipped when taken",
         [this] {
             const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
             mgr_.DestroyWindow(page);
             Drain();
             WndMsg late = ParcelMsg(kListPage, page, 5);
             EXPECT_EQ(WmPostMessage(&late), 1);
             return Freed{{kListPage, 5}};
         },
         {}},
        {"posted to an id never issued",
         [this] {
             mgr_.PostMessage(ParcelMsg(kAddressPage, 999, 6));
             WndMsg progress;
             progress.type = kProgress;
             progress.windowId = 999;
             progress.payload = 77;  // a number: freeing it would crash
             mgr_.PostMessage(progress);
             return Freed{{kAddressPage, 1006}};
         },
         {}},
        {"delivered to a living window: the receiver's",
         [this] {
             const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
             mgr_.PostMessage(ParcelMsg(kListPage, page, 7));
             mgr_.PostMessage(ParcelMsg(kAddressPage, kRootWindowId, 8));
             return Freed{};
         },
         {7, 8}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Freed expected = c.run();
        std::vector<int> delivered = Pump();
        std::sort(delivered.begin(), delivered.end());
        EXPECT_EQ(TakeFreed(), expected);
        EXPECT_EQ(delivered, c.delivered);
    }
}

// A worker posts while the user-interface thread takes, then destroys the
// window: each parcel ends exactly once, delivered or freed by the queue.
TEST_F(WndPayloadTest, PostsRacingADestroyAreEachFreedOnce) {
    constexpr int kPosts = 400;
    constexpr int kBeforeTaking = 50;
    constexpr int kBeforeDestroy = 150;
    const uint16_t page = Shown(kRootWindowId, 0, 0, 100, 100);
    std::atomic<int> posted{0};
    Latch firstTaken;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) {
            if (i == kBeforeTaking) firstTaken.Wait();
            WndMsg m = ParcelMsg(kListPage, page, i);
            WmPostMessage(&m);
            posted.fetch_add(1);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return posted.load() >= kBeforeTaking; }));
    std::vector<int> delivered = Pump();
    firstTaken.CountDown();
    // The worker goes on posting while the window goes.
    ASSERT_TRUE(WaitUntil([&] { return posted.load() >= kBeforeDestroy; }));
    mgr_.DestroyWindow(page);
    worker.join();
    std::vector<int> late = Pump();
    delivered.insert(delivered.end(), late.begin(), late.end());

    EXPECT_EQ(delivered.size(), static_cast<size_t>(kBeforeTaking));
    std::vector<int> all = delivered;
    for (const auto& f : TakeFreed()) all.push_back(f.second);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kPosts));
    std::vector<int> each(kPosts);
    for (int i = 0; i < kPosts; ++i) each[static_cast<size_t>(i)] = i;
    EXPECT_EQ(all, each);
}

TEST(MessageQueuePayloadTest, EndingQueueFreesWhatIsStillQueued) {
    TakeFreed();
    {
        MessageQueue q;
        q.SetPayloadFree(kListPage, &FreeListPage);
        q.SetPayloadFree(kAddressPage, &FreeAddressPage);
        q.Post(ParcelMsg(kListPage, 5, 1));
        q.Post(ParcelMsg(kAddressPage, 6, 2));
        WndMsg paint;
        paint.type = MSG_PAINT;
        paint.windowId = 5;
        q.Post(paint);
        WndMsg none;
        none.type = kListPage;  // registered, but carries nothing
        none.windowId = 5;
        q.Post(none);
        WndMsg progress;
        progress.type = kProgress;
        progress.payload = 50;
        q.Post(progress);
        EXPECT_TRUE(TakeFreed().empty());
    }
    EXPECT_EQ(TakeFreed(), (Freed{{kListPage, 1}, {kAddressPage, 1002}}));
}

}  // namespace
}  // namespace nav::test
