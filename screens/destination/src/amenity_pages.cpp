#include "nav/screens/destination/amenity_pages.h"
