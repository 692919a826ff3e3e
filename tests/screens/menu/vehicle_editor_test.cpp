#include <gtest/gtest.h>

TEST(vehicle_editor_testPlaceholder, Empty) {}
