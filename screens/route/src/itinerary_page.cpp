#include "nav/screens/route/itinerary_page.h"
