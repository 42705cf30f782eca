#pragma once

#include "model/app_context.h"

namespace vedrikon {

// The button "Тествай": opens every assigned port in assignment order, asks for the
// status and reports whether the port works. UI thread; writes nothing.
void test_connections(const AppContext& ctx);

}  // namespace vedrikon
