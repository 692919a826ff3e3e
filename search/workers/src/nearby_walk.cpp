#include "nav/search/workers/list_workers.h"
#include "nav/search/workers/address_workers.h"
