#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/linux/linux.h"

// Alone in this file: the terminal database header defines a macro for every
// capability name.
#include <curses.h>
#include <term.h>

namespace quarn::platform {

namespace {

// The capability's text, "" when the terminal lacks it.
std::string Capability(const char* name) {
  const char* text = tigetstr(const_cast<char*>(name));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return std::string();
  return text;
}

// Padding ("$<5>", "$<2*/>") is for terminals at low baud rates on real
// lines: a pseudo-terminal or a console needs none.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = p + 2;
      while (*close != '\0' && *close != '>') ++close;
      if (*close == '>') {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

bool TerminalCanPlaceCursor() {
  int error = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return true;  // unknown: not ours to judge
  const char* place = tigetstr(const_cast<char*>("cup"));
  const bool can = place != nullptr && place != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(before);
  return can;
}

bool LoadTerminalCaps(TerminalCaps& caps) {
  int error = 0;
  TERMINAL* const before = cur_term;
  bool known = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
  // A TERM the terminal database does not know should not leave the sysop with
  // a blank screen: the common ANSI terminal types stand in.
  for (const char* fallback : {"xterm", "ansi", "vt100"}) {
    if (known) break;
    known = setupterm(fallback, STDOUT_FILENO, &error) == OK;
  }
  if (!known) return false;
  caps.cup = Capability("cup");
  caps.smcup = Capability("smcup");
  caps.rmcup = Capability("rmcup");
  caps.clear = Capability("clear");
  caps.sgr0 = Capability("sgr0");
  caps.setaf = Capability("setaf");
  caps.setab = Capability("setab");
  caps.bold = Capability("bold");
  caps.blink = Capability("blink");
  caps.cnorm = Capability("cnorm");
  caps.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  // With automatic margins and no delayed wrap, a glyph in the bottom-right
  // corner scrolls the whole screen up.
  caps.lastCellSafe =
      tigetflag(const_cast<char*>("am")) <= 0 || tigetflag(const_cast<char*>("xenl")) > 0;
  del_curterm(cur_term);
  set_curterm(before);
  return !caps.cup.empty();
}

std::string ExpandCapability(const std::string& capability, int first, int second) {
  if (capability.empty()) return std::string();
  const char* text = tiparm(capability.c_str(), first, second);
  return text == nullptr ? std::string() : WithoutPadding(text);
}

std::string PlainCapability(const std::string& capability) {
  return WithoutPadding(capability.c_str());
}

}  // namespace quarn::platform
