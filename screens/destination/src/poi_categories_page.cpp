#include "nav/screens/destination/poi_categories_page.h"
