// A room below that reaches up, both ways an include can be written.
#include "../high/top.h"
#include "high/top.h"
#include "low/fine.h"
