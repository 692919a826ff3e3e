// Being written.
#include "nav/screens/destination/step_pages.h"
