/*
 * Runs the serial port against a pseudo-terminal instead of hardware. The fixture maps a COM name
 * to the slave side's path, the port opens that path, and the test plays the attached device
 * through the master side. Port names are resolved through a process-wide mapping table, which is
 * why it is cleared after each test.
 */
#include "nav/platform/serial_port.h"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "nav/platform/sync.h"
#include "nav/test/wait.h"

namespace nav::platform {
namespace {

class SerialPortTest : public testing::Test {
protected:
    void SetUp() override {
        char name[128] = {};
        // The fixture keeps its own slave descriptor open, so the terminal does not count as hung
        // up before the port is opened.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
        // Registered in lower case while the tests use upper case, so lookups must ignore case.
        SetSerialPortMapping("com3:", path_);
    }
    void TearDown() override {
        ClearSerialPortMappings();
        // A test that closes a side itself sets the field to -1. Closing the number again could
        // hit an unrelated descriptor that has since reused it.
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

TEST_F(SerialPortTest, NamesMapToHostDevices) {
    EXPECT_EQ(ResolveSerialPortName("COM3:"), path_);
    EXPECT_EQ(ResolveSerialPortName("COM4:"), "");
    // A name that is already a device path passes through without a mapping.
    EXPECT_EQ(ResolveSerialPortName("/dev/ttyUSB9"), "/dev/ttyUSB9");
    SerialPort port;
    EXPECT_FALSE(port.Open("COM4:"));
    ASSERT_TRUE(port.Open("COM3:"));
    // An unsupported rate is refused and the port stays usable, as the next call shows.
    EXPECT_FALSE(port.Configure(12345));
    EXPECT_TRUE(port.Configure(115200));
    // An empty path removes the mapping.
    SetSerialPortMapping("COM3:", "");
    EXPECT_EQ(ResolveSerialPortName("COM3:"), "");
}

TEST_F(SerialPortTest, RawBytesBothWays) {
    SerialPort port;
    ASSERT_TRUE(port.Open("COM3:"));
    ASSERT_TRUE(port.Configure(9600));
    const char out[] = "$PSTMCOLD\r\n";
    // The size without the terminator is 11 bytes: nine characters, CR and LF.
    EXPECT_EQ(port.Write(out, sizeof out - 1), sizeof out - 1);
    char back[32] = {};
    ASSERT_EQ(read(master_, back, sizeof back), static_cast<ssize_t>(sizeof out - 1));
    EXPECT_STREQ(back, out);  // no line-end translation

    // Zero, CR, LF and 0x03 are values a terminal in its normal mode may translate or treat as
    // control characters, so they only arrive intact in raw mode.
    const unsigned char in[] = {0xA0, 0xA2, 0x00, '\r', '\n', 0x03};
    ASSERT_EQ(write(master_, in, sizeof in), static_cast<ssize_t>(sizeof in));
    unsigned char got[16] = {};
    int n = 0;
    // Bytes may arrive in pieces. Twenty reads of at most 100 ms bound the wait to about two
    // seconds.
    for (int i = 0; i < 20 && n < static_cast<int>(sizeof in); ++i) {
        const int r = port.Read(got + n, sizeof got - n, 100);
        ASSERT_GE(r, 0);
        n += r;
    }
    ASSERT_EQ(n, static_cast<int>(sizeof in));
    EXPECT_EQ(0, std::memcmp(got, in, sizeof in));
}

TEST_F(SerialPortTest, StopWakesAWaitingRead) {
    SerialPort port;
    ASSERT_TRUE(port.Open("COM3:"));
    ASSERT_TRUE(port.Configure(9600));
    const uint64_t t0 = MonotonicMs();
    // With no room to read into, the call answers at once despite the long time-out; the limit of
    // 2000 ms below covers this too.
    EXPECT_EQ(port.Read(nullptr, 0, 10000), 0);
    uint8_t buf[8];
    EXPECT_EQ(port.Read(buf, sizeof buf, 50), 0);  // time-out, nothing arrived
    const int readerId = test::ThisThreadId();
    std::thread stopper([&] {
        // Once this thread sleeps it is inside the read below.
        EXPECT_TRUE(test::WaitUntilBlocked(readerId));
        port.RequestStop();
    });
    // A stop looks like a time-out, with 0 as the result and not -1.
    EXPECT_EQ(port.Read(buf, sizeof buf, 10000), 0);
    stopper.join();
    EXPECT_LT(MonotonicMs() - t0, 2000u);
    // Stays stopped until cleared.
    EXPECT_EQ(port.Read(buf, sizeof buf, 10000), 0);
    port.ClearStop();
    ASSERT_EQ(write(master_, "x", 1), 1);
    EXPECT_EQ(port.Read(buf, sizeof buf, 1000), 1);
}

TEST_F(SerialPortTest, HangUpIsAnErrorWithoutSpinning) {
    SerialPort port;
    ASSERT_TRUE(port.Open("COM3:"));
    ASSERT_TRUE(port.Configure(9600));
    // The port still holds its own slave descriptor. Closing the last master is what hangs it up.
    close(slave_);
    slave_ = -1;
    close(master_);
    master_ = -1;
    uint8_t buf[8];
    const uint64_t t0 = MonotonicMs();
    EXPECT_EQ(port.Read(buf, sizeof buf, 200), -1);
    // The error is held back for roughly the requested time, so a caller that retries in a loop
    // does not use up the processor. 150 instead of 200 leaves room for timer inaccuracy.
    EXPECT_GE(MonotonicMs() - t0, 150u);
}

}  // namespace
}  // namespace nav::platform
