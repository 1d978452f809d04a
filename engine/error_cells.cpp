/*
 * Defines the engine's global error cells, which all start at zero.
 */
#include "engine/engine.h"

COUNT uerr_cod = 0;
COUNT isam_err = 0;
COUNT isam_fil = 0;
COUNT sysiocod = 0;
