// A room above, which may include the rooms below.
#pragma once
