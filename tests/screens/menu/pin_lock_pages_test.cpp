#include <gtest/gtest.h>

TEST(pin_lock_pages_testPlaceholder, Empty) {}
