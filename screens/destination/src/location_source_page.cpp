#include "nav/screens/destination/location_source_page.h"
