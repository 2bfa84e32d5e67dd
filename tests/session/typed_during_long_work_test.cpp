// A command the player types while an install copies 2,000 files or a settings
// import writes 10,000 reaches the game at once: the slow part of both runs
// without the state's lock. Shown by order (the command arrives while the work is
// still going), never by a timing; bench/lock_hold measures the delay.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "app/data_transfer.h"
#include "app/dispatcher.h"
#include "app/plugin_commands.h"
#include "base/zip.h"
#include "automation_harness.h"
#include "input_commands_harness.h"
#include "json/writer.h"
#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath::testing {
namespace {

namespace fs = std::filesystem;

CommandRegistry long_work_registry() {
  CommandRegistry registry;
  add_plugin_commands(registry);
  add_data_transfer_commands(registry);
  return registry;
}

// Whether `folder` holds an entry whose name begins with `prefix`.
bool holds_entry(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

class TypedDuringLongWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.connect_and_log_in(game_);
    data_ = h_.session().with_state([](AppState& s) { return s.data_dir; });
  }

  // Once `writing` holds, types `command`; it must reach the game before `work`
  // answers. Then `work` must succeed.
  void expect_typed_command_overtakes(std::future<Answer> work, const std::function<bool()>& writing,
                                      const std::string& command) {
    ASSERT_TRUE(wait_until(writing, std::chrono::seconds(60))) << "the work never began writing";
    std::future<Answer> typed = input_.send_async(command);
    const bool arrived = wait_until([&] { return game_.record().find(command + "\r\n") != std::string::npos; }, std::chrono::seconds(60));
    EXPECT_TRUE(arrived);
    EXPECT_NE(work.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the command waited for the work to end";
    EXPECT_TRUE(wait_answer(std::move(typed)).ok);
    if (work.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the work did not end";
      return;
    }
    const Answer done = work.get();
    EXPECT_TRUE(done.ok) << done.json;
  }

  GameProcess game_;
  AutomationHarness h_;
  fs::path data_;
  ScratchDir sources_;
  InputCommands input_{h_.session().env()};
  Dispatcher work_{long_work_registry(), h_.session().env()};
};

TEST_F(TypedDuringLongWorkTest, ACommandTypedDuringA2000FileInstallReachesTheGameAtOnce) {
  const fs::path source = sources_ / "big";
  put_file(source / "manifest.json", R"({"id":"big","name":"Big","version":"1"})");
  for (int i = 0; i < 2000; ++i) put_file(source / ("part-" + std::to_string(i) + ".js"), std::string(512, 'x'));
  std::future<Answer> install =
      dispatch_call(work_, "install_plugin", R"({"sourceDir":)" + json::quote(source.string()) + "}");
  expect_typed_command_overtakes(std::move(install), [&] { return holds_entry(data_, ".plugin-install.tmp-"); },
                                 "say during the install");
  EXPECT_TRUE(fs::exists(data_ / "plugins" / "big" / "part-1999.js"));
}

TEST_F(TypedDuringLongWorkTest, ACommandTypedDuringA10000EntryImportReachesTheGameAtOnce) {
  const fs::path zip = sources_ / "settings.zip";
  {
    const int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    Result<ZipWriter> writer = ZipWriter::to_fd(fd);
    ASSERT_TRUE(writer.ok()) << writer.error();
    const std::string profile = R"({"name":"imported"})";
    for (int i = 0; i < 10000; ++i) {
      ASSERT_TRUE(writer->begin_entry("profiles/p" + std::to_string(i) + ".json", profile.size()).ok());
      ASSERT_TRUE(writer->write_data(profile).ok());
    }
    ASSERT_TRUE(writer->finish().ok());
    ::close(fd);
  }
  std::future<Answer> import = dispatch_call(work_, "import_settings", R"({"zipPath":)" + json::quote(zip.string()) + "}");
  expect_typed_command_overtakes(std::move(import), [&] { return holds_entry(data_ / "profiles", ""); },
                                 "say during the import");
  EXPECT_TRUE(fs::exists(data_ / "profiles" / "p9999.json"));
}

}  // namespace
}  // namespace korvath::testing
