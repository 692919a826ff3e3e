#include "nav/screens/destination/guide_detail_pages.h"
