// The engine's index nodes as the sorted-key loader (rebuild/loader.cpp)
// still works on them: it builds an index bottom-up, node by node, through
// the node cache or in buffers of its own.  Only the loader (and the
// rebuild's tests) include this header; the build gives the
// engine's folder to them alone.  Everything else of the rebuild uses
// engine/rebuild_access.h only.
#pragma once

#include "engine/engine.h"
#include "engine/rebuild_access.h"

// The file control blocks, the file level the loader reads, writes and
// extends index files through, and its fill buffer.
#include "engine/errors.h"
#include "engine/filectl.h"
#include "engine/fileio.h"
#include "engine/init.h"
#include "engine/memory.h"
// The node layout, the node cache, key assembly and the key search's
// comparison.
#include "engine/keyassembly.h"
#include "engine/keysearch.h"
#include "engine/node.h"
#include "engine/nodecache.h"
#include "engine/le_codec.h"
