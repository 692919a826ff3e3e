// The owning list of road-link references that destination and route
// screens fill when they turn a choice into the waypoints of a request.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/mapdb/tile_grid.h"

namespace nav {

class LinkRefList {
public:
    LinkRefList() = default;
    LinkRefList(const LinkRefList& other) { Assign(other.count_, other.items_.get()); }
    LinkRefList& operator=(const LinkRefList& other) {
        if (this != &other) Assign(other.count_, other.items_.get());
        return *this;
    }

    // Replaces the contents with copies of the first n references. The
    // list is left empty for n <= 0, a null array, or when the copies
    // cannot be allocated.
    void Assign(int32_t n, const LinkRef* references);

    int32_t count() const { return count_; }
    const LinkRef* items() const { return items_.get(); }

private:
    int32_t count_ = 0;
    std::unique_ptr<LinkRef[]> items_;
};

}  // namespace nav
