#include "nav/core/shared_state.h"

namespace nav {

SharedState* pgSharedState = nullptr;

}  // namespace nav
