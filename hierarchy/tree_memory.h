// The tree memory that the hierarchy model lives in.  REPLACE: include
// "toolkit/xi.h" here instead once the toolkit layer provides xi_tree_alloc,
// xi_tree_resize and xi_tree_release, and delete the stand-in.
#pragma once

#include "hierarchy/tree_memory_standin.h"
