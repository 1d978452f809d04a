// The engine's file formats as the data file's scan, the emptying of an
// index file (rebuild/data_rebuild.cpp, index_rebuild.cpp) and the
// sorted-key loader (rebuild/loader.cpp) still work on them: the modules of
// the control blocks, the file level, records, resources, variable-length
// areas and index nodes.  Only those three sources (and the rebuild's tests)
// include this header; the build gives the engine's folder to them alone.
// Everything else of the rebuild uses engine/rebuild_access.h only.
#pragma once

#include "engine/engine.h"
#include "engine/rebuild_access.h"

// The file control blocks, the file-number table and the engine's settings.
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/memory.h"
// The platform file calls, the data-block cache and the errors of the file
// level (the scans read and write through them).
#include "engine/datacache.h"
#include "engine/errors.h"
#include "engine/fileio.h"
// Records: the fixed-length scan, the variable-length headers and the
// resource records of a data file.
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/varlen.h"
// Indexes: the node layout, the node cache, key assembly, key insertion
// and the creation of index files (the index emptying and the loader).
#include "engine/create.h"
#include "engine/keyassembly.h"
#include "engine/keysearch.h"
#include "engine/node.h"
#include "engine/nodecache.h"
// The key map (the index rebuild finds a record's serial number through it).
#include "engine/isam.h"
#include "engine/le_codec.h"
