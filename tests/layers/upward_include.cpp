// Compiled against the items layer's view of src/ by the layers test: the engine sits above the items,
// so its headers are not there to include.
#include "engine/Scheduler.h"
