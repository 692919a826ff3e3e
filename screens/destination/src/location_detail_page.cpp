// Being written.
#include "nav/screens/destination/location_detail_page.h"
