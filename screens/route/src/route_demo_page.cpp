#include "nav/screens/route/route_demo_page.h"
