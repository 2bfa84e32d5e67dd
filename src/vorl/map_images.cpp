#include "vorl/map_images.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "vorl/map_db.h"

namespace korvath::vorl {

namespace fs = std::filesystem;

namespace {

// Shipped images are a few megabytes; anything far larger is not one of them.
constexpr uint64_t kMaxMapImageBytes = 64ull * 1024 * 1024;

constexpr std::array<std::pair<int64_t, std::string_view>, 65> kMapImages = {{
    {1, "old_harbour.png"},
    {2, "market_quarter.png"},
    {3, "north_gate.png"},
    {4, "temple_hill.png"},
    {5, "river_docks.png"},
    {6, "east_bazaar.png"},
    {7, "guild_row.png"},
    {8, "castle_ward.png"},
    {9, "south_slums.png"},
    {10, "lantern_lane.png"},
    {11, "westmarch.png"},
    {12, "copper_mines.png"},
    {13, "fen_villages.png"},
    {14, "high_moor.png"},
    {15, "salt_marsh.png"},
    {16, "kings_road.png"},
    {17, "amber_coast.png"},
    {18, "grey_forest.png"},
    {19, "stone_bridge.png"},
    {20, "miller_vale.png"},
    {21, "ashen_plains.png"},
    {22, "frost_peaks.png"},
    {23, "sunken_abbey.png"},
    {24, "raven_keep.png"},
    {25, "glass_lake.png"},
    {26, "thorn_wood.png"},
    {27, "dusk_canyon.png"},
    {28, "iron_foundry.png"},
    {29, "silk_district.png"},
    {30, "old_cemetery.png"},
    {31, "wizard_tower.png"},
    {32, "pirate_cove.png"},
    {33, "lighthouse.png"},
    {34, "crystal_caves.png"},
    {35, "ember_isle.png"},
    {37, "cloud_steppe.png"},
    {38, "bramble_heath.png"},
    {39, "shadow_fen.png"},
    {40, "saffron_fields.png"},
    {41, "willow_creek.png"},
    {42, "tidewater.png"},
    {43, "hollow_ridge.png"},
    {44, "marble_court.png"},
    {45, "scholars_quay.png"},
    {46, "tanners_yard.png"},
    {47, "ferry_landing.png"},
    {48, "outer_walls.png"},
    {49, "beacon_point.png"},
    {50, "pilgrims_way.png"},
    {51, "emerald_gorge.png"},
    {52, "windmill_downs.png"},
    {53, "gallows_hill.png"},
    {54, "orchard_manor.png"},
    {55, "clockwork_den.png"},
    {56, "mosswater.png"},
    {57, "sandstone_ruins.png"},
    {58, "jade_gardens.png"},
    {59, "storm_reach.png"},
    {60, "crooked_alley.png"},
    {61, "eagle_crag.png"},
    {62, "widow_moor.png"},
    {63, "brass_canal.png"},
    {64, "summer_palace.png"},
    {65, "underway.png"},
    {99, "world.png"},
}};

std::string os_error_text(int error) { return std::system_category().message(error); }

Error open_failure(const std::string& cause) {
  return make_error("Failed to open map image: " + cause);
}

Error read_failure(const std::string& cause) {
  return make_error("Failed to read map image: " + cause);
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

// The whole file; a folder, device or pipe is a read error, never a wait.
Result<std::string> read_image_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return open_failure(os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return read_failure(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return read_failure(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return read_failure("not a regular file");
  const std::string too_large = "larger than " + std::to_string(kMaxMapImageBytes >> 20) + " MiB";
  if (static_cast<uint64_t>(info.st_size) > kMaxMapImageBytes) return read_failure(too_large);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failure(os_error_text(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxMapImageBytes) return read_failure(too_large);
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string_view map_image_name(int64_t map_id) {
  for (const auto& [id, name] : kMapImages) {
    if (id == map_id) return name;
  }
  return {};
}

std::vector<fs::path> map_image_candidates(const std::optional<std::string>& vorl_db_path,
                                           const std::vector<fs::path>& data_folders,
                                           std::string_view name) {
  std::vector<fs::path> candidates;
  if (vorl_db_path) {
    // A bare file name has an empty folder part; an empty path or a root has none.
    std::string db_path = *vorl_db_path;
    while (db_path.size() > 1 && db_path.back() == '/') db_path.pop_back();
    if (fs::path(db_path).has_relative_path()) {
      candidates.push_back(fs::path(db_path).parent_path() / name);
    }
  }
  for (const fs::path& folder : data_folders) candidates.push_back(folder / name);
  return candidates;
}

Result<std::optional<std::string>> read_map_image(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    if (!path_exists(candidate)) continue;
    KORVATH_TRY(std::string bytes, read_image_file(candidate));
    return std::optional<std::string>("data:image/png;base64," + base64(bytes));
  }
  return std::optional<std::string>();
}

}  // namespace korvath::vorl
