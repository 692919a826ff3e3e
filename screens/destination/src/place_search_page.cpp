// Being written.
#include "nav/screens/destination/place_search_page.h"
