/*
 * Answers the script's questions about the caller. A condition that holds changes nothing; one
 * that fails leaves its end word in the runner's skipMarker, and both return no error. Only a
 * number outside its range returns one, and then skipMarker is untouched. Numbers come from fixed
 * places in the match line, read through ParameterAt.
 */
#include "hostdata/conditions.h"

#include <cstdlib>
#include <string_view>

#include "script/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

constexpr ScriptError kNoError = ScriptError::kNone;
constexpr int16_t kLastItem = 18;
constexpr int16_t kHighestLevel = 12;
constexpr int16_t kAdultAge = 18;
constexpr size_t kItemAt = 10;
constexpr size_t kLevelAt = 8;

bool ValidItem(int16_t n) { return n >= 0 && n <= kLastItem; }

// Negative levels are valid because the sign turns the comparison round in ThresholdHolds.
bool ValidLevel(int16_t n) { return n != 0 && std::abs(n) <= kHighestLevel; }

// Sets the end word when the test failed.
ScriptError Test(DoorSession& session, bool holds, std::string_view endWord) {
  if (!holds) session.runner->skipMarker = endWord;
  return kNoError;
}

bool LetterIs(char letter, char upper) { return letter == upper || letter == upper + ('a' - 'A'); }

// With no letter on record both the male and the female test fail.
bool SexIs(const DoorSession& session, char upper) {
  return !session.player.sexLetter.empty() && LetterIs(session.player.sexLetter[0], upper);
}

// Six commands share this one letter and one end word. Mystic and maniac both look for M, so
// either holds for it.
ScriptError MoodIs(DoorSession& session, char upper) {
  return Test(session, LetterIs(session.moodLetter, upper), kEndClass);
}

}  // namespace

ScriptError HasHorseCommand(DoorSession& session) {
  return Test(session, session.awards.horseFlag > 0, kEndHorse);
}

ScriptError HasItemCommand(DoorSession& session) {
  const int16_t n = ParameterAt(session, kItemAt, 2);
  if (!ValidItem(n)) return ScriptError::kBadItem;
  return Test(session, session.awards.itemFlags[static_cast<size_t>(n)] > 0, kEndItem);
}

ScriptError MaleCommand(DoorSession& session) {
  return Test(session, SexIs(session, 'M'), kEndSex);
}

ScriptError FemaleCommand(DoorSession& session) {
  return Test(session, SexIs(session, 'F'), kEndSex);
}

ScriptError AdultCommand(DoorSession& session) {
  return Test(session, session.age >= kAdultAge, kEndAdult);
}

ScriptError KnightCommand(DoorSession& session) { return MoodIs(session, 'K'); }
ScriptError ThiefCommand(DoorSession& session) { return MoodIs(session, 'T'); }
ScriptError MysticCommand(DoorSession& session) { return MoodIs(session, 'M'); }
ScriptError ManiacCommand(DoorSession& session) { return MoodIs(session, 'M'); }
ScriptError DepressCommand(DoorSession& session) { return MoodIs(session, 'D'); }
ScriptError ParanoidCommand(DoorSession& session) { return MoodIs(session, 'P'); }

ScriptError HasCharmCommand(DoorSession& session) {
  return Test(session, ThresholdHolds(ParameterAt(session, 11, 3), session.awards.charm),
              kEndCharm);
}

// A parameter of 0 never holds, even for a caller with no gems.
ScriptError HasGemsCommand(DoorSession& session) {
  return Test(session, ThresholdHolds(ParameterAt(session, 10, 3), session.awards.gems), kEndGems);
}

ScriptError LevelCommand(DoorSession& session) {
  const int16_t n = ParameterAt(session, kLevelAt, 3);
  if (!ValidLevel(n)) return ScriptError::kBadLevel;
  return Test(session, ThresholdHolds(n, session.player.level), kEndLevel);
}

// A plain comparison, not the threshold rule: any sign of n.
ScriptError HasFightsCommand(DoorSession& session) {
  // With 5 fights left, -2 holds here but would fail under the threshold rule; 0 holds here with
  // no fights left.
  return Test(session, ParameterAt(session, 12, 2) <= session.player.fights.value, kEndFights);
}

ScriptError HasItemCheck(std::string_view matchLine) {
  return ValidItem(LeadingInt16(Mid(matchLine, kItemAt, 2))) ? kNoError : ScriptError::kBadItem;
}

// Reads the same three characters as LevelCommand, so both refuse the same numbers.
ScriptError LevelCheck(std::string_view matchLine) {
  return ValidLevel(LeadingInt16(Mid(matchLine, kLevelAt, 3))) ? kNoError : ScriptError::kBadLevel;
}

// A positive n asks for at least n, a negative one for at most its magnitude: 5 holds for 5 and
// up, -5 for 5 and below. Zero never holds.
bool ThresholdHolds(int16_t n, int32_t value) {
  if (n > 0) return value >= n;
  if (n < 0) return value <= -static_cast<int32_t>(n);
  return false;
}

}  // namespace quarn::hostdata
