// Path finding on a 20,000-room map through the real commands: the time of each
// `vorl_find_path` and `vorl_get_area_exits` call from dispatch to answer (median,
// 90th percentile, worst; the area exits also once another program has added an
// index of the exits by room), how long `get_settings` takes while two routes are
// always on their way, and the time to open the map file. Prints a table; asserts nothing.
//   map [PAIRS]   (default 300 route pairs)
//   map --write FILE   only writes the map database to FILE (for bench/page/map_draw.mjs)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/command_call.h"
#include "app/dispatcher.h"
#include "app/map_commands.h"
#include "app/runtime.h"
#include "app/settings_commands.h"
#include "generated_world.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Answer {
  bool ok;
  std::string json;
  double ms;  // from dispatch to answer
};

std::future<Answer> call(Dispatcher& dispatcher, std::string name, const std::string& args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = promise->get_future();
  CommandCall c;
  c.name = std::move(name);
  c.args = *json::parse(args);
  const Clock::time_point start = Clock::now();
  c.respond = [promise, start](bool ok, std::string json) {
    promise->set_value({ok, std::move(json), ms_since(start)});
  };
  if (!dispatcher.dispatch(std::move(c))) promise->set_value({false, "no such command", 0});
  return future;
}

std::string route_args(const std::pair<std::string, std::string>& pair) {
  return "{\"fromRoomId\":" + json::quote(pair.first) + ",\"toRoomId\":" + json::quote(pair.second) + "}";
}

struct Summary {
  double median, p90, worst, mean;
};

Summary summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  const auto at = [&](double q) { return times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))]; };
  return {at(0.5), at(0.9), times.back(), total / static_cast<double>(times.size())};
}

// Adds an index of the exits by room to the file, through a connection of its own.
bool add_exits_index(const fs::path& file) {
  sqlite3* db = nullptr;
  const bool added = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                     sqlite3_exec(db, "CREATE INDEX exits_by_room ON room_exits(room_id)", nullptr,
                                  nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return added;
}

void print_row(const char* what, const Summary& s) {
  std::printf("| %-40s | %9.3f | %9.3f | %9.3f | %9.3f |\n", what, s.median, s.p90, s.worst, s.mean);
}

int run(int pair_count) {
  char folder_template[] = "/tmp/korvath-map-bench-XXXXXX";
  if (!mkdtemp(folder_template)) return 1;
  const fs::path folder = folder_template;
  const fs::path file = folder / "_vorlmap_database.db";
  const GeneratedWorld world = write_generated_world(file);
  const auto pairs = route_pairs(world, pair_count);

  std::vector<double> opens;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    Result<vorl::MapDb> db = vorl::open_map_db(file.string());
    opens.push_back(ms_since(start));
    if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;
  }

  Runtime runtime(4);
  AppState initial(runtime.executor());
  initial.data_dir = folder;
  initial.map_db = std::make_shared<SharedMap>(std::move(*vorl::open_map_db(file.string())));
  CommandRegistry registry;
  add_map_commands(registry);
  add_settings_commands(registry);
  auto state = std::make_shared<SharedState>(std::move(initial));
  Dispatcher dispatcher(std::move(registry), CommandEnv{{}, state, nullptr, &runtime, real_clock()});

  call(dispatcher, "vorl_find_path", route_args(pairs[0])).get();  // warm-up
  std::vector<double> routes;
  size_t found = 0;
  size_t exits = 0;
  for (const auto& pair : pairs) {
    Answer a = call(dispatcher, "vorl_find_path", route_args(pair)).get();
    routes.push_back(a.ms);
    if (a.json != "null") {
      ++found;
      exits += static_cast<size_t>(std::count(a.json.begin(), a.json.end(), ',')) + (a.json == "[]" ? 0 : 1);
    }
  }

  // The exits of each map in turn, as the canvas map asks for them.
  const auto area_exit_times = [&] {
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
      const std::string args = "{\"mapId\":" + std::to_string(1 + i % 20) + "}";
      times.push_back(call(dispatcher, "vorl_get_area_exits", args).get().ms);
    }
    return times;
  };
  const std::vector<double> area_exits = area_exit_times();

  // get_settings alone, then while two routes are always on their way.
  std::vector<double> alone;
  for (int i = 0; i < 50; ++i) alone.push_back(call(dispatcher, "get_settings", "{}").get().ms);
  std::vector<double> beside;
  std::deque<std::future<Answer>> in_flight;
  for (size_t i = 0; beside.size() < 100; ++i) {
    while (in_flight.size() < 2) {
      in_flight.push_back(call(dispatcher, "vorl_find_path", route_args(pairs[i++ % pairs.size()])));
    }
    beside.push_back(call(dispatcher, "get_settings", "{}").get().ms);
    std::erase_if(in_flight, [](std::future<Answer>& route) {
      return route.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  }
  for (std::future<Answer>& route : in_flight) route.wait();
  if (!add_exits_index(file)) return std::fprintf(stderr, "cannot index the exits\n"), 1;
  const std::vector<double> indexed_area_exits = area_exit_times();

  std::printf("%d rooms, %d exits; %zu route pairs, %zu found (%.1f exits on average), "
              "the others longer than 500 exits\n\n",
              kWorldRooms, kWorldExits, pairs.size(), found,
              found ? static_cast<double>(exits) / static_cast<double>(found) : 0.0);
  std::printf("| %-40s | %9s | %9s | %9s | %9s |\n", "ms", "median", "p90", "worst", "mean");
  std::printf("|------------------------------------------|-----------|-----------|-----------|-----------|\n");
  print_row("vorl_find_path, one call at a time", summarise(routes));
  print_row("vorl_get_area_exits, one call at a time", summarise(area_exits));
  print_row("the same, exits indexed by room", summarise(indexed_area_exits));
  print_row("get_settings alone", summarise(alone));
  print_row("get_settings, two routes on their way", summarise(beside));
  print_row("open_map_db", summarise(opens));

  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace korvath::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--write") {
    korvath::bench::write_generated_world(argv[2]);
    return 0;
  }
  return korvath::bench::run(argc > 1 ? std::atoi(argv[1]) : 300);
}
