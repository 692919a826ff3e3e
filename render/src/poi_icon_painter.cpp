#include "nav/render/poi_icon_painter.h"
