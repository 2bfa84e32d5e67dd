/*
 * Gathers the program's identity, page table and icon into one context and checks that the start
 * page exists and the icon has the right size. The build can run on a thread of its own: that
 * thread fills a ContextJob on the caller's stack with either the context or a failure text, and
 * the caller reads it after joining.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/product.h"

namespace korvath::shell {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

// An exception leaving a thread's start function would end the process at once, so it is carried
// back as text.
void* build_on_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = build_app_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

AppContext build_app_context() {
  AppContext context;
  context.identity = {kProductName, kAppVersion, kAppIdentifier,
                      "Korvath \u2014 A Modern Threnmoor MUD Client"};
  context.pages = page_table();
  context.icon_rgba = window_icon_rgba();
  bool has_start_page = false;
  for (const PageEntry& entry : context.pages) {
    // Table keys begin with a slash: "index.html" is looked up as "/index.html".
    if (entry.key == "/" + std::string(context.window.start_page)) has_start_page = true;
  }
  if (!has_start_page) throw std::runtime_error("the page file table has no start page");
  if (context.icon_rgba.size() != 32 * 32 * 4) throw std::runtime_error("the window icon is not 32x32 RGBA");
  return context;
}

AppContext build_app_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, build_on_thread, &job) != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "[shell] the application context failed during its creation: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return *job.context;
}

}  // namespace korvath::shell
