// Placeholder: filled in by this change.
#include <gtest/gtest.h>
TEST(NearbyCollectorTestPlaceholder, Builds) {}
