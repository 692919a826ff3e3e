#include "nav/screens/route/route_summary_page.h"
