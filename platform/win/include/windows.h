// The platform layer's Windows calls, in one include.
#pragma once

#include "win/types.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/profile.h"
#include "win/gdi.h"
#include "win/window.h"
#include "win/icon.h"
#include "win/dialog.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/mci.h"
