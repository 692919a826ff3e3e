// The serial tuners' port: opened for reading and writing, 8 data bits, no
// parity, one stop bit at the given rate, its receive buffer purged (what
// it held belongs to no command of ours).
#pragma once

#include <cstdint>
#include <string>

#include "nav/platform/serial_port.h"

namespace nav {

inline bool OpenTunerSerialPort(platform::SerialPort& port, const std::string& portName, uint32_t baudRate) {
    if (!port.Open(portName)) return false;
    if (!port.Configure(baudRate)) {
        port.Close();
        return false;
    }
    port.PurgeInput();
    return true;
}

}  // namespace nav
