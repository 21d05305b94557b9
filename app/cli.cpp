#include "app/cli.h"

#include <cstdio>

namespace slabfall {
int RunMain(int, char**) {
  std::puts("slabfall: under construction");
  return 0;
}
}  // namespace slabfall
