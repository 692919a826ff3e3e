#include "nav/screens/route/detour_request.h"
