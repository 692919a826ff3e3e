// The POI set and guide set pages.
#pragma once
