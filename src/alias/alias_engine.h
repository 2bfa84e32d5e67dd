// The live alias rules and their expansion: plain aliases keyed by the first
// word with "$1$"-style placeholders, regex aliases with capture groups, and
// the recursive expansion bounded by depth and by the number of commands.
// An engine is not synchronised: the one in the shared state is used and
// replaced only under the state lock. Expansion never changes the engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alias/alias.h"
#include "regex/regex.h"

namespace korvath {

inline constexpr int kMaxAliasDepth = 20;
inline constexpr size_t kMaxAliasCommands = 500;

class AliasEngine {
 public:
  // Replaces the rules. Regex patterns are compiled here, once, and kept per
  // position in the list; one that does not compile leaves its alias inert.
  void set_aliases(std::vector<Alias> aliases);
  const std::vector<Alias>& aliases() const { return aliases_; }

  // The text the first applying alias makes of command, or command unchanged.
  std::string expand_alias_once(std::string_view command) const;

  // Expands command fully, appending the resulting commands to results. Sets
  // *loop (never clears it) when the depth or command limit stopped expansion.
  void expand_aliases(std::string_view command, int depth, bool& loop,
                      std::vector<std::string>& results) const;

 private:
  std::vector<Alias> aliases_;
  std::vector<std::optional<Regex>> patterns_;  // parallel to aliases_
};

// The expansion of a plain alias with its placeholders replaced; rest is what
// followed the keyword after its first space, nullopt when nothing did.
std::string substitute_alias_args(std::string_view keyword, std::optional<std::string_view> rest,
                                  std::string_view expansion);

// What the alias would make of input: input split into commands, each expanded
// one level and split again. No recursion and no limits.
std::vector<std::string> preview_alias(const Alias& alias, std::string_view input);

// The local notice for a typed piece whose expansion hit a limit.
std::string alias_loop_notice(std::string_view piece);

}  // namespace korvath
