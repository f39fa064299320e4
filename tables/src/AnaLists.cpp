#include "ResultTable.h"
