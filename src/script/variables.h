// The scripts' variables: VAL1..VAL9 and STRING1..STRING6, kept for the whole
// run, never reset and never saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarn::script {

struct ScriptVariables {
  std::array<int32_t, 10> val{};         // val[1..9]
  std::array<std::string, 7> strings{};  // strings[1..6]
};

}  // namespace quarn::script
