// A whole local visit of the small in-memory installation (start-up, the
// elevator script, the floor menu, an IGM with a menu, the session end) against
// writing the same installation and reading each of its files once.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/rig.h"

namespace quarn::bench {
namespace {

constexpr const char* kIgm =
    "/CLEAR\r\n"
    "`2You step out on floor one, |A.\r\n"
    "/LABEL\r\n"
    "`71 `3- Visit the tavern\r\n"
    "`72 `3- Count your gold\r\n"
    "/CHOICE:2\r\n"
    "/1CHOICE\r\n"
    "`2The tavern is quiet tonight.\r\n"
    "/GOTO:DONE\r\n"
    "/2CHOICE\r\n"
    "/VAL1=|F\r\n"
    "/VAL1*2\r\n"
    "`2Twice your gold would be |!.\r\n"
    "DONE\r\n"
    "/MONEY:1\r\n"
    "`2You found |C gold on the way out.\r\n";

support::InstallationOptions Options() {
  support::InstallationOptions options;
  options.igmBody = kIgm;
  return options;
}

void BM_LocalVisit(benchmark::State& state) {
  std::optional<support::Rig> visit;
  for (auto _ : state) {
    visit.emplace(Options());
    visit->keyboard.Type("1\r2\r");
    benchmark::DoNotOptimize(visit->RunVisit());
  }
  // The visit must have gone all the way: floor chosen, menu answered, ended.
  if (visit &&
      visit->console.model().Text().find("Twice your gold would be 2000.") == std::string::npos) {
    state.SkipWithError("the visit did not reach the IGM's end");
  }
}
BENCHMARK(BM_LocalVisit)->Unit(benchmark::kMicrosecond);

void BM_ReadInstallation(benchmark::State& state) {
  static const char* const kFiles[] = {"ZORVANE.CFG",
                                       "MODEM.CFG",
                                       "TimeLeft.0",
                                       "C:\\DATA\\NAMELIST.DAT",
                                       "C:\\DATA\\PLAYERS.DAT",
                                       "C:\\DATA\\Stuff.Dat",
                                       "C:\\QUARN\\QuarnIgm.Cfg",
                                       "C:\\QUARN\\IGMLIST.DAT",
                                       "C:\\QUARN\\igmlist.txt",
                                       "C:\\QUARN\\FLOOR1.ZOR",
                                       "C:\\QUARN\\FLOOR1.IGM"};
  for (auto _ : state) {
    platform::MemFiles files;
    support::WriteInstallation(files, Options());
    for (const char* name : kFiles) {
      const std::unique_ptr<platform::TextReader> reader = files.OpenText(name);
      while (!reader->AtEnd()) benchmark::DoNotOptimize(reader->ReadLine());
    }
  }
}
BENCHMARK(BM_ReadInstallation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn::bench
