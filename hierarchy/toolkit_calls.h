// The toolkit calls the storage code makes.  REPLACE the stand-in with
// "toolkit/gui.h" once the toolkit layer is on main.
#pragma once

#include "hierarchy/toolkit_standin.h"
