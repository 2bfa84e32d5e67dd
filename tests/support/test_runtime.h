// A runtime shared by the tests of one process, for parts that need an executor
// (the timer manager inside AppState, tasks started by commands).
#pragma once

#include "app/runtime.h"

namespace korvath::test {

inline Runtime& test_runtime() {
  static Runtime runtime(2);
  return runtime;
}

}  // namespace korvath::test
