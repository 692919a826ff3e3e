// The pages' worker threads meet the user-interface thread here: the data-file
// check's worker and the GPS pages' fix workers stop and are joined when their
// page goes. Built apart from the other menu tests so that the thread
// sanitizer run needs only the toolkit, the shell and the receiver.
#include "file_check_fixture.h"
#include "gps_fixture.h"

#include <thread>

namespace nav::test {
namespace {

// The worker stops and is joined when the page goes: nothing of it is left
// after the destroy, and no verdict arrives.
class FileCheckThreadTest : public FileCheckTest {};

TEST_F(FileCheckThreadTest, DestroyMidRunWaitsForTheWorker) {
    const std::string data(2000, 'q');
    const std::set<int> before = [] {
        // A sanitizer's runtime starts a thread of its own with the
        // process's first thread: one started first puts it among these.
        std::thread([] {}).join();
        const auto ids = ThreadIds();
        return std::set<int>(ids.begin(), ids.end());
    }();
    Recorder rec;
    FileCheckPage* page = Open(Folder(std::vector<std::string>(5, data),
                                      std::vector<std::string>(5, fctest::InfText(fctest::Hex(data)))),
                               &rec, static_cast<uint32_t>(kWaitTimeout.count()));
    ASSERT_TRUE(PumpUntil([&] { return page->percent() == 100; }));
    ASSERT_TRUE(page->running());

    const auto start = std::chrono::steady_clock::now();
    page->Destroy();
    Pump();
    // The worker was in its pause after the first file: the stop flag
    // ends it at once rather than after the pause.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitTimeout / 2);
    const auto after = ThreadIds();
    for (int id : after) EXPECT_TRUE(before.count(id) == 1) << "thread " << id << " outlived the page";
    EXPECT_EQ(GetPageCount(), 0);
    for (const auto& s : rec.seen) EXPECT_NE(s.type, kFileCheckResultMessage);
}

// ---- workers -------------------------------------------------------------------------

class GpsStatusThreadTest : public GpsPagesTest {};
class GpsDetailThreadTest : public GpsPagesTest {};

TEST_F(GpsStatusThreadTest, WorkerEndsWithinOneWaitAfterClose) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    GpsStatusPage* page = OpenStatus(&receiver);
    EXPECT_TRUE(page->workerRunning());
    CloseWhileWaiting(&receiver, page, [&](int i) {
        Pump();
        return Utf8(page->line(GpsStatusPage::kDate)->text()).find(std::to_string(2000 + i)) != std::string::npos;
    });
}

TEST_F(GpsDetailThreadTest, WorkerEndsWithinOneWaitAfterClose) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceNmea);
    auto* page = new GpsDetailPage(nullptr, Source(&receiver));
    page->Show();
    Pump();
    EXPECT_TRUE(page->workerRunning());
    CloseWhileWaiting(&receiver, page, [&](int i) {
        Pump();
        const std::vector<GpsDetailLine> lines = page->BuildLines();
        return !lines.empty() && lines[0].text == "Health : 1    # of Sat : " + std::to_string(i);
    });
}

TEST_F(GpsStatusThreadTest, CloseWithTheDetailPageOpen) {
    Screen(800, 480);
    FakeGpsReceiver& receiver = Receiver(kGpsSourceUbx);
    GpsStatusPage* page = OpenStatus(&receiver);
    for (int i = 0; i < 4; ++i) Tap(600, 100);
    ASSERT_NE(page->detailPage(), nullptr);
    // Both pages closed at once, the status page first.
    page->Destroy();
    PopPage();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(receiver.active(), 0);
}

}  // namespace
}  // namespace nav::test
