/*
 * Opens a written road map and then a road view on its database, reporting a view error as a test
 * failure.
 */
#include "nav/test/graph_card.h"

#include <gtest/gtest.h>

namespace nav::test {

bool GraphCard::Open(const cardbuilder::RoadMapWriter& writer) { return Open(writer.BuildContainer()); }

bool GraphCard::Open(const cardbuilder::ContainerWriter& container) {
    if (!map_.OpenWritten(container, kFileName)) return false;
    const int err = view_.Open(&map_.db());
    if (err != 0) {
        ADD_FAILURE() << "road view open: " << err;
        return false;
    }
    return true;
}

// The view closes first, while the database it was opened on still exists.
GraphCard::~GraphCard() { view_.Close(); }

}  // namespace nav::test
