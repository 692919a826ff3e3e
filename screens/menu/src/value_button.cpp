#include "nav/screens/menu/value_button.h"
