#include "nav/screens/route/route_totals_page.h"
