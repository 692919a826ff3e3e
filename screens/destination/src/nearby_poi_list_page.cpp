#include "nav/screens/destination/nearby_poi_list_page.h"
