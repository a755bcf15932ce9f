#include "script/commandtable.h"

#include <array>

#include "script/families.h"
#include "script/flow.h"
#include "script/loading.h"
#include "script/menus.h"
#include "script/news.h"
#include "script/numeric.h"
#include "script/prompts.h"
#include "script/runner.h"
#include "script/strings.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::script {
namespace {

// Row 48: any line beginning with /END that no earlier row took.
void IgnoreLine(DoorSession&) {}

constexpr Dialect kHost = Dialect::kHost;
constexpr Dialect kLord = Dialect::kLord;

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
    {{"/MONEY:", "/EXPER:"}, 8, kAnyDialect, 0, AttributeCommand},
    {{"/FIGHTS:"}, 9, kAnyDialect, 0, AttributeCommand},
    {{"/REMOVEFIGHT"}, 0, kAnyDialect, 0, AttributeCommand},
    {{"/REMOVEGEM", "/REMOVEHORSE", "/GIVEHORSE"}, 0, kLord, 0, AttributeCommand},
    {{"/CHARM:"}, 8, kLord, 0, AttributeCommand},
    {{"/GIVEGEMS:"}, 11, kLord, 0, AttributeCommand},
    {{"/GIVEITEM:"}, 11, kHost, 0, AttributeCommand},
    {{"/HASHORSE"}, 0, kLord, 0, ConditionCommand},
    {{"/HASITEM:"}, 10, kHost, 0, ConditionCommand},
    {{"/REMOVEITEM:"}, 13, kHost, 0, AttributeCommand},
    {{"/MALE", "/FEMALE", "/ADULT"}, 0, kAnyDialect, 0, ConditionCommand},
    {{"/HEALHITS"}, 0, kAnyDialect, 0, AttributeCommand},
    {{"/KNIGHT", "/THIEF", "/MYSTIC"}, 0, kLord, 0, ConditionCommand},
    {{"/MANIAC", "/DEPRESS", "/PARANOID"}, 0, kHost, 0, ConditionCommand},
    {{"/HASCHARM:"}, 11, kLord, 0, ConditionCommand},
    {{"/HASGEMS:"}, 10, kLord, 0, ConditionCommand},
    {{"/LEVEL:"}, 8, kAnyDialect, 0, ConditionCommand},
    {{"/HASFIGHTS:"}, 12, kAnyDialect, 0, ConditionCommand},
    {{"/RANDOM:", "/CHOICE:"}, 9, kAnyDialect, 0, MenuCommand},
    {{"/LOAD:"}, 7, kAnyDialect, 0, LoadingCommand},
    {{"/UNLOAD"}, 0, kAnyDialect, 0, LoadingCommand},
    {{"/VAL"}, 0, kAnyDialect, 7, VariableCommand},
    {{"/IFVAL"}, 0, kAnyDialect, 9, VariableCommand},
    {{"/RAND:"}, 7, kAnyDialect, 0, VariableCommand},
    {{"/NEWS:"}, 7, kAnyDialect, 0, NewsCommand},
    {{"/NEWSLINE", "/NOTIFY"}, 0, kAnyDialect, 0, NewsCommand},
    {{"/STRING1=", "/STRING2=", "/STRING3=", "/STRING4=", "/STRING5=", "/STRING6="},
     9, kAnyDialect, 0, StringCommand},
    {{"/INPUT:"}, 8, kAnyDialect, 0, MenuCommand},
    {{"/COPY"}, 0, kAnyDialect, 9, StringCommand},
    {{"/MID"}, 7, kAnyDialect, 0, StringCommand},
    {{"/SAMEAS"}, 10, kAnyDialect, 0, StringCommand},
    {{"/UCASE", "/LCASE", "/MCASE", "/OCASE"}, 7, kAnyDialect, 0, StringCommand},
    {{"/ALLTRIM"}, 9, kAnyDialect, 0, StringCommand},
    {{"/STRIP"}, 7, kAnyDialect, 0, StringCommand},
    {{"/WAIT:"}, 7, kAnyDialect, 0, MenuCommand},
    {{"/INSIDE", "/SAMEND", "/SAMETO"}, 10, kAnyDialect, 0, StringCommand},
    {{"/NEEDS:"}, 8, kAnyDialect, 0, LoadingCommand},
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

bool RowMatches(const CommandRow& row, std::string_view matchLine, Dialect dialect) {
  if (!BeginsWithAWord(row, matchLine)) return false;
  if (matchLine.size() < static_cast<size_t>(row.minLength)) return false;
  return !row.dialect.has_value() || row.dialect == dialect;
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
