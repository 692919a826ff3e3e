#include "nav/screens/menu/vehicle_profile_text.h"
