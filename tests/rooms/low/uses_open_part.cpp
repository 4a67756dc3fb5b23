// A room below that uses the one folder of the room above it may use.
#include "high/open/part.h"
