// A screenful of coloured text through ColourOut (the console model and the
// ANSI bytes for a remote caller), its two halves, and a plain copy of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/ansi.h"
#include "door/colourout.h"
#include "door/screen.h"
#include "platform/console.h"
#include "session/doorsession.h"
#include "support/rig.h"

namespace quarn::bench {
namespace {

// 24 rows of about 79 visible characters, a colour code every few words.
std::string Screenful() {
  static const char* const kWords[] = {"`2Welcome",    "to",       "the",     "`!elevator,",
                                       "`7traveller.", "`4Floor",  "`$seven", "`7holds",
                                       "the",          "`#tavern."};
  std::string text;
  for (int row = 0; row < 24; ++row) {
    std::string line;
    for (int w = row; line.size() < 90; ++w) line += std::string(kWords[w % 10]) + " ";
    text += line + "\r\n";
  }
  return text;
}

// A remote caller on port 1.
using Remote = support::Rig;

void BM_ColourOutScreenful(benchmark::State& state) {
  const std::string text = Screenful();
  Remote remote;
  for (auto _ : state) {
    door::ColourOut(remote.session, text);
    remote.serial.sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ColourOutScreenful);

void BM_LocalOutScreenful(benchmark::State& state) {
  const std::string text = Screenful();
  Remote remote;
  for (auto _ : state) door::LocalOut(remote.session, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalOutScreenful);

void BM_ToAnsiScreenful(benchmark::State& state) {
  const std::string text = Screenful();
  Random random(1.0);
  for (auto _ : state) benchmark::DoNotOptimize(door::ToAnsi(text, random));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToAnsiScreenful);

// A screen file of about a megabyte that runs on without line breaks: lines of
// eight pieces, each a colour code and eight letters, shown to a remote caller.
void BM_ShowScreenFile(benchmark::State& state) {
  std::string line;
  for (int piece = 0; piece < 8; ++piece) {
    line += '`';
    line += "123456789"[piece % 9];
    line += std::string(4, "abcdefgh"[piece]) + std::string(4, "WXYZ"[piece % 4]);
  }
  std::string file;
  while (file.size() < 1000000) file += line + "\r\n";
  Remote remote;
  remote.Put("BIG.ANS", file);
  for (auto _ : state) {
    door::ShowScreenFile(remote.session, "BIG.ANS");
    remote.serial.sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ShowScreenFile)->Unit(benchmark::kMillisecond);

void BM_MemcpyScreenful(benchmark::State& state) {
  const std::string text = Screenful();
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyScreenful);

}  // namespace
}  // namespace quarn::bench
