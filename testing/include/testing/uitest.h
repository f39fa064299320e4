// A user-interface script whose failures fail the running test: a blocking point with no
// step or the wrong one, a gesture no user could make, and steps left over at the end.
#pragma once

#include <gtest/gtest.h>

#include "win/uiscript.h"

namespace qeltest {

class StrictScript : public win::ui::Script {
public:
    StrictScript()
    {
        setFailureHandler([](const std::string& message) { ADD_FAILURE() << "user interface: " << message; });
    }
};

}  // namespace qeltest
