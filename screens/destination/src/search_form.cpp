// Being written.
#include "nav/screens/destination/search_form.h"
