// Events other programs on the device know by name. The host's drivers
// publish such a name (the USB mode switch in its registry key) and wait
// on the event; the program opens it by that name and sets it to tell
// the driver to act.
//
// The stand-in keeps no event between processes: setting one records
//
//   event NAME set
//
// in the host event log (host_stand_in.h), which is where the host side
// and the tests see it.
//
// Threads: any; a NamedEvent object belongs to one thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace nav::platform {

class NamedEvent final {
public:
    NamedEvent() = default;  // not open
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent() { Close(); }

    bool IsOpen() const { return open_; }
    const std::string& name() const { return name_; }
    // Signals the event; false when it is not open or the host did not
    // take the signal.
    bool Set();
    void Close();

private:
    friend NamedEvent OpenNamedEvent(std::string_view name);
    std::string name_;
    bool open_ = false;
};

// Opens (or creates) the auto-reset event of that name, not signalled.
// An empty name, one longer than the device allows (260) or one holding
// control characters is refused: the result is not open.
NamedEvent OpenNamedEvent(std::string_view name);

}  // namespace nav::platform
