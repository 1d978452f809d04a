// The toolkit calls the storage code makes (error boxes, the busy cursor).
#pragma once

#include "toolkit/gui.h"
