// The runner's command table: one row per command word or word group, tested in
// order against MatchLine. A row matches when MatchLine begins with one of its
// words and its further condition (minimum length, dialect) holds; the word
// that begins the line names the handler. The table is plain data, reachable
// without a visit, so that tools can read what the runner will do with a line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "session/scripterrors.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::script {

// Runs the line in session.runner (CurrentLine / MatchLine).
using CommandHandler = void (*)(DoorSession& session);

// Which ScriptDialect a row is limited to; kAnyDialect for both.
inline constexpr int16_t kAnyDialect = 0;

inline constexpr size_t kMaxRowWords = 6;

struct CommandWord {
  std::string_view word;  // empty: an unused slot
  CommandHandler handler = nullptr;
};

struct CommandRow {
  std::array<CommandWord, kMaxRowWords> words;
  int minLength = 0;  // MatchLine at least this long (0: no limit)
  int16_t dialect = kAnyDialect;
  int ignoreBelow = 0;                // lines shorter than this are taken and ignored
  NumberCheck numberCheck = nullptr;  // what the line's own numbers raise; nullptr: nothing
};

// The rows in the order they are tested.
std::span<const CommandRow> CommandTable();

// The row's word that begins the line, or nullptr.
const CommandWord* WordOf(const CommandRow& row, std::string_view matchLine);

// True when the line begins with one of the row's words and the row's further
// condition holds in the dialect.
bool RowMatches(const CommandRow& row, std::string_view matchLine, int16_t dialect);

// The first row that takes the line in the dialect, or nullptr.
const CommandRow* FindCommand(std::string_view matchLine, int16_t dialect);

// Runs MatchLine through the table in ScriptDialect; false when no row took it.
bool RunCommand(DoorSession& session);

}  // namespace quarn::script
