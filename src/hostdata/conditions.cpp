/*
 * Decides whether the block after a condition line runs, by comparing the caller's data with a
 * letter, a limit or a number from the line. Commands with a number read it through ParameterAt;
 * item and level numbers are then range-checked before the comparison. The result goes through
 * Test, which turns it into an empty skipTo or the block's end word. The commands here only read
 * the session, so their order does not matter.
 */
#include "hostdata/conditions.h"

#include <cstdlib>
#include <string_view>

#include "hostdata/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

constexpr ScriptError kNoError = ScriptError::kNone;
constexpr int16_t kLastItem = 18;
// Limits the number in the line, not the caller's level: a caller of level 40 still passes
// /LEVEL:12.
constexpr int16_t kHighestLevel = 12;
constexpr int16_t kAdultAge = 18;
// Positions count from 1, so this is the character after the nine of "/HASITEM:", as kLevelAt
// follows the seven of "/LEVEL:".
constexpr size_t kItemAt = 10;
constexpr size_t kLevelAt = 8;

bool ValidItem(int16_t n) { return n >= 0 && n <= kLastItem; }

bool ValidLevel(int16_t n) { return n != 0 && std::abs(n) <= kHighestLevel; }

// The end word to skip to when the test failed.
HostOutcome Test(bool holds, std::string_view endWord) {
  return {kNoError, holds ? std::string_view() : endWord};
}

// upper must be an ASCII capital; adding 'a' - 'A' (32) gives its small form, so 'F' also matches
// 'f'.
bool LetterIs(char letter, char upper) { return letter == upper || letter == upper + ('a' - 'A'); }

bool SexIs(const DoorSession& session, char upper) {
  // The empty check must come first, since the letter is read by index. Without a letter both
  // /MALE and /FEMALE fail.
  return !session.player.sexLetter.empty() && LetterIs(session.player.sexLetter[0], upper);
}

HostOutcome MoodIs(const DoorSession& session, char upper) {
  return Test(LetterIs(session.moodLetter, upper), kEndClass);
}

}  // namespace

HostOutcome HasHorseCommand(DoorSession& session, std::string_view) {
  return Test(session.awards.horseFlag > 0, kEndHorse);
}

HostOutcome HasItemCommand(DoorSession& session, std::string_view matchLine) {
  const int16_t n = ParameterAt(matchLine, kItemAt, 2);
  // Must precede the array access: -1 cast to size_t would become a huge index. The returned error
  // carries an empty skipTo, so nothing is skipped.
  if (!ValidItem(n)) return ScriptError::kBadItem;
  return Test(session.awards.itemFlags[static_cast<size_t>(n)] > 0, kEndItem);
}

HostOutcome MaleCommand(DoorSession& session, std::string_view) {
  return Test(SexIs(session, 'M'), kEndSex);
}

HostOutcome FemaleCommand(DoorSession& session, std::string_view) {
  return Test(SexIs(session, 'F'), kEndSex);
}

HostOutcome AdultCommand(DoorSession& session, std::string_view) {
  return Test(session.age >= kAdultAge, kEndAdult);
}

HostOutcome KnightCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'K'); }
HostOutcome ThiefCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'T'); }
// Mystic and maniac test the same letter, so a caller with mood M enters both kinds of block.
HostOutcome MysticCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'M'); }
HostOutcome ManiacCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'M'); }
HostOutcome DepressCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'D'); }
HostOutcome ParanoidCommand(DoorSession& session, std::string_view) { return MoodIs(session, 'P'); }

HostOutcome HasCharmCommand(DoorSession& session, std::string_view matchLine) {
  // Charm and gem numbers have no range check: 0 raises no error, it just fails the test and skips
  // the block.
  return Test(ThresholdHolds(ParameterAt(matchLine, 11, 3), session.awards.charm), kEndCharm);
}

HostOutcome HasGemsCommand(DoorSession& session, std::string_view matchLine) {
  return Test(ThresholdHolds(ParameterAt(matchLine, 10, 3), session.awards.gems), kEndGems);
}

HostOutcome LevelCommand(DoorSession& session, std::string_view matchLine) {
  // Three characters leave room for a sign and two digits, as in "-12".
  const int16_t n = ParameterAt(matchLine, kLevelAt, 3);
  if (!ValidLevel(n)) return ScriptError::kBadLevel;
  return Test(ThresholdHolds(n, session.player.level), kEndLevel);
}

// A plain comparison, not the threshold rule: any sign of n.
HostOutcome HasFightsCommand(DoorSession& session, std::string_view matchLine) {
  return Test(ParameterAt(matchLine, 12, 2) <= session.player.fights.value, kEndFights);
}

// Applies the same position and limits as HasItemCommand but needs no session. Change both
// together, or they will disagree about a line.
ScriptError HasItemCheck(std::string_view matchLine) {
  return ValidItem(LeadingInt16(Mid(matchLine, kItemAt, 2))) ? kNoError : ScriptError::kBadItem;
}

ScriptError LevelCheck(std::string_view matchLine) {
  return ValidLevel(LeadingInt16(Mid(matchLine, kLevelAt, 3))) ? kNoError : ScriptError::kBadLevel;
}

bool ThresholdHolds(int16_t n, int32_t value) {
  if (n > 0) return value >= n;
  // Negated in 32 bits, where 32768 fits. For n = -2 the limit is 2, so 2 and -9 hold and 3 does
  // not.
  if (n < 0) return value <= -static_cast<int32_t>(n);
  return false;
}

}  // namespace quarn::hostdata
