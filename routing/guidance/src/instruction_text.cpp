#include "nav/guidance/instruction_text.h"
