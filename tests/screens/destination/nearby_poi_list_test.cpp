#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(nearby_poi_list_placeholder, Builds) { SUCCEED(); }
