#include "hostdata/attributes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "hostdata/awards.h"
#include "hostdata/playerrecord.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::hostdata {
namespace {

constexpr int16_t kNoError = 0;
constexpr int16_t kSecondAward = 1;
constexpr int16_t kBadAwardSize = 2;
constexpr int16_t kBadFightsSize = 3;
constexpr int16_t kBadItem = 4;
constexpr int16_t kBadGemCount = 24;
constexpr int16_t kBadCharm = 25;

constexpr int kHitPointsTable = 6;
constexpr int kMoneyTable = 10;
constexpr int kExperienceTable = 11;
// Sizes 1, 2 and 3 roll in [T/4, T), [T, 2T) and [9T/4, 3T) of the table value.
constexpr std::array<float, 4> kLowShares = {0.0f, 0.25f, 0.5f, 0.75f};
constexpr int32_t kMoneyLimit = 20000000;
constexpr int32_t kExperienceLimit = 200000000;
constexpr int16_t kLastItem = 18;

bool AwardTaken(const DoorSession& session) { return session.awards.awardGiven > 0; }

void MarkAward(DoorSession& session) { session.awards.awardGiven = 1; }

bool ValidSize(int16_t n) { return n != 0 && n >= -3 && n <= 3; }

bool ValidItem(int16_t n) { return n >= 0 && n <= kLastItem; }

// The value after a size-n award from the table: raised or lowered by the
// rolled amount, with LastAward set; unchanged for a size that is not valid.
int32_t ApplyAward(DoorSession& session, int table, int16_t n, int32_t value) {
  if (!ValidSize(n)) return value;
  const int size = std::abs(n);
  const double tableValue = session.tables.LevelValue(table, session.player.level);
  const int32_t base = RoundToInt32(size * tableValue);
  const float amount = AwardRoll(session, base, kLowShares[size]);
  session.awards.lastAward = RoundToInt32(amount);
  const double change = n > 0 ? static_cast<double>(amount) : -static_cast<double>(amount);
  return RoundToInt32(static_cast<double>(value) + change);
}

struct SizedAward {
  int table;
  NumberField<int32_t> PlayerRecord::*field;
  int32_t limit;
  bool bankStep;  // a shortfall is taken from the bank
};

int16_t RunSizedAward(DoorSession& session, const SizedAward& award) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 8, 2);
  PlayerRecord& player = session.player;
  NumberField<int32_t>& field = player.*award.field;
  const int32_t value = ApplyAward(session, award.table, n, field.value);
  if (award.bankStep && value < 0) {
    const int32_t bank = RoundToInt32(static_cast<double>(player.moneyInBank.value) + value);
    player.moneyInBank.Set(std::max(bank, 0));
  }
  // The twin follows only once the size is known to be valid.
  field.value = std::clamp(value, 0, award.limit);
  if (!ValidSize(n)) return kBadAwardSize;
  field.Set(field.value);
  MarkAward(session);
  return kNoError;
}

int16_t MoneyCommand(DoorSession& session) {
  return RunSizedAward(session, {kMoneyTable, &PlayerRecord::moneyOnHand, kMoneyLimit, true});
}

int16_t ExperienceCommand(DoorSession& session) {
  return RunSizedAward(session,
                       {kExperienceTable, &PlayerRecord::experience, kExperienceLimit, false});
}

int16_t FightsCommand(DoorSession& session) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 9, 1);
  if (n < 1 || n > 3) return kBadFightsSize;
  const int32_t count = n == 1 ? 1 : session.random.Pick(n == 2 ? 3 : 5, 1);
  NumberField<int16_t>& fights = session.player.fights;
  fights.Set(RoundToInt16(static_cast<double>(fights.value) + count));
  session.awards.lastAward = count;
  MarkAward(session);
  return kNoError;
}

int16_t RemoveFightCommand(DoorSession& session) {
  NumberField<int16_t>& fights = session.player.fights;
  fights.Set(static_cast<int16_t>(std::max(fights.value - 1, 0)));
  return kNoError;
}

int16_t RemoveGemCommand(DoorSession& session) {
  session.awards.gems = static_cast<int16_t>(std::max(session.awards.gems - 1, 0));
  return kNoError;
}

int16_t SetHorse(DoorSession& session, int16_t flag) {
  if (AwardTaken(session)) return kSecondAward;
  session.awards.horseFlag = flag;
  MarkAward(session);
  return kNoError;
}

int16_t RemoveHorseCommand(DoorSession& session) { return SetHorse(session, 0); }

int16_t GiveHorseCommand(DoorSession& session) { return SetHorse(session, 1); }

int16_t CharmCommand(DoorSession& session) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 8, 2);
  if (!ValidSize(n)) return kBadCharm;
  session.awards.charm = RoundToInt16(static_cast<double>(session.awards.charm) + n);
  session.awards.lastAward = std::abs(n);
  MarkAward(session);
  return kNoError;
}

int16_t GiveGemsCommand(DoorSession& session) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 11, 2);
  if (n < 1 || n > 3) return kBadGemCount;
  session.awards.gems = RoundToInt16(static_cast<double>(session.awards.gems) + n);
  session.awards.lastAward = n;
  MarkAward(session);
  return kNoError;
}

int16_t GiveItemCommand(DoorSession& session) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 11, 2);
  if (!ValidItem(n)) return kBadItem;
  session.awards.itemFlags[static_cast<size_t>(n)] = 1;
  MarkAward(session);
  return kNoError;
}

// Refused after an award, but not an award itself.
int16_t RemoveItemCommand(DoorSession& session) {
  if (AwardTaken(session)) return kSecondAward;
  const int16_t n = ParameterAt(session, 13, 2);
  if (!ValidItem(n)) return kBadItem;
  session.awards.itemFlags[static_cast<size_t>(n)] = 0;
  return kNoError;
}

// Counts as the run's award without asking whether one was given.
int16_t HealHitsCommand(DoorSession& session) {
  const int32_t full = session.tables.LevelValue(kHitPointsTable, session.player.level);
  session.player.hitPoints.Set(static_cast<int16_t>(full));  // the low 16 bits
  MarkAward(session);
  return kNoError;
}

constexpr std::array<HostCommandRow, 12> kAttributeCommands = {{
    {"/MONEY:", MoneyCommand},
    {"/EXPER:", ExperienceCommand},
    {"/FIGHTS:", FightsCommand},
    {"/REMOVEFIGHT", RemoveFightCommand},
    {"/REMOVEGEM", RemoveGemCommand},
    {"/REMOVEHORSE", RemoveHorseCommand},
    {"/GIVEHORSE", GiveHorseCommand},
    {"/CHARM:", CharmCommand},
    {"/GIVEGEMS:", GiveGemsCommand},
    {"/GIVEITEM:", GiveItemCommand},
    {"/REMOVEITEM:", RemoveItemCommand},
    {"/HEALHITS", HealHitsCommand},
}};

}  // namespace

int16_t RunHostCommand(DoorSession& session, std::span<const HostCommandRow> rows) {
  for (const HostCommandRow& row : rows) {
    if (StartsWith(session.runner.matchLine, row.word)) return row.command(session);
  }
  return kNoError;
}

int16_t ParameterAt(const DoorSession& session, size_t position, size_t count) {
  return LeadingInt16(Mid(session.runner.matchLine, position, count));
}

std::span<const HostCommandRow> AttributeCommands() { return kAttributeCommands; }

int16_t RunAttributeCommand(DoorSession& session) {
  return RunHostCommand(session, kAttributeCommands);
}

}  // namespace quarn::hostdata
