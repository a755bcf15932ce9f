#include "hostdata/conditions.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "session/doorsession.h"

namespace quarn::hostdata {
namespace {

constexpr int16_t kNoError = 0;
constexpr int16_t kBadItem = 4;
constexpr int16_t kBadLevel = 5;
constexpr int16_t kLastItem = 18;
constexpr int16_t kHighestLevel = 12;
constexpr int16_t kAdultAge = 18;

// Sets the end word when the test failed.
int16_t Test(DoorSession& session, bool holds, std::string_view endWord) {
  if (!holds) session.runner.skipMarker = endWord;
  return kNoError;
}

bool LetterIs(char letter, char upper) { return letter == upper || letter == upper + ('a' - 'A'); }

bool SexIs(const DoorSession& session, char upper) {
  return !session.player.sexLetter.empty() && LetterIs(session.player.sexLetter[0], upper);
}

int16_t HasHorseCommand(DoorSession& session) {
  return Test(session, session.awards.horseFlag > 0, "/ENDHORSE");
}

int16_t HasItemCommand(DoorSession& session) {
  const int16_t n = ParameterAt(session, 10, 2);
  if (n < 0 || n > kLastItem) return kBadItem;
  return Test(session, session.awards.itemFlags[static_cast<size_t>(n)] > 0, "/ENDITEM");
}

int16_t MaleCommand(DoorSession& session) { return Test(session, SexIs(session, 'M'), "/ENDSEX"); }

int16_t FemaleCommand(DoorSession& session) {
  return Test(session, SexIs(session, 'F'), "/ENDSEX");
}

int16_t AdultCommand(DoorSession& session) {
  return Test(session, session.age >= kAdultAge, "/ENDADULT");
}

// The class tests read the mood letter drawn at start-up.
template <char kUpper>
int16_t MoodCommand(DoorSession& session) {
  return Test(session, LetterIs(session.moodLetter, kUpper), "/ENDCLASS");
}

int16_t HasCharmCommand(DoorSession& session) {
  return Test(session, ThresholdHolds(ParameterAt(session, 11, 3), session.awards.charm),
              "/ENDCHARM");
}

int16_t HasGemsCommand(DoorSession& session) {
  return Test(session, ThresholdHolds(ParameterAt(session, 10, 3), session.awards.gems),
              "/ENDGEMS");
}

int16_t LevelCommand(DoorSession& session) {
  const int16_t n = ParameterAt(session, 8, 3);
  if (n == 0 || std::abs(n) > kHighestLevel) return kBadLevel;
  return Test(session, ThresholdHolds(n, session.player.level), "/ENDLEVEL");
}

// A plain comparison, not the threshold rule: any sign of n.
int16_t HasFightsCommand(DoorSession& session) {
  return Test(session, ParameterAt(session, 12, 2) <= session.player.fights.value, "/ENDFIGHTS");
}

constexpr std::array<HostCommandRow, 15> kConditionCommands = {{
    {"/HASHORSE", HasHorseCommand},
    {"/HASITEM:", HasItemCommand},
    {"/MALE", MaleCommand},
    {"/FEMALE", FemaleCommand},
    {"/ADULT", AdultCommand},
    {"/KNIGHT", MoodCommand<'K'>},
    {"/THIEF", MoodCommand<'T'>},
    {"/MYSTIC", MoodCommand<'M'>},
    {"/MANIAC", MoodCommand<'M'>},
    {"/DEPRESS", MoodCommand<'D'>},
    {"/PARANOID", MoodCommand<'P'>},
    {"/HASCHARM:", HasCharmCommand},
    {"/HASGEMS:", HasGemsCommand},
    {"/LEVEL:", LevelCommand},
    {"/HASFIGHTS:", HasFightsCommand},
}};

}  // namespace

std::span<const HostCommandRow> ConditionCommands() { return kConditionCommands; }

int16_t RunConditionCommand(DoorSession& session) {
  return RunHostCommand(session, kConditionCommands);
}

bool ThresholdHolds(int16_t n, int32_t value) {
  if (n > 0) return value >= n;
  if (n < 0) return value <= -static_cast<int32_t>(n);
  return false;
}

}  // namespace quarn::hostdata
