// The sign of a comparison's result (-1, 0 or 1), for the text and
// collation tests that compare orders rather than distances.
#pragma once

namespace nav::test {

inline int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace nav::test
