// What the visit log needs to know about the visit: the floors chosen and how
// the visit ended. State only; door/visitlog.h writes it.
#pragma once

#include <string>
#include <vector>

namespace quarn::door {

enum class VisitEnd {
  kNone,  // nothing noted yet
  kCompleted,
  kLeft,
  kIdle,
  kCarrier,
  kOutOfTime,
  kScriptError,
  kFault,
  kStartupStopped,
};

struct VisitLogState {
  std::vector<std::string> floors;  // control-file names, in the order chosen
  VisitEnd end = VisitEnd::kNone;
  std::string endDetails;  // what follows end=<how> on the visit line
  bool visitWritten = false;
};

}  // namespace quarn::door
