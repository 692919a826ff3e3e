#include "nav/screens/route/detour_pages.h"
