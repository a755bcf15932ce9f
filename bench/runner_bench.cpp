// The runner on a 10,000-line IGM script of everyday lines (coloured text with
// macros, comments, variables and their blocks) against reading the same file
// line by line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "hostdata/state.h"
#include "platform/textreader.h"
#include "script/runner.h"
#include "script/state.h"
#include "support/rig.h"

namespace quarn::bench {
namespace {

constexpr int kLines = 10000;
constexpr const char* kScriptName = "BENCH.IGM";

std::string TenThousandLines() {
  static const char* const kCycle[] = {
      "`2The road winds on, |A.  You carry |F gold.",
      "/VAL1+1",
      "/IFVAL1>5",
      "`4VAL1 is |! now.",
      "/ENDVAL1",
      "; a comment line",
      "/STRING2=`3a traveller's tale",
      "/SAMEAS2=NOTHING",
      "`5never shown",
      "/ENDSTRING2",
  };
  std::string text = std::string(support::kFloorHeader) + "\r\n";
  for (int i = 1; i < kLines; ++i) text += std::string(kCycle[i % 10]) + "\r\n";
  return text;
}

void BM_RunnerTenThousandLines(benchmark::State& state) {
  const std::string script = TenThousandLines();
  int16_t linesRun = 0;
  for (auto _ : state) {
    support::Rig visit(support::InstallationOptions{});
    DoorSession& session = visit.session;
    visit.files.Put(std::string(support::kHome) + kScriptName, script);
    session.homeDirectory = support::kHome;
    session.player.playerName = "Johnny";
    session.runner->elevatorMode = false;
    session.runner->currentScript = kScriptName;
    try {
      script::InitFile(session, kScriptName);
      script::RunScript(session);
    } catch (const SessionOver&) {
      // the end of the script ends the visit
    }
    linesRun = session.runner->lineCounter;
  }
  // A script error would end the run early and measure the wrong thing.
  if (linesRun < kLines) state.SkipWithError("the script did not run to its end");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLines));
}
BENCHMARK(BM_RunnerTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_ReadTenThousandLines(benchmark::State& state) {
  const std::string script = TenThousandLines();
  for (auto _ : state) {
    const std::unique_ptr<platform::TextReader> reader = platform::MakeTextReader(script);
    while (!reader->AtEnd()) benchmark::DoNotOptimize(reader->ReadLine());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLines));
}
BENCHMARK(BM_ReadTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn::bench
