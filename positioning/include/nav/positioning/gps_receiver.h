// The GPS receiver on its serial port: a reader thread that sends the
// receiver its commands, cuts the byte stream into sentences or frames,
// stores each fix and keeps the status blocks; consumers take fixes by
// sequence number.
//
// Threads: the reader thread writes; any thread may read. At most five
// threads may wait in ReadFix/WaitFix at the same time (the fix
// condition's limit). Consumers must have stopped waiting before the
// receiver is deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "nav/core/service_loop.h"
#include "nav/platform/serial_port.h"
#include "nav/platform/sync.h"
#include "nav/positioning/gps_fix.h"

namespace nav {

struct SharedState;

// Read-loop selector (gGpsSource).
enum GpsSource : int { kGpsSourceSirf = 0, kGpsSourceNmea = 1, kGpsSourceUbx = 2 };
// Receiver command family (gGpsChipKind).
enum GpsChipKind : int { kChipSirf = 0, kChipUblox = 1, kChipPgnvs = 2, kChipSt = 3 };
// How a cold start is made (the platform profile's GPS set-up byte).
enum GpsColdStartMethod : int { kColdStartCommand = 0, kColdStartHostDriver = 1, kColdStartHostLibrary = 2 };

// SBAS in the SiRF binary set-up, and the $PSRF208 sequence in NMEA mode;
// off on every platform.
extern int gGpsSbasOn;
extern int gGpsSirfNmeaSetup;

// Day (1) or night (0), from the sun at the fix position; written by the
// reader thread only.
extern std::atomic<int32_t> gSunState;

// What the reader needs to know; by default taken from the start-up
// globals (gGpsSource, gGpsPortName, gGpsBaudRate, gGpsChipKind) and the
// platform profile.
struct GpsReceiverConfig {
    int source = kGpsSourceNmea;
    std::string portName = "COM7:";
    uint32_t baudRate = 9600;
    int chipKind = kChipSirf;
    int coldStartMethod = kColdStartCommand;
    bool sbasOn = false;
    bool sirfNmeaSetup = false;
    uint32_t readTimeoutMs = 500;
    // The run-time state whose clock-set flag a GPS time sets; may be null.
    SharedState* sharedState = nullptr;
};

class GpsReceiver {
public:
    // Starts the reader thread at once.
    GpsReceiver(bool sunStateSwitch, const GpsReceiverConfig& config);
    virtual ~GpsReceiver();
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    // Stops the reader, clears fixes, counts and status blocks, starts it
    // again. Not from the reader thread.
    virtual int Restart();
    // Stops the reader and waits for its end. Not from the reader thread.
    virtual void Stop();
    // Blocks until a fix newer than *sequence (lastValid: a newer valid fix)
    // is stored, copies it and its sequence and answers 1. changed, when
    // given, receives 1 when the day/night state changed since the last
    // call that asked. Without a running reader (or when it ends during
    // the wait) copies the last valid fix, sleeps a second and answers 0.
    virtual int ReadFix(int lastValid, GpsFix* fix, uint32_t* sequence, int* changed = nullptr);
    // As ReadFix with the wait limited to timeoutMs in all (wakes for fixes
    // of the other kind do not start it again), the pause without a reader
    // included; 0 without copying on a time-out.
    virtual int WaitFix(int lastValid, GpsFix* fix, uint32_t* sequence, uint32_t timeoutMs);
    // Copies the current (lastValid 0) or the last valid fix; true when one
    // was stored since the start.
    virtual bool GetFix(int lastValid, GpsFix* fix);

    void RequestColdStart();
    // Used by the read loops.
    void StoreFix(const GpsFix& fix, bool sunChanged);

    void GetStatusBlock(SirfInfoBlock* out);
    void GetSatellites(SirfTrackerTable* out);
    void SetDopBlock(const GpsDopBlock& dop);
    void GetDopBlock(GpsDopBlock* out);
    void SetSkyTable(const GpsSkyTable& sky);
    void GetSkyTable(GpsSkyTable* out);
    void SetUbxNavBlock(const UbxNavBlock& nav);
    void GetUbxNavBlock(UbxNavBlock* out);
    void SetNavParams(const UbxConfigBlock& config);
    void GetNavParams(UbxConfigBlock* out);
    void SetUbxVersion(const UbxVersionBlock& version);
    void GetUbxVersion(UbxVersionBlock* out);
    void SetSirfInfo(const SirfInfoBlock& info);
    void SetSirfTracker(const SirfTrackerTable& tracker);

    bool IsReaderRunning();
    uint32_t GetFixCount();
    // Sentences dropped for a wrong or missing checksum since construction.
    uint32_t GetNmeaChecksumErrors();
    const GpsReceiverConfig& config() const { return config_; }

private:
    void ReaderThread();
    void ReadLoop();       // NMEA
    void ReadLoopMode0();  // SiRF binary
    void ReadLoopMode2();  // UBX
    void StartReader();
    void StopAndJoin();
    void ClearState();
    bool TakeColdStartRequest();
    void SendCommand(const uint8_t* bytes, int count);
    void SendPsrf208Sequence();
    void ColdStartNmea();
    void SendSirfBinarySetup();
    bool StopRequested();
    void ReadFailed();
    // One read of the port into room (the buffer's free space), within
    // the read timeout; the buffer hands what it completes to onUnit.
    template <typename Buffer, typename OnUnit>
    void ReadInto(Buffer& buffer, std::span<uint8_t> room, OnUnit& onUnit);
    // With the lock held: the reader reads an open port; the sequence of
    // the current or last valid fix; a copy of that fix and its sequence.
    bool ReaderReading() const;
    uint32_t Sequence(int lastValid) const;
    void CopyFix(int lastValid, GpsFix* fix, uint32_t* sequence) const;

    // Clock and day/night bookkeeping shared by the read loops.
    struct LoopState {
        bool firstValid = false;
        bool clockSet = false;
        double refLongitude = 0;
        double refLatitude = 0;
    };
    bool AfterFix(GpsFix& fix, LoopState& state, bool compareHour);
    void UpdateSunState(const GpsFix& fix, int mode, const LoopState& state);

    GpsReceiverConfig config_;
    // The reader thread, and the lock over everything below that the
    // reader shares; its condition wakes fix waiters. Run state 2 while
    // the reader reads an open port, 99 when asked to stop, else 0.
    ServiceLoop loop_;
    int32_t coldStartRequest_ = 0;
    uint32_t fixCount_ = 0;
    GpsFix currentFix_;
    SirfInfoBlock sirfInfo_;
    SirfTrackerTable sirfTracker_;
    GpsDopBlock dop_;
    GpsSkyTable sky_;
    UbxNavBlock ubxNav_;
    UbxConfigBlock ubxConfig_;
    UbxVersionBlock ubxVersion_;
    uint32_t lastValidSequence_ = 0;
    GpsFix lastValidFix_;
    uint8_t sunStateSwitch_ = 0;
    uint32_t sunEvents_ = 0;
    double sunRefLongitude_ = 0;
    double sunRefLatitude_ = 0;
    uint32_t nmeaChecksumErrors_ = 0;

    // Reader thread only.
    int lastSunMinute_ = -1;
    platform::SerialPort port_;
};

// The receiver's clock setting: the program's UTC clock (never the host's)
// from the fix date and time, under gGpsClockLock; false when the fix time
// is not a valid time. Sets the run-time state's clock-set flag when given.
bool SetClockFromFix(const GpsFix& fix, SharedState* state = nullptr);

// The host GPS driver's cold start (method 1).
int OpenGpsPort();
int ResetGpsPort();
void CloseGpsPort();

}  // namespace nav
