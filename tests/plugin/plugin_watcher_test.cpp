// The plugin file watcher: single scans against a snapshot, and the task driven
// by a manual clock with an injected period.
#include "plugin/plugin_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.h"
#include "base/atomic_file.h"
#include "plugin/plugin_fixture.h"
#include "plugin/plugin_install.h"
#include "plugin/plugin_storage.h"
#include "support/scratch_dir.h"

namespace korvath {

bool operator==(const PluginChange& a, const PluginChange& b) {
  return a.plugin_id == b.plugin_id && a.file_name == b.file_name;
}
void PrintTo(const PluginChange& c, std::ostream* os) { *os << "{" << c.plugin_id << ", " << c.file_name << "}"; }

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using testing::past_time;
using testing::put_plugin;
using testing::put_file;
using testing::put_file_at;
using testing::ScratchDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PluginScanTest : public ::testing::Test {
 protected:
  fs::path plugin_file(const std::string& plugin, const std::string& file) const {
    return data_ / "plugins" / plugin / file;
  }
  std::vector<PluginChange> scan(const PluginFileOps& ops = real_plugin_file_ops()) {
    return scan_user_plugin_files(snapshot_, data_.path(), ops);
  }

  ScratchDir data_;
  PluginFileSnapshot snapshot_;
};

TEST_F(PluginScanTest, ReportsNewAndChangedTopLevelFilesOnceTheSnapshotHoldsAny) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  put_file_at(plugin_file("a", "storage.json"), "{}", past_time(1));
  EXPECT_THAT(scan(), IsEmpty());  // the first scan only fills the snapshot
  EXPECT_EQ(snapshot_.size(), 1u);

  put_file_at(plugin_file("a", "index.js"), "a2", past_time(0));  // a time moving backwards counts
  put_file_at(plugin_file("a", "panel.html"), "<p>", past_time(1));
  put_file_at(plugin_file("a", "storage.json"), R"({"k":1})", past_time(2));
  put_file_at(plugin_file("a", "sub/deep.js"), "deep", past_time(2));
  put_file_at(data_ / "plugins" / "loose.js", "loose", past_time(2));
  put_file_at(plugin_file("b", "index.js"), "b", past_time(2));
  put_file_at(plugin_file("b", "caf\xE9.js"), "latin-1 name", past_time(2));
  put_file_at(plugin_file("caf\xE9", "index.js"), "not watched", past_time(2));

  std::vector<PluginChange> changes = scan();
  std::set<std::pair<std::string, std::string>> got;
  for (const PluginChange& c : changes) got.insert({c.plugin_id, c.file_name});
  EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{
                     {"a", "index.js"}, {"a", "panel.html"}, {"b", "index.js"}, {"b", ""}}));
  EXPECT_EQ(changes.size(), 4u);

  // Nothing changed; deletions are never reported.
  EXPECT_THAT(scan(), IsEmpty());
  fs::remove(plugin_file("a", "panel.html"));
  fs::remove_all(data_ / "plugins" / "b");
  EXPECT_THAT(scan(), IsEmpty());
  EXPECT_EQ(snapshot_.size(), 1u);
}

TEST_F(PluginScanTest, AMissingFolderKeepsTheSnapshotAndAnUnlistableOneEmptiesIt) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  (void)scan();
  fs::rename(data_ / "plugins", data_ / "away");
  EXPECT_THAT(scan(), IsEmpty());
  EXPECT_EQ(snapshot_.size(), 1u);

  put_file(data_ / "plugins", "a file where the folder belongs");
  EXPECT_THAT(scan(), IsEmpty());
  EXPECT_THAT(snapshot_, IsEmpty());

  // Listable again: the scan starts from an empty snapshot, so it reports nothing.
  fs::remove(data_ / "plugins");
  fs::rename(data_ / "away", data_ / "plugins");
  put_file_at(plugin_file("a", "index.js"), "changed meanwhile", past_time(5));
  EXPECT_THAT(scan(), IsEmpty());
  put_file_at(plugin_file("a", "index.js"), "changed again", past_time(6));
  EXPECT_THAT(scan(), ElementsAre(PluginChange{"a", "index.js"}));
}

class UnreadableTimes : public PluginFileOps {
 public:
  std::set<std::string> names;
  Result<fs::file_time_type> modification_time(const fs::path& path) const override {
    if (names.count(path.filename().string())) return make_error("injected");
    return PluginFileOps::modification_time(path);
  }
};

TEST_F(PluginScanTest, AFileWhoseTimeCannotBeReadCountsAsNewWhenReadableAgain) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  put_file_at(plugin_file("a", "panel.html"), "p", past_time(1));
  (void)scan();
  UnreadableTimes ops;
  ops.names = {"panel.html"};
  EXPECT_THAT(scan(ops), IsEmpty());
  EXPECT_EQ(snapshot_.count(plugin_file("a", "panel.html")), 0u);
  EXPECT_THAT(scan(), ElementsAre(PluginChange{"a", "panel.html"}));
}

// A store write in progress, an unparsable store kept aside: the player's data,
// never the plugin's files.
TEST_F(PluginScanTest, TheStoresOwnFilesAreNeverReported) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  (void)scan();
  const fs::path store = plugin_file("a", "storage.json");
  Result<AtomicFile> writing = AtomicFile::create(store);  // the temporary a write fills
  ASSERT_TRUE(writing.ok()) << writing.error();
  ASSERT_TRUE(writing->write(std::string(1 << 20, ' ')).ok());
  EXPECT_THAT(scan(), IsEmpty());
  ASSERT_TRUE(writing->commit().ok());
  put_file(plugin_file("a", "storage.json.invalid"), "[");
  put_file(plugin_file("a", "storage.json.invalid-7"), "[");
  EXPECT_THAT(scan(), IsEmpty());
  // Names that only look alike are the plugin's own.
  put_file(plugin_file("a", "storage.json.invalid-x"), "x");
  put_file(plugin_file("a", ".storage.json.tmp-1"), "x");
  EXPECT_EQ(scan().size(), 2u);
}

// Reads modification times as the system does, and runs `scan` once at the first
// read: inside an install's swap, after the kept files moved, before the rename.
class ScanDuringSwap : public PluginFileOps {
 public:
  mutable std::function<void()> scan;
  Result<fs::file_time_type> modification_time(const fs::path& path) const override {
    if (scan) std::exchange(scan, {})();
    return PluginFileOps::modification_time(path);
  }
};

// What an install writes is taken as seen, wherever a scan falls during the install;
// an edit afterwards is reported.
TEST_F(PluginScanTest, AnInstallsOwnWritesAreNeverReported) {
  InstalledFileTimes installed;
  auto watch = [&] { return scan_user_plugin_files(snapshot_, data_.path(), real_plugin_file_ops(), &installed); };
  ScratchDir sources;
  put_file_at(plugin_file("other", "index.js"), "o", past_time(1));
  (void)watch();
  for (const std::string version : {"1.0.0", "2.0.0", "3.0.0"}) {
    SCOPED_TRACE(version);
    put_plugin(sources / version, "map", "", version);
    put_file(sources / version / ("only-" + version + ".js"), version);
    ScanDuringSwap ops;
    std::ostringstream said;
    Result<StagedInstall> staged = stage_plugin_install(data_.path(), sources / version, {}, ops, said);
    ASSERT_TRUE(staged.ok()) << staged.error();
    EXPECT_THAT(watch(), IsEmpty());
    std::vector<PluginChange> during;
    ops.scan = [&] { during = watch(); };
    ASSERT_TRUE(staged->swap_in(installed).ok());
    EXPECT_THAT(during, IsEmpty());
    EXPECT_THAT(watch(), IsEmpty());
  }
  put_file_at(plugin_file("map", "index.js"), "edited", past_time(9));
  EXPECT_THAT(watch(), ElementsAre(PluginChange{"map", "index.js"}));
}

TEST(PluginChangedPayload, HasSortedKeys) {
  EXPECT_EQ(plugin_changed_payload({"map", "index.js"}), R"({"file_name":"index.js","plugin_id":"map"})");
}

// Runs the task on a strand of its own runtime with a manual clock; records what
// it emits; stops it by cancellation.
class WatcherTaskTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kPeriod{5};

  ~WatcherTaskTest() override {
    if (!started_) return;
    asio::post(strand_, [this] { stop_.emit(asio::cancellation_type::terminal); });
    done_.wait();
  }

  void start() {
    PluginEventEmitter emit = [this](std::string_view name, std::string payload) {
      std::lock_guard guard(m_);
      events_.push_back(std::string(name) + " " + payload);
    };
    start_time_ = clock_->steady_now();
    done_ = asio::co_spawn(strand_, plugin_watcher_task(std::move(emit), data_.path(), clock_, installed_, kPeriod),
                           asio::bind_cancellation_slot(stop_.slot(), asio::use_future));
    started_ = true;
    // The priming scan and the first tick run at once; then the task sleeps.
    wait_for_sleep_until(start_time_ + kPeriod);
  }

  // Moves the clock on by `periods` and waits until the task sleeps again.
  void tick(int periods = 1) {
    clock_->advance(kPeriod * periods);
    ticks_ += periods;
    wait_for_sleep_until(start_time_ + kPeriod * (ticks_ + 1));
  }

  void wait_for_sleep_until(Clock::SteadyTime due) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (clock_->next_deadline() != due) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the watcher did not go back to sleep";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<std::string> take_events() {
    std::lock_guard guard(m_);
    return std::exchange(events_, {});
  }

  fs::path plugin_file(const std::string& plugin, const std::string& file) const {
    return data_ / "plugins" / plugin / file;
  }

  ScratchDir data_;
  std::shared_ptr<InstalledFileTimes> installed_ = std::make_shared<InstalledFileTimes>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  Runtime runtime_{2};
  asio::strand<asio::any_io_executor> strand_ = asio::make_strand(runtime_.executor());
  asio::cancellation_signal stop_;
  std::future<void> done_;
  bool started_ = false;
  Clock::SteadyTime start_time_;
  int ticks_ = 0;
  std::mutex m_;
  std::vector<std::string> events_;
};

TEST_F(WatcherTaskTest, AnnouncesEachChangedPluginOncePerTickWithItsFirstChangedFile) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  put_file_at(plugin_file("a", "panel.html"), "p", past_time(1));
  put_file_at(plugin_file("b", "index.js"), "b", past_time(1));
  start();
  EXPECT_THAT(take_events(), IsEmpty());  // files present at start cause nothing

  put_file_at(plugin_file("a", "index.js"), "a2", past_time(2));
  put_file_at(plugin_file("a", "panel.html"), "p2", past_time(2));
  put_file_at(plugin_file("a", "new.css"), "c", past_time(2));
  put_file_at(plugin_file("a", "storage.json"), "{}", past_time(2));
  tick();
  // One event for "a", naming whichever changed file the folder listing gives first.
  std::string first_changed;
  for (const auto& entry : fs::directory_iterator(data_ / "plugins" / "a")) {
    const std::string name = entry.path().filename().string();
    if (name != "storage.json") {
      first_changed = name;
      break;
    }
  }
  EXPECT_THAT(take_events(),
              ElementsAre(R"(plugin-changed {"file_name":")" + first_changed + R"(","plugin_id":"a"})"));

  put_file_at(plugin_file("a", "storage.json"), R"({"k":2})", past_time(3));
  tick();
  EXPECT_THAT(take_events(), IsEmpty());

  put_file_at(plugin_file("b", "index.js"), "b2", past_time(3));
  tick(3);  // three ticks due at once run back to back; the change is announced once
  EXPECT_THAT(take_events(), ElementsAre(R"(plugin-changed {"file_name":"index.js","plugin_id":"b"})"));
}

// Scans run back to back while a plugin stores large values: the store's temporary
// file is there for most of each write, and is never announced.
TEST_F(WatcherTaskTest, LargeStorageWritesNeverReloadTheirPlugin) {
  put_file_at(plugin_file("a", "index.js"), "a", past_time(1));
  start();
  std::atomic<bool> writing{true};
  std::atomic<int> scans{0};
  std::thread writer([&] {
    for (int i = 0; i < 30 || scans < 100; ++i) {
      EXPECT_TRUE(write_storage_value(data_.path(), "a", "blob", std::string(2 << 20, static_cast<char>('a' + i % 26))).ok());
    }
    writing = false;
  });
  while (writing) {
    tick();
    ++scans;
  }
  writer.join();
  tick();
  EXPECT_THAT(take_events(), IsEmpty());
}

TEST_F(WatcherTaskTest, TheFirstFileToAppearInAnEmptyPluginsFolderIsNotAnnounced) {
  fs::create_directories(data_ / "plugins");
  start();
  put_file_at(plugin_file("first", "index.js"), "1", past_time(1));
  tick();
  EXPECT_THAT(take_events(), IsEmpty());
  put_file_at(plugin_file("first", "index.js"), "2", past_time(2));
  tick();
  EXPECT_THAT(take_events(), ElementsAre(R"(plugin-changed {"file_name":"index.js","plugin_id":"first"})"));
}

}  // namespace
}  // namespace korvath
