// The runner's command table: one row per command family entry, tested in order
// against MatchLine. A row matches when MatchLine begins with one of its words
// and its further condition (minimum length, dialect) holds; the first matching
// row whose family is built handles the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "script/state.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Runs the line in session.runner (CurrentLine / MatchLine).
using CommandHandler = void (*)(DoorSession& session);

// Which ScriptDialect a row is limited to; kAnyDialect for both.
inline constexpr std::optional<Dialect> kAnyDialect = std::nullopt;

inline constexpr size_t kMaxRowWords = 6;

struct CommandRow {
  std::array<std::string_view, kMaxRowWords> words;  // unused slots are empty
  int minLength = 0;                                 // MatchLine at least this long (0: no limit)
  std::optional<Dialect> dialect = kAnyDialect;
  int ignoreBelow = 0;               // lines shorter than this are taken and ignored
  CommandHandler handler = nullptr;  // nullptr: family not built; row never matches
};

// The rows in the order they are tested.
std::span<const CommandRow> CommandTable();

// True when the line begins with one of the row's words and the row's further
// condition holds in the dialect (whether or not its family is built).
bool RowMatches(const CommandRow& row, std::string_view matchLine, Dialect dialect);

// The first row that takes MatchLine in the current dialect, or nullptr.
const CommandRow* FindCommand(const DoorSession& session);

// Runs MatchLine through the table; false when no row took it.
bool RunCommand(DoorSession& session);

}  // namespace quarn::script
