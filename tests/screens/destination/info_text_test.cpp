#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(info_text_test_placeholder, Builds) { SUCCEED(); }
