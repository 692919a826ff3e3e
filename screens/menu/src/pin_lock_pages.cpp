#include "nav/screens/menu/pin_lock_pages.h"
