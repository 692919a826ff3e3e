// The stand-ins simulated tuners use: the pseudo-terminal's program side
// read from the far end, the per-port count of bytes written, stream
// devices by name and the device pacer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "nav/platform/device_pacer.h"
#include "nav/platform/pty.h"
#include "nav/platform/serial_port.h"
#include "nav/platform/stream_device.h"

namespace nav::platform {
namespace {

TEST(PtyReadTest, FarEndReadsWhatTheProgramWritesAndSeesWhatItHasNotRead) {
    auto pty = Pty::Open();
    ASSERT_NE(pty, nullptr);
    // Leads the port name to the pseudo-terminal, so it has to be in place before the port is
    // opened.
    SetSerialPortMapping("COM41:", pty->terminalPath());
    SerialPort port;
    ASSERT_TRUE(port.Open("com41:"));
    ASSERT_TRUE(port.Configure(38400));
    // The count belongs to the port name, not to this port object, so the test compares a
    // difference and does not expect it to start at zero.
    const uint64_t before = SerialBytesWritten("COM41:");
    const uint8_t cmd[] = {0xFF, 0x73, 0xCD, 0x00, 0x73};
    ASSERT_EQ(port.Write(cmd, sizeof cmd), sizeof cmd);
    // Counted under the name however it was spelt.
    EXPECT_EQ(SerialBytesWritten("Com41:") - before, sizeof cmd);

    uint8_t got[16] = {};
    size_t have = 0;
    // One read may return fewer bytes than were sent, so the pieces are gathered until all five
    // are there. A timeout gives 0 and ends the test at the assertion.
    while (have < sizeof cmd) {
        const int n = pty->Read(got + have, sizeof got - have, 5000);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::memcmp(got, cmd, sizeof cmd), 0);
    EXPECT_EQ(pty->Read(got, sizeof got, 0), 0);  // nothing more

    // What the far end writes waits as unread until the program reads it.
    ASSERT_EQ(pty->Write("?abcdefgh?", 10, 1000), 10u);
    char in[16] = {};
    int n = 0;
    // The bytes may take a moment to reach the program's side. This waits up to 50 times 10 ms
    // before the exact check.
    for (int tries = 0; tries < 50 && pty->Unread() < 10; ++tries) pty->Sleep(10);
    EXPECT_EQ(pty->Unread(), 10u);
    n = port.Read(in, sizeof in, 1000);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(pty->Unread(), 0u);
    ClearSerialPortMappings();
}

TEST(PtyReadTest, InterruptEndsAWaitingRead) {
    auto pty = Pty::Open();
    ASSERT_NE(pty, nullptr);
    // The interrupt may come before the read starts to wait or during it. Either way the read is
    // expected to return 0 bytes.
    std::thread t([&] { pty->Interrupt(); });
    uint8_t b = 0;
    EXPECT_EQ(pty->Read(&b, 1, 60000), 0);
    t.join();
}

// Copies the input back for control code 7 when it fits the output, and refuses other calls with a
// count of 0.
class EchoDevice : public StreamDevice {
public:
    bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                   size_t* returned) override {
        *returned = 0;
        if (code != 7 || inLength > outCapacity) return false;
        std::memcpy(out, in, inLength);
        *returned = inLength;
        return true;
    }
    // 0 means nothing to read; -1 means the device was closed.
    int Read(void*, size_t) override { return closed_ ? -1 : 0; }
    void Close() override { closed_ = true; }

private:
    bool closed_ = false;
};

TEST(StreamDeviceTest, NamesOpenWhatIsRegisteredWithoutRegardToCase) {
    EXPECT_EQ(OpenStreamDevice("RDS1:"), nullptr);
    int opens = 0;
    // The factory refers to the local count, so the test removes the registration before it ends.
    RegisterStreamDevice("rds1:", [&opens] {
        ++opens;
        return std::make_unique<EchoDevice>();
    });
    auto dev = OpenStreamDevice("RDS1:");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(opens, 1);
    const uint8_t in[3] = {1, 2, 3};
    uint8_t out[4] = {};
    // Starts at a value the call cannot return, so the 3 below must have been written by it.
    size_t n = 99;
    EXPECT_TRUE(dev->IoControl(7, in, 3, out, sizeof out, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(dev->IoControl(8, in, 3, out, sizeof out, &n));
    EXPECT_EQ(dev->Read(out, 1), 0);
    dev->Close();
    EXPECT_EQ(dev->Read(out, 1), -1);
    // An empty factory takes the name out of the registry again.
    RegisterStreamDevice("RDS1:", {});
    EXPECT_EQ(OpenStreamDevice("rds1:"), nullptr);
}

// Adds up the times it is given without waiting, and returns from BeforeWait whatever the test has
// put in answer.
class CountingPacer : public DevicePacer {
public:
    bool BeforeWait(uint32_t timeoutMs) override {
        waited += timeoutMs;
        return answer;
    }
    void Sleep(uint32_t ms) override { slept += ms; }
    bool answer = false;
    uint64_t waited = 0;
    uint64_t slept = 0;
};

TEST(DevicePacerTest, WaitsAndPausesGoThroughThePacerWhileOneIsSet) {
    EXPECT_TRUE(PaceBeforeWait(100));  // none: wait as written
    CountingPacer pacer;
    SetDevicePacer(&pacer);
    EXPECT_FALSE(PaceBeforeWait(100));
    pacer.answer = true;
    EXPECT_TRUE(PaceBeforeWait(5000));
    PacedSleep(1000);  // returns at once: the pacer's clock moves instead
    // The pacer is held by address, so it is unset while the object still exists.
    SetDevicePacer(nullptr);
    // 100 + 5000: the waits before the pacer was set and after it was removed do not count, but
    // the one it answered with false does.
    EXPECT_EQ(pacer.waited, 5100u);
    EXPECT_EQ(pacer.slept, 1000u);
    EXPECT_TRUE(PaceBeforeWait(1));
}

}  // namespace
}  // namespace nav::platform
