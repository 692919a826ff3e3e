// The receiver module's library: a GPS receiver with its own FM tuner that
// decodes TMC itself and tells the main window by window messages. The
// seven calls are the library's; on Linux the library is absent unless a
// simulated module is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace nav::platform {

class GpsTmcLibrary {
public:
    // Posts one window message to the window given at InitV4.
    using WindowSink = std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)>;
    static constexpr size_t kEventBufferSize = 164;
    static constexpr size_t kStationNameCapacity = 32;  // 16-bit characters, terminated

    virtual ~GpsTmcLibrary() = default;
    // 0 on success.
    virtual int InitV4(WindowSink window, int port, int baudRate, int bufferSize) = 0;
    virtual void DefineValidLtns(const uint16_t* values, int count) = 0;
    // Non-zero when buffer (kEventBufferSize bytes) holds an event.
    virtual int ReadTmcData(int64_t lParam, uint8_t* buffer, uint64_t wParam) = 0;
    // Non-zero on success; frequency in 0.1 MHz.
    virtual int GetTunerFrequency(int* frequency) = 0;
    virtual int GetRdsHealth() = 0;
    // 1 when a station name is known (name: kStationNameCapacity).
    virtual int GetRdsStation(uint16_t* word, char16_t* name) = 0;
    virtual void Uninit() = 0;
};

// The library the program finds (nullptr: absent). Thread-safe; the
// installer keeps the object alive until it clears it.
void SetGpsTmcLibrary(GpsTmcLibrary* library);
GpsTmcLibrary* GetGpsTmcLibrary();

}  // namespace nav::platform
