#include "nav/screens/destination/poi_results_page.h"
