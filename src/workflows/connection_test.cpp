#include "workflows/connection_test.h"

namespace vedrikon {

void test_connections(const AppContext&) {}

}  // namespace vedrikon
