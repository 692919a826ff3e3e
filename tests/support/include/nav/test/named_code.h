// An error code or message type that a failing assertion prints with its
// constant's name, "-204 (kRouteMarkedWaypoint)" rather than "-204":
//
//   using RouteCode = test::NamedCode<RouteErrorName>;
//   EXPECT_EQ(RouteCode{route->status}, RouteCode{kRouteCancelled});
//
// Namer is the library's name function (null for a value it does not know).
#pragma once

#include <ostream>

namespace nav::test {

template <auto Namer>
struct NamedCode {
    long long value;

    friend bool operator==(const NamedCode& a, const NamedCode& b) { return a.value == b.value; }
    // Found by GoogleTest's printer.
    friend void PrintTo(const NamedCode& c, std::ostream* os) {
        const char* name = Namer(static_cast<decltype(ArgOf(Namer))>(c.value));
        *os << c.value << " (" << (name ? name : "unknown") << ")";
    }

private:
    template <typename R, typename A>
    static A ArgOf(R (*)(A));
};

}  // namespace nav::test
