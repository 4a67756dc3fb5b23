// A room below that keeps to itself.
#pragma once

#include <string>
