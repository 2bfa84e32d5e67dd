/*
 * Gets a map's image in three independent steps: the id gives a file name, the name gives an
 * ordered list of paths, and the first path that exists is read and encoded as a data URL. No
 * state is kept between the steps, so the caller passes each result on. An empty name should end
 * the chain, because joined to a folder it names the folder itself.
 */
#include "vorl/map_images.h"

#include <array>
#include <utility>

#include "base/base64.h"
#include "base/read_file.h"
#include "vorl/map_db.h"

namespace korvath::vorl {

namespace fs = std::filesystem;

namespace {

// Shipped images are a few megabytes; anything far larger is not one of them.
constexpr uint64_t kMaxMapImageBytes = 64ull * 1024 * 1024;

// Each image file is named after its map: "map_" and the map number in words, and
// "world.png" for the whole world.
constexpr std::array<std::pair<int64_t, std::string_view>, 65> kMapImages = {{
    {1, "map_one.png"},
    {2, "map_two.png"},
    {3, "map_three.png"},
    {4, "map_four.png"},
    {5, "map_five.png"},
    {6, "map_six.png"},
    {7, "map_seven.png"},
    {8, "map_eight.png"},
    {9, "map_nine.png"},
    {10, "map_ten.png"},
    {11, "map_eleven.png"},
    {12, "map_twelve.png"},
    {13, "map_thirteen.png"},
    {14, "map_fourteen.png"},
    {15, "map_fifteen.png"},
    {16, "map_sixteen.png"},
    {17, "map_seventeen.png"},
    {18, "map_eighteen.png"},
    {19, "map_nineteen.png"},
    {20, "map_twenty.png"},
    {21, "map_twenty_one.png"},
    {22, "map_twenty_two.png"},
    {23, "map_twenty_three.png"},
    {24, "map_twenty_four.png"},
    {25, "map_twenty_five.png"},
    {26, "map_twenty_six.png"},
    {27, "map_twenty_seven.png"},
    {28, "map_twenty_eight.png"},
    {29, "map_twenty_nine.png"},
    {30, "map_thirty.png"},
    {31, "map_thirty_one.png"},
    {32, "map_thirty_two.png"},
    {33, "map_thirty_three.png"},
    {34, "map_thirty_four.png"},
    {35, "map_thirty_five.png"},
    {37, "map_thirty_seven.png"},
    {38, "map_thirty_eight.png"},
    {39, "map_thirty_nine.png"},
    {40, "map_forty.png"},
    {41, "map_forty_one.png"},
    {42, "map_forty_two.png"},
    {43, "map_forty_three.png"},
    {44, "map_forty_four.png"},
    {45, "map_forty_five.png"},
    {46, "map_forty_six.png"},
    {47, "map_forty_seven.png"},
    {48, "map_forty_eight.png"},
    {49, "map_forty_nine.png"},
    {50, "map_fifty.png"},
    {51, "map_fifty_one.png"},
    {52, "map_fifty_two.png"},
    {53, "map_fifty_three.png"},
    {54, "map_fifty_four.png"},
    {55, "map_fifty_five.png"},
    {56, "map_fifty_six.png"},
    {57, "map_fifty_seven.png"},
    {58, "map_fifty_eight.png"},
    {59, "map_fifty_nine.png"},
    {60, "map_sixty.png"},
    {61, "map_sixty_one.png"},
    {62, "map_sixty_two.png"},
    {63, "map_sixty_three.png"},
    {64, "map_sixty_four.png"},
    {65, "map_sixty_five.png"},
    {99, "world.png"},
}};

// The whole file, within the size cap; a folder, device or pipe is a read error,
// never a wait.
Result<std::string> read_image_file(const fs::path& path) {
  // The stage reached picks the wording: a failure at Open says "open", any other says "read".
  ReadStage failed_at = ReadStage::Read;
  Result<std::string> bytes = read_file_bytes(path, kMaxMapImageBytes, &failed_at);
  if (bytes.ok()) return bytes;
  const std::string_view what = failed_at == ReadStage::Open ? "open" : "read";
  return make_error("Failed to " + std::string(what) + " map image: " + bytes.error());
}

}  // namespace

// The ids have gaps (36, and 66 to 98), so the table is searched rather than indexed. The view
// points at a string literal and stays valid for the whole run.
std::string_view map_image_name(int64_t map_id) {
  for (const auto& [id, name] : kMapImages) {
    if (id == map_id) return name;
  }
  return {};
}

// Trailing slashes are cut first because parent_path() of "/a/maps/" is "/a/maps", while that of
// "/a/maps" is "/a". With "/a/maps/x.db" the first candidate is "/a/maps/" plus the name.
std::vector<fs::path> map_image_candidates(const std::optional<std::string>& vorl_db_path,
                                           const std::vector<fs::path>& data_folders,
                                           std::string_view name) {
  std::vector<fs::path> candidates;
  if (vorl_db_path) {
    // A bare file name has an empty folder part; an empty path or a root has none.
    std::string db_path = *vorl_db_path;
    while (db_path.size() > 1 && db_path.back() == '/') db_path.pop_back();
    // False for "" and "/", which add no candidate. A bare "x.db" passes and gives just the name,
    // relative to the working directory.
    if (fs::path(db_path).has_relative_path()) {
      candidates.push_back(fs::path(db_path).parent_path() / name);
    }
  }
  for (const fs::path& folder : data_folders) candidates.push_back(folder / name);
  return candidates;
}

// The first existing candidate decides the result: if reading it fails, the error is returned and
// later places are not tried.
Result<std::optional<std::string>> read_map_image(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    if (!path_exists(candidate)) continue;
    KORVATH_TRY(std::string bytes, read_image_file(candidate));
    // Base64 turns 3 bytes into 4 characters, so an image at the 64 MiB cap becomes about 85 MiB
    // of text.
    return std::optional<std::string>("data:image/png;base64," + encode_base64(bytes));
  }
  // Finding no file is a success holding nullopt, which callers can tell apart from a read error.
  return std::optional<std::string>();
}

}  // namespace korvath::vorl
