#include "nav/screens/destination/location_form_screen.h"
