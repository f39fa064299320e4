// The image-database program's own setting of the database ("AccessDB"), read where the
// query object starts: 8-bit text of fewer than 1024 bytes; empty when it is missing or longer.
#pragma once

#include <string>

std::u16string ProgramDefaultDatabase();
