// Filled in by its owner.
#pragma once
#include "win/types.h"
