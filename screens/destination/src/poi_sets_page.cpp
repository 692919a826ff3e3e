#include "nav/screens/destination/poi_sets_page.h"
