#include "hostdata/awards.h"

#include <cmath>
#include <cstdlib>

#include "session/doorsession.h"
#include "session/leadingnumber.h"

namespace quarn::hostdata {

float AwardRoll(DoorSession& session, int32_t base, float lowShare) {
  const int64_t low = RoundToInt32(static_cast<double>(base) * static_cast<double>(lowShare));
  const int64_t high = base;
  const int64_t span = std::llabs(high - low);
  auto part = static_cast<int64_t>(std::floor(static_cast<double>(span) * session.random.Next()));
  // A draw just below 1 can round the product up to span itself.
  if (span > 0 && part >= span) part = span - 1;
  return static_cast<float>(RoundToInt32(static_cast<double>(low + part)));
}

}  // namespace quarn::hostdata
