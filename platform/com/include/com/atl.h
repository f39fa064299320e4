// The ATL-like helpers in one include: smart pointers and holders, the object base, the
// server module and connection points.
#pragma once

#include "com/bstr.h"
#include "com/connpoint.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/server.h"
#include "com/variant.h"
