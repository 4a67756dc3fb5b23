// A folder of the room above that the room below may still use.
#pragma once
