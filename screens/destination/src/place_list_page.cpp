#include "nav/screens/destination/place_list_page.h"
