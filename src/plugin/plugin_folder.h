// The plugin folder layout inside the data folder and the rule for plugin ids.
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvath {

inline constexpr std::string_view kManifestFileName = "manifest.json";
// The plugin's stored data, not one of its files: never overwritten by an install
// or the built-in sync, never watched, never zipped. Compared byte for byte.
inline constexpr std::string_view kStorageFileName = "storage.json";

// An unparsable store is kept under this name when a write replaces it; the one
// kept before moves on to "-2", and so on up to the oldest kept.
inline constexpr std::string_view kUnparsableStorageName = "storage.json.invalid";
// How many unparsable stores are kept, newest first: a plugin that keeps
// shipping a bad store can't fill the disk with copies.
inline constexpr int kKeptUnparsableStores = 3;

// Whether `name` is one of the store's own files: "storage.json", the temporary
// file of a write in progress, or an unparsable store kept aside. They hold the
// player's data, never the plugin's: never watched, never zipped.
bool is_storage_file(std::string_view name);

// <data folder>/plugins
std::filesystem::path plugins_dir(const std::filesystem::path& data_dir);

// Whether `text` holds a NUL or another control character (below U+0020, or DEL):
// such a name could name another file than the one shown (a path ends at NUL).
bool has_control_char(std::string_view text);

// An id names exactly one folder directly inside the plugins folder: not empty,
// not ".", without "..", "/", "\" or ":" anywhere, and without control characters.
bool is_valid_plugin_id(std::string_view id);

// Whether the last component of `path` is well-formed UTF-8.
bool has_utf8_name(const std::filesystem::path& path);

// A plugin file's whole text. Bytes that are not well-formed UTF-8 fail with
// "stream did not contain valid UTF-8"; other failures carry the system's text.
Result<std::string> read_utf8_text(const std::filesystem::path& path);

}  // namespace korvath
