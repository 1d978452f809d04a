// The tree memory that the hierarchy model lives in: the forms kit's.
#pragma once

#include "toolkit/xi.h"
