#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(poi_results_test_placeholder, Builds) { SUCCEED(); }
