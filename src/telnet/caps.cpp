/*
 * Joins prefix, message and newline before a single fwrite, so that concurrent reports do not mix
 * within a line.
 */
#include "telnet/caps.h"

#include <cstdio>
#include <string>

namespace korvath::telnet {

void report_limit(std::string_view message) {
  std::string line = "[telnet] ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace korvath::telnet
