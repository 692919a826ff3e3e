#include "nav/screens/route/route_options_page.h"
