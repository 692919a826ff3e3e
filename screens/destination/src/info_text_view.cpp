#include "nav/screens/destination/info_text_view.h"
