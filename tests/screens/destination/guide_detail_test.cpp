#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(guide_detail_test_placeholder, Builds) { SUCCEED(); }
