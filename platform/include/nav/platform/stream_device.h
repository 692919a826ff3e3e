// Stream devices opened by name ("RDS1:", "COM8:", "FMT1:"): a device
// driver of the host that answers device controls and delivers records
// through reads. On Linux the hardware behind them is simulated, so the
// devices are objects registered by name; a name without a registration
// does not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nav::platform {

class StreamDevice {
public:
    virtual ~StreamDevice() = default;
    // One device control: true on success, with *returned the bytes put
    // in out (at most outCapacity).
    virtual bool IoControl(uint32_t code, const void* in, size_t inLength, void* out, size_t outCapacity,
                           size_t* returned) = 0;
    // One read: the bytes read, 0 when nothing came, -1 when the device
    // failed or was closed. May block until data comes or Close.
    virtual int Read(void* buffer, size_t size) = 0;
    // Ends the device: a blocked Read returns and later calls fail. Any
    // thread.
    virtual void Close() = 0;
};

using StreamDeviceOpener = std::function<std::unique_ptr<StreamDevice>()>;

// Registers what opens a device name (compared without case); an empty
// opener removes it. Thread-safe.
void RegisterStreamDevice(const std::string& name, StreamDeviceOpener opener);
// A new handle on the named device; null when no device has the name or it
// refuses to open.
std::unique_ptr<StreamDevice> OpenStreamDevice(const std::string& name);

}  // namespace nav::platform
