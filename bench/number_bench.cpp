// LeadingNumber against the C library's strtod on the number texts the
// settings files and scripts hold.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "session/leadingnumber.h"

namespace quarn::bench {
namespace {

const std::string kTexts[] = {"1000", "-12.5", "3.25E2", " 42 ", "2147483647",
                              "0.5",  "19200", "7",      "-3",   "1.5e-3"};

void BM_LeadingNumber(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : kTexts) benchmark::DoNotOptimize(LeadingNumber(text));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kTexts)));
}
BENCHMARK(BM_LeadingNumber);

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : kTexts) {
      benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kTexts)));
}
BENCHMARK(BM_Strtod);

}  // namespace
}  // namespace quarn::bench
