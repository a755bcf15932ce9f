#include <unistd.h>

#include "platform/linux/linux.h"

// Alone in this file: the terminal database header defines a macro for every
// capability name.
#include <curses.h>
#include <term.h>

namespace quarn::platform {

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

}  // namespace quarn::platform
