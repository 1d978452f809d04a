// The engine's index nodes as the sorted-key loader (rebuild/loader.cpp)
// still works on them: it builds an index bottom-up, node by node, through
// the node cache or the engine's node writer for bulk loads, and fills each
// node's entries itself.  Only the loader (and the
// rebuild's tests) include this header; the build gives the
// engine's folder to them alone.  Everything else of the rebuild uses
// engine/rebuild_access.h only.
#pragma once

#include "engine/engine.h"
#include "engine/rebuild_access.h"

// The file control blocks and the file level (the index's header, its
// commit).
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
// The node layout, the node cache, key assembly and the key search's
// comparison.
#include "engine/keyassembly.h"
#include "engine/keysearch.h"
#include "engine/node.h"
#include "engine/nodecache.h"
#include "engine/le_codec.h"
