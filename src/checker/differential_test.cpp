// igmcheck's checker against the runner, over generated floor scripts from a
// fixed seed (make fuzz runs the same comparison over libFuzzer's inputs).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/differential.h"

namespace quarn::support {
namespace {

TEST(CheckerAgainstRunner, AgreeOnGeneratedScripts) {
  std::mt19937 random(20261230);
  for (int n = 0; n < 1000; ++n) {
    std::string bytes(48, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    const Agreement agreement = CheckerAgreesWithRunner(bytes);
    ASSERT_TRUE(agreement.agrees) << "script " << n << ": " << agreement.why << "\n"
                                  << agreement.script;
  }
}

}  // namespace
}  // namespace quarn::support
