// Test support for the script folder: a DoorSession on the platform doubles
// with a remote caller, scripts written into an in-memory home directory, and
// a run of the runner until the session ends.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fakes.h"
#include "script/runner.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::script::testkit {

inline constexpr const char* kHome = "C:\\QUARN\\";
inline constexpr const char* kDataDirectory = "C:\\DATA\\";
inline constexpr const char* kHostHeader = "ZORVANE IGM SCRIPT: TEST";
// What a caller receives when an IGM's script ends.
inline constexpr std::string_view kCompleted = "\r\n\x1b[1;34;40m--- Script completed.\r\n";

// A script file: the header, then the lines, each ended by CR LF.
inline std::string Script(std::initializer_list<std::string_view> lines,
                          std::string_view header = kHostHeader) {
  std::string text = std::string(header) + "\r\n";
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The text without its backtick colour codes (each backtick and the byte
// after it), as the screen shows it.
inline std::string Plain(std::string_view colourText) {
  std::string text;
  for (size_t i = 0; i < colourText.size(); ++i) {
    if (colourText[i] == '`') {
      ++i;
    } else {
      text += colourText[i];
    }
  }
  return text;
}

struct ScriptRig : platform::FakePlatform {
  DoorSession session;

  explicit ScriptRig(platform::Keyboard* keys = nullptr) {
    session.platform = Wire();
    if (keys != nullptr) session.platform.keyboard = keys;
    session.homeDirectory = kHome;
    session.host.dataDirectory = kDataDirectory;
    session.modem.port = 1;
    int16_t irq = 0;
    serial.Open(session.modem, irq);
  }

  void Put(const std::string& name, std::string bytes) {
    files.Put(kHome + name, std::move(bytes));
  }

  // Opens the script as start-up does and runs it; true when the session ended.
  bool Run(const std::string& name = "TEST.IGM") {
    session.runner.currentScript = name;
    try {
      InitFile(session, name);
      RunScript(session);
    } catch (const SessionOver&) {
      return true;
    }
  }

  // Runs lines of an IGM's script (ElevatorMode off).
  bool RunLines(std::initializer_list<std::string_view> lines) {
    session.runner.elevatorMode = false;
    Put("TEST.IGM", Script(lines));
    return Run();
  }

  // Screen rows 1-24, trailing blanks and trailing empty rows removed.
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= platform::kScrollRows; ++row) {
      rows.push_back(TrimRight(console.model().RowText(row)));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::string Screen() const { return console.model().Text(); }
};

}  // namespace quarn::script::testkit
