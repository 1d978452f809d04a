// Bodies of the calls into layers that are not part of this library yet
// (see seams.h).  Each says what it does until its layer arrives.
#include "engine/seams.h"

#include "engine/filectl.h"
