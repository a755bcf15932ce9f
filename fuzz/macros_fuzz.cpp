// Pipe-macro expansion over arbitrary lines, with a session whose values come
// from the input too: the caller's PLAYERS.DAT record (read through the real
// record reader), the script variables, the clock and date, the dialect.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "script/macros.h"
#include "script/runner.h"
#include "script/state.h"
#include "session/text.h"
#include "startup/hosttables.h"
#include "support/rig.h"

namespace quarn::fuzz {
namespace {

using support::kData;
using support::kHome;
using support::kPlayersFile;
using support::PlayersBytes;
using support::Rig;

// Upper case is enough here, because CheckMacroValues first requires both cases of a letter to
// give the same value.
constexpr const char* kNumberMacros = "CEFGHKQS!@#$%^&*(";

bool IsNumberText(const std::string& text) {
  // Index of the first digit, 1 after a minus sign. "" and "-" fail the size test below, "0" and
  // "-12" pass, and "007" fails for its leading zero.
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > digits &&
         text.find_first_not_of("0123456789", digits) == std::string::npos &&
         (text[digits] != '0' || text.size() == digits + 1);
}

// "h:mm AM" or "h:mm PM" with the hour 0 to 12 and no leading zero.
bool IsTwelveHourTime(const std::string& text) {
  const size_t colon = text.find(':');
  // For "9:05 PM" the colon is at 1 and the size is 7, so the fixed offsets from the colon used
  // below stay inside the text.
  if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 6)
    return false;
  const std::string hour = text.substr(0, colon);
  const std::string suffix = text.substr(colon + 3);
  // IsNumberText has to come first: std::stoi would throw on an hour that is not a number.
  return IsNumberText(hour) && std::stoi(hour) <= 12 && text[colon + 1] >= '0' &&
         text[colon + 1] <= '5' && text[colon + 2] >= '0' && text[colon + 2] <= '9' &&
         (suffix == " AM" || suffix == " PM");
}

// The caller's record, padded to its length, as the first record of the file.
void LoadRecord(Rig& visit, std::string record) {
  // Pads a short record and cuts a long one. Input that has run out gives a record of blanks,
  // which must still be found by its name.
  record.resize(hostdata::kRecordLength, ' ');
  visit.files.Put(kPlayersFile, record + PlayersBytes());
  visit.session.player.playerName = TrimRight(record.substr(0, hostdata::kName.width));
  Require(hostdata::LoadPlayerRecord(visit.session), "the first record is found by its own name");
  hostdata::DerivePlayerNumbers(visit.session);
}

// The order of the Consume calls decides which input bytes feed which value, so changing it gives
// saved inputs a new meaning.
void Configure(Rig& visit, FuzzedDataProvider& input) {
  DoorSession& session = visit.session;
  session.homeDirectory = kHome;
  session.host.dataDirectory = kData;
  // Both directories are set before this read and the fuzzed values after it, so the read cannot
  // overwrite them.
  startup::ReadHostTables(session);
  session.runner->scriptDialect =
      input.ConsumeBool() ? script::Dialect::kLord : script::Dialect::kHost;
  visit.clock.SetTimeOfDay(input.ConsumeFloatingPointInRange<double>(0, 86399.99));
  visit.clock.SetDate(input.ConsumeRandomLengthString(12));
  for (int n = 1; n <= 9; ++n) session.vars->val[n] = input.ConsumeIntegral<int32_t>();
  for (int n = 1; n <= 6; ++n) session.vars->strings[n] = input.ConsumeRandomLengthString(30);
  session.host.hostText = input.ConsumeRandomLengthString(80);
  session.settings.tripsPerDayText = input.ConsumeRandomLengthString(10);
  session.awards.lastAward = input.ConsumeIntegral<int32_t>();
  session.awards.charm = input.ConsumeIntegral<int16_t>();
  session.awards.gems = input.ConsumeIntegral<int16_t>();
  // Takes at most one record's length, leaving whatever follows for the line to expand.
  LoadRecord(visit, input.ConsumeBytesAsString(hostdata::kRecordLength));
}

void CheckMacroValues(DoorSession& session) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    Require(script::MacroValue(session, letter) ==
                script::MacroValue(session, static_cast<char>(letter - 'a' + 'A')),
            "a macro letter is the same in either case");
  }
  for (const char* m = kNumberMacros; *m != '\0'; ++m) {
    Require(IsNumberText(script::MacroValue(session, *m)), "number macros are plain decimal texts");
  }
  Require(IsTwelveHourTime(script::MacroValue(session, 'Z')), "the time macro reads h:mm AM/PM");
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  using namespace quarn::fuzz;
  FuzzedDataProvider input(data, size);
  // A new rig for each input keeps one run's session from affecting the next.
  Rig visit(support::InstallationOptions{});
  Configure(visit, input);
  const std::string line = input.ConsumeRemainingBytesAsString();
  const std::string expanded = script::ExpandPipeMacros(visit.session, line);

  if (line.find('|') == std::string::npos)
    Require(expanded == line, "a line without pipes is kept");
  // One pass: each pair becomes its macro's value, never scanned again.
  std::string expected;
  // A second, simple expansion to compare with. In "a|A|" the "a" is copied, "|A" becomes its
  // value and the last pipe vanishes; in "||A" the second pipe is the macro character and "A" is
  // plain text.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '|') {
      expected += line[i];
    } else if (++i < line.size()) {
      // Appended unscanned, so a pipe inside a value stays as it is. The comparison also needs a
      // macro to give the same text when asked again.
      expected += script::MacroValue(visit.session, line[i]);
    }
  }
  Require(expanded == expected, "pairs become their values in one pass");
  CheckMacroValues(visit.session);
  // The result is dropped: this call only has to return without crashing or throwing.
  script::TwelveHourTime(line);  // any text, whatever the clock gives
  return 0;
}
