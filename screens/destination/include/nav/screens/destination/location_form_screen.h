// The location search form: a named place by region, city, category and name.
#pragma once
