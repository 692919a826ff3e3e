// The POI categories page and the POI display menu.
#pragma once
