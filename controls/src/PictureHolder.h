// The photo's picture is the holder the report wizard draws its photos with too.
#pragma once

#include "picture/PictureHolder.h"
