// A value or an error, for our own helpers (C++20 has no std::expected).
#pragma once

#include <utility>
#include <variant>

#include "nav/core/check.h"

namespace nav {

// Carries either a value or an error out of a call; test ok() first, since reading the side not
// held ends in CheckFailed.
template <typename E>
struct Err {
    E error;
};

template <typename E>
Err<E> MakeErr(E e) {
    return Err<E>{std::move(e)};
}

template <typename T, typename E>
class Result {
public:
    // The side is chosen by index, not by type, so T and E may be the same type; the Err wrapper
    // keeps the two constructors apart.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err<E> err) : v_(std::in_place_index<1>, std::move(err.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        NAV_CHECK(ok());
        return std::get<0>(v_);
    }
    const T& value() const {
        NAV_CHECK(ok());
        return std::get<0>(v_);
    }
    const E& error() const {
        NAV_CHECK(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, E> v_;
};

}  // namespace nav
