// The data-access classes: creators for the server's class table.
#pragma once

#include "ado/ado.h"

namespace ado {

HRESULT CreateConnection(REFIID riid, void** ppv);
HRESULT CreateRecordset(REFIID riid, void** ppv);
HRESULT CreateCommand(REFIID riid, void** ppv);

}  // namespace ado
