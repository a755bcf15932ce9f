// igmcheck's checker against the runner: the input picks a floor script and
// the caller's answers; the checker's findings and the visit's script error
// must agree (support/differential.h says how).
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "check.h"
#include "support/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quarn::support::Agreement agreement = quarn::support::CheckerAgreesWithRunner(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!agreement.agrees) {
    std::fprintf(stderr, "%s\n%s", agreement.why.c_str(), agreement.script.c_str());
  }
  quarn::fuzz::Require(agreement.agrees, "the checker agrees with the runner");
  return 0;
}
