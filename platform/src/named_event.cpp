#include "nav/platform/named_event.h"

#include <algorithm>
#include <utility>

#include "nav/platform/host_stand_in.h"

namespace nav::platform {

namespace {

constexpr size_t kMaxEventName = 260;

// The name ends up in a line of the host event log: a line break in it
// would let the name forge further lines.
bool AcceptableName(std::string_view name) {
    if (name.empty() || name.size() > kMaxEventName) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : name_(std::move(other.name_)), open_(std::exchange(other.open_, false)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        Close();
        name_ = std::move(other.name_);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

bool NamedEvent::Set() {
    if (!open_) return false;
    return WriteHostEvent("event " + name_ + " set");
}

void NamedEvent::Close() {
    open_ = false;
    name_.clear();
}

NamedEvent OpenNamedEvent(std::string_view name) {
    NamedEvent event;
    if (!AcceptableName(name)) return event;
    event.name_ = std::string(name);
    event.open_ = true;
    return event;
}

}  // namespace nav::platform
