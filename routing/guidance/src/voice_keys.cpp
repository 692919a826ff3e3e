#include "nav/guidance/voice_keys.h"
