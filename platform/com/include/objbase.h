// The platform layer's COM, in one include.
#pragma once

#include "windows.h"
#include "com/guid.h"
#include "com/unknown.h"
#include "com/oleauto.h"
#include "com/objidl.h"
#include "com/ocidl.h"
#include "com/combase.h"
