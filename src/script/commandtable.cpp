#include "script/commandtable.h"

#include <array>

#include "script/flow.h"
#include "script/prompts.h"
#include "script/runner.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Row 48: any line beginning with /END that no earlier row took.
void IgnoreLine(DoorSession&) {}

constexpr int16_t kHost = kHostDialect;
constexpr int16_t kLord = kLordDialect;

// Families whose handler is nullptr are not built yet: their lines go on to the
// later rows and end on the text path.
// clang-format off
constexpr std::array<CommandRow, 48> kCommandTable = {{
    {{"/CLEAR"}, 0, kAnyDialect, 0, ClearCommand},
    {{"/PAUSE"}, 0, kAnyDialect, 0, PauseCommand},
    {{"/ANYQUIT"}, 0, kAnyDialect, 0, AnyQuitCommand},
    {{"/ABORT"}, 0, kAnyDialect, 0, AbortCommand},
    {{"/HALT"}, 0, kAnyDialect, 0, HaltCommand},
    {{"/GOTO:"}, 0, kAnyDialect, 0, GotoCommand},
    {{"/GOSUB:"}, 0, kAnyDialect, 0, GosubCommand},
    {{"/RETURN"}, 0, kAnyDialect, 0, ReturnCommand},
    {{"/LABEL"}, 0, kAnyDialect, 0, LabelCommand},
    {{"/LOOP"}, 0, kAnyDialect, 0, LoopCommand},
    {{"/MONEY:", "/EXPER:"}, 8, kAnyDialect, 0, nullptr},
    {{"/FIGHTS:"}, 9, kAnyDialect, 0, nullptr},
    {{"/REMOVEFIGHT"}, 0, kAnyDialect, 0, nullptr},
    {{"/REMOVEGEM", "/REMOVEHORSE", "/GIVEHORSE"}, 0, kLord, 0, nullptr},
    {{"/CHARM:"}, 8, kLord, 0, nullptr},
    {{"/GIVEGEMS:"}, 11, kLord, 0, nullptr},
    {{"/GIVEITEM:"}, 11, kHost, 0, nullptr},
    {{"/HASHORSE"}, 0, kLord, 0, nullptr},
    {{"/HASITEM:"}, 10, kHost, 0, nullptr},
    {{"/REMOVEITEM:"}, 13, kHost, 0, nullptr},
    {{"/MALE", "/FEMALE", "/ADULT"}, 0, kAnyDialect, 0, nullptr},
    {{"/HEALHITS"}, 0, kAnyDialect, 0, nullptr},
    {{"/KNIGHT", "/THIEF", "/MYSTIC"}, 0, kLord, 0, nullptr},
    {{"/MANIAC", "/DEPRESS", "/PARANOID"}, 0, kHost, 0, nullptr},
    {{"/HASCHARM:"}, 11, kLord, 0, nullptr},
    {{"/HASGEMS:"}, 10, kLord, 0, nullptr},
    {{"/LEVEL:"}, 8, kAnyDialect, 0, nullptr},
    {{"/HASFIGHTS:"}, 12, kAnyDialect, 0, nullptr},
    {{"/RANDOM:", "/CHOICE:"}, 9, kAnyDialect, 0, nullptr},
    {{"/LOAD:"}, 7, kAnyDialect, 0, nullptr},
    {{"/UNLOAD"}, 0, kAnyDialect, 0, nullptr},
    {{"/VAL"}, 0, kAnyDialect, 7, nullptr},
    {{"/IFVAL"}, 0, kAnyDialect, 9, nullptr},
    {{"/RAND:"}, 7, kAnyDialect, 0, nullptr},
    {{"/NEWS:"}, 7, kAnyDialect, 0, nullptr},
    {{"/NEWSLINE", "/NOTIFY"}, 0, kAnyDialect, 0, nullptr},
    {{"/STRING1=", "/STRING2=", "/STRING3=", "/STRING4=", "/STRING5=", "/STRING6="},
     9, kAnyDialect, 0, nullptr},
    {{"/INPUT:"}, 8, kAnyDialect, 0, nullptr},
    {{"/COPY"}, 0, kAnyDialect, 9, nullptr},
    {{"/MID"}, 7, kAnyDialect, 0, nullptr},
    {{"/SAMEAS"}, 10, kAnyDialect, 0, nullptr},
    {{"/UCASE", "/LCASE", "/MCASE", "/OCASE"}, 7, kAnyDialect, 0, nullptr},
    {{"/ALLTRIM"}, 9, kAnyDialect, 0, nullptr},
    {{"/STRIP"}, 7, kAnyDialect, 0, nullptr},
    {{"/WAIT:"}, 7, kAnyDialect, 0, nullptr},
    {{"/INSIDE", "/SAMEND", "/SAMETO"}, 10, kAnyDialect, 0, nullptr},
    {{"/NEEDS:"}, 8, kAnyDialect, 0, nullptr},
    {{"/END"}, 0, kAnyDialect, 0, IgnoreLine},
}};
// clang-format on

bool BeginsWithAWord(const CommandRow& row, std::string_view matchLine) {
  for (std::string_view word : row.words) {
    if (!word.empty() && StartsWith(matchLine, word)) return true;
  }
  return false;
}

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommandTable; }

bool RowMatches(const CommandRow& row, std::string_view matchLine, int16_t dialect) {
  if (!BeginsWithAWord(row, matchLine)) return false;
  if (matchLine.size() < static_cast<size_t>(row.minLength)) return false;
  return row.dialect == kAnyDialect || row.dialect == dialect;
}

const CommandRow* FindCommand(const DoorSession& session) {
  for (const CommandRow& row : kCommandTable) {
    if (row.handler != nullptr &&
        RowMatches(row, session.runner.matchLine, session.runner.scriptDialect)) {
      return &row;
    }
  }
  return nullptr;
}

bool RunCommand(DoorSession& session) {
  const CommandRow* row = FindCommand(session);
  if (row == nullptr) return false;
  if (session.runner.matchLine.size() >= static_cast<size_t>(row->ignoreBelow)) {
    row->handler(session);
  }
  return true;
}

}  // namespace quarn::script
