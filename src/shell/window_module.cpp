/*
 * Loads the window's shared object, looks up its entry function and lends it the caller's context
 * and arguments for the length of the call.
 */
#include "shell/window_module.h"

#include <dlfcn.h>

#include <iostream>

#include "shell/desktop_services.h"

namespace korvath::shell {

int run_window_module(const AppContext& context, std::vector<std::string> argv) {
  const std::string path = (XdgPaths().resource_dir().value_or(".") / kWindowModuleFile).string();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The lookup is skipped after a failed load, so dlerror below still describes that failure; a
  // null symbol without an error gives "no entry".
  void* entry = module != nullptr ? dlsym(module, kWindowEntry) : nullptr;
  if (entry == nullptr) {
    const char* why = dlerror();
    std::cerr << "[shell] cannot load the window from " << path << ": " << (why != nullptr ? why : "no entry")
              << "; start with --browser to use a web browser instead" << std::endl;
    return 1;
  }
  // The module stays loaded until the process ends.
  return reinterpret_cast<WindowEntry>(entry)(&context, &argv);
}

}  // namespace korvath::shell
