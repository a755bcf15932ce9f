/*
 * Carries out the script commands that change a player's money, experience, fights, gems, horse,
 * charm, items and hit points, and checks their numbers without a session. A command reads its
 * number from a fixed column of the matched line, refuses a bad one with its own error, and
 * changes session.player or session.awards. The flag awardGiven links the commands: most gains and
 * losses are refused once it is set and set it themselves, while the exceptions are noted where
 * they occur. The checks at the end use the same columns and ranges as the commands, so the two
 * must be changed together.
 */
#include "hostdata/attributes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "hostdata/awards.h"
#include "hostdata/playerrecord.h"
#include "hostdata/state.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

constexpr ScriptError kNoError = ScriptError::kNone;
constexpr ScriptError kSecondAward = ScriptError::kSecondAward;

// Where each command reads its number (1-based position, characters).
constexpr size_t kSizeAt = 8;  // /MONEY:, /EXPER:, /CHARM:
// Two characters leave room for a sign, as in "-3", or for a two-digit item such as "18".
constexpr size_t kSizeCount = 2;
constexpr size_t kFightsAt = 9;
constexpr size_t kGiveAt = 11;  // /GIVEGEMS:, /GIVEITEM:
constexpr size_t kRemoveItemAt = 13;

// Table numbers for LevelValue, which is asked for the entry at the player's level.
constexpr int kHitPointsTable = 6;
constexpr int kMoneyTable = 10;
constexpr int kExperienceTable = 11;
// Sizes 1, 2 and 3 roll in [T/4, T), [T, 2T) and [9T/4, 3T) of the table value.
constexpr std::array<float, 4> kLowShares = {0.0f, 0.25f, 0.5f, 0.75f};
constexpr int32_t kMoneyLimit = 20000000;
constexpr int32_t kExperienceLimit = 200000000;
// Items run from 0 to 18 inclusive. ValidItem is the one guard before itemFlags is indexed, so
// this must stay below the number of flags.
constexpr int16_t kLastItem = 18;

bool AwardTaken(const DoorSession& session) { return session.awards.awardGiven > 0; }

// Nothing in these commands clears the flag, so the first award blocks the later ones that ask.
void MarkAward(DoorSession& session) { session.awards.awardGiven = 1; }

// The sign chooses gain or loss and the magnitude the size. The bound of 3 also keeps the
// magnitude a valid index into kLowShares.
bool ValidSize(int16_t n) { return n != 0 && n >= -3 && n <= 3; }

bool ValidItem(int16_t n) { return n >= 0 && n <= kLastItem; }

bool ValidCount(int16_t n) { return n >= 1 && n <= 3; }

// The number check of a command whose number is valid when kValid says so.
template <bool (*kValid)(int16_t)>
ScriptError CheckParameter(std::string_view matchLine, size_t position, size_t count,
                           ScriptError error) {
  // Reads the number just as ParameterAt does, so a line that passes here is not refused for its
  // number when the command runs.
  return kValid(LeadingInt16(Mid(matchLine, position, count))) ? kNoError : error;
}

// The value after a size-n award from the table: raised or lowered by the
// rolled amount, with LastAward set; unchanged for a size that is not valid.
int32_t ApplyAward(DoorSession& session, int table, int16_t n, int32_t value) {
  // Leaves before anything is rolled or lastAward is touched, and keeps a bad size away from
  // kLowShares.
  if (!ValidSize(n)) return value;
  const int size = std::abs(n);
  const double tableValue = session.tables.LevelValue(table, session.player.level);
  const int32_t base = RoundToInt32(size * tableValue);
  // With a table value of 100, size 2 makes the base 200 and the low share 0.5, so the roll lies
  // from 100 up to 200.
  const float amount = AwardRoll(session, base, kLowShares[size]);
  // Stored before the sign is applied: a loss of 150 records 150, not -150.
  session.awards.lastAward = RoundToInt32(amount);
  const double change = n > 0 ? static_cast<double>(amount) : -static_cast<double>(amount);
  // Added as double, so the sum cannot wrap in 32 bits before it is rounded.
  return RoundToInt32(static_cast<double>(value) + change);
}

// What sets the money award apart from the experience award; the member pointer lets one routine
// change either field.
struct SizedAward {
  int table;
  NumberField<int32_t> PlayerRecord::*field;
  int32_t limit;
  bool bankStep;  // a shortfall is taken from the bank
};

HostOutcome RunSizedAward(DoorSession& session, std::string_view matchLine,
                          const SizedAward& award) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kSizeAt, kSizeCount);
  PlayerRecord& player = session.player;
  NumberField<int32_t>& field = player.*award.field;
  const int32_t value = ApplyAward(session, award.table, n, field.value);
  // A negative value is what the cash on hand could not cover. With 500 on hand and a loss of 800,
  // value is -300 and a bank of 1000 drops to 700; a bank of 200 would stop at 0 and the rest of
  // the loss is dropped.
  if (award.bankStep && value < 0) {
    const int32_t bank = RoundToInt32(static_cast<double>(player.moneyInBank.value) + value);
    player.moneyInBank.Set(std::max(bank, 0));
  }
  // The twin follows only once the size is known to be valid.
  field.value = std::clamp(value, 0, award.limit);
  // By now the number has been clamped to 0..limit even for a bad size, but its twin, lastAward
  // and the award flag are untouched. Set then stores the clamped number again to bring the twin
  // into line.
  if (!ValidSize(n)) return ScriptError::kBadAwardSize;
  field.Set(field.value);
  MarkAward(session);
  return kNoError;
}

// Taking the horse away counts as an award just as giving it does, so a run cannot do both.
HostOutcome SetHorse(DoorSession& session, int16_t flag) {
  if (AwardTaken(session)) return kSecondAward;
  session.awards.horseFlag = flag;
  MarkAward(session);
  return kNoError;
}

}  // namespace

int16_t ParameterAt(std::string_view matchLine, size_t position, size_t count) {
  return LeadingInt16(Mid(matchLine, position, count));
}

HostOutcome MoneyCommand(DoorSession& session, std::string_view matchLine) {
  return RunSizedAward(session, matchLine,
                       {kMoneyTable, &PlayerRecord::moneyOnHand, kMoneyLimit, true});
}

// No bank step here: a loss larger than the player's experience simply stops at 0.
HostOutcome ExperienceCommand(DoorSession& session, std::string_view matchLine) {
  return RunSizedAward(session, matchLine,
                       {kExperienceTable, &PlayerRecord::experience, kExperienceLimit, false});
}

HostOutcome FightsCommand(DoorSession& session, std::string_view matchLine) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kFightsAt, 1);
  if (!ValidCount(n)) return ScriptError::kBadFightsSize;
  // Size 1 gives exactly one fight without drawing a random number; sizes 2 and 3 draw one, with 3
  // and 5 passed to Pick.
  const int32_t count = n == 1 ? 1 : session.random.Pick(n == 2 ? 3 : 5, 1);
  NumberField<int16_t>& fights = session.player.fights;
  fights.Set(RoundToInt16(static_cast<double>(fights.value) + count));
  session.awards.lastAward = count;
  MarkAward(session);
  return kNoError;
}

HostOutcome RemoveFightCommand(DoorSession& session, std::string_view) {
  NumberField<int16_t>& fights = session.player.fights;
  // Neither asks for nor sets the award flag, so it works before and after an award. At 0 fights
  // it stays at 0.
  fights.Set(static_cast<int16_t>(std::max(fights.value - 1, 0)));
  return kNoError;
}

HostOutcome RemoveGemCommand(DoorSession& session, std::string_view) {
  // Outside the award rule too, and stops at 0. Gems are a plain number in session.awards, so
  // there is no twin to set.
  session.awards.gems = static_cast<int16_t>(std::max(session.awards.gems - 1, 0));
  return kNoError;
}

HostOutcome RemoveHorseCommand(DoorSession& session, std::string_view) {
  return SetHorse(session, 0);
}

HostOutcome GiveHorseCommand(DoorSession& session, std::string_view) {
  return SetHorse(session, 1);
}

HostOutcome CharmCommand(DoorSession& session, std::string_view matchLine) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kSizeAt, kSizeCount);
  if (!ValidSize(n)) return ScriptError::kBadCharm;
  // Charm moves by n itself, with no table and no roll: 5 with "-2" becomes 3, and lastAward is 2.
  session.awards.charm = RoundToInt16(static_cast<double>(session.awards.charm) + n);
  session.awards.lastAward = std::abs(n);
  MarkAward(session);
  return kNoError;
}

HostOutcome GiveGemsCommand(DoorSession& session, std::string_view matchLine) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kGiveAt, kSizeCount);
  if (!ValidCount(n)) return ScriptError::kBadGemCount;
  // The count is given as written, not rolled, so "3" adds exactly three gems.
  session.awards.gems = RoundToInt16(static_cast<double>(session.awards.gems) + n);
  session.awards.lastAward = n;
  MarkAward(session);
  return kNoError;
}

HostOutcome GiveItemCommand(DoorSession& session, std::string_view matchLine) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kGiveAt, kSizeCount);
  if (!ValidItem(n)) return ScriptError::kBadItem;
  // Giving an item whose flag is already 1 changes nothing but still uses up the award.
  session.awards.itemFlags[static_cast<size_t>(n)] = 1;
  MarkAward(session);
  return kNoError;
}

// Refused after an award, but not an award itself.
HostOutcome RemoveItemCommand(DoorSession& session, std::string_view matchLine) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(matchLine, kRemoveItemAt, kSizeCount);
  if (!ValidItem(n)) return ScriptError::kBadItem;
  session.awards.itemFlags[static_cast<size_t>(n)] = 0;
  return kNoError;
}

// Counts as the run's award without asking whether one was given.
HostOutcome HealHitsCommand(DoorSession& session, std::string_view) {
  // Hit points are set to the table value, not raised by it, so a player above it comes down to
  // it.
  const int32_t full = session.tables.LevelValue(kHitPointsTable, session.player.level);
  session.player.hitPoints.Set(static_cast<int16_t>(full));  // the low 16 bits
  MarkAward(session);
  return kNoError;
}

ScriptError AwardSizeCheck(std::string_view matchLine) {
  return CheckParameter<ValidSize>(matchLine, kSizeAt, kSizeCount, ScriptError::kBadAwardSize);
}

ScriptError FightsCheck(std::string_view matchLine) {
  // One character is read, so "12" counts as 1 and passes.
  return CheckParameter<ValidCount>(matchLine, kFightsAt, 1, ScriptError::kBadFightsSize);
}

ScriptError CharmCheck(std::string_view matchLine) {
  // Same column and range as AwardSizeCheck, but the script gets the charm error.
  return CheckParameter<ValidSize>(matchLine, kSizeAt, kSizeCount, ScriptError::kBadCharm);
}

ScriptError GemsCheck(std::string_view matchLine) {
  // Two characters are read here, so "12" is twelve and is refused, unlike in FightsCheck.
  return CheckParameter<ValidCount>(matchLine, kGiveAt, kSizeCount, ScriptError::kBadGemCount);
}

ScriptError GiveItemCheck(std::string_view matchLine) {
  return CheckParameter<ValidItem>(matchLine, kGiveAt, kSizeCount, ScriptError::kBadItem);
}

ScriptError RemoveItemCheck(std::string_view matchLine) {
  // The item range matches GiveItemCheck, but the number stands two columns further right.
  return CheckParameter<ValidItem>(matchLine, kRemoveItemAt, kSizeCount, ScriptError::kBadItem);
}

}  // namespace quarn::hostdata
