#include "nav/screens/route/route_menu_page.h"
