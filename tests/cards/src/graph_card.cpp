#include "nav/test/graph_card.h"

#include <gtest/gtest.h>

namespace nav::test {

bool GraphCard::Open(const cardbuilder::RoadMapWriter& writer) { return Open(writer.BuildContainer()); }

bool GraphCard::Open(const cardbuilder::ContainerWriter& container) {
    if (!map_.OpenWritten(container, kFileName)) return false;
    int err = net_.Open(&map_.db(), nullptr);
    if (err != 0) {
        ADD_FAILURE() << "road network open: " << err;
        return false;
    }
    netOpen_ = true;
    err = geo_.Open(&map_.db(), nullptr);
    if (err != 0) {
        ADD_FAILURE() << "road geometry open: " << err;
        return false;
    }
    return true;
}

GraphCard::~GraphCard() {
    if (netOpen_) {
        geo_.Close();
        net_.Close();
    }
}

}  // namespace nav::test
