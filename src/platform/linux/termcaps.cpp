#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <string>

#include "platform/linux/linux.h"

// Alone in this file: the terminal database header defines a macro for every
// capability name.
#include <curses.h>
#include <term.h>

namespace quarn::platform {

namespace {

// The capability's text, "" when the terminal lacks it. Read through the
// header's macros, not looked up by name: a lookup by name builds (and keeps)
// a table of every name the first time.
std::string Capability(const char* text) {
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

// The terminal database reader keeps buffers of 32 KB and more on the stack;
// run on a stack of its own that is given back after, they leave a node's own
// stack as small as a headless one. (The address sanitizer cannot follow a
// switch of stacks: there the work runs in place.)
constexpr size_t kBorrowedStack = 256 * 1024;
constexpr size_t kGuardPage = 4096;

// Kept in the borrowed area itself, so a headless node never touches it.
struct StackSwitch {
  ucontext_t caller, worker;
  const std::function<void()>* work = nullptr;
  std::exception_ptr fault;
};
StackSwitch* currentSwitch = nullptr;

void RunBorrowedWork() {
  try {
    (*currentSwitch->work)();
  } catch (...) {
    currentSwitch->fault = std::current_exception();
  }
}

void OnBorrowedStack(const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kInPlace = true;
#else
  constexpr bool kInPlace = false;
#endif
  constexpr size_t kArea = kGuardPage + kBorrowedStack + sizeof(StackSwitch);
  void* const area = kInPlace ? MAP_FAILED
                              : mmap(nullptr, kArea, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (area == MAP_FAILED) return work();
  char* const bytes = static_cast<char*>(area);
  auto* const change = new (bytes + kGuardPage + kBorrowedStack) StackSwitch;
  bool ran = false;
  if (mprotect(area, kGuardPage, PROT_NONE) == 0 && getcontext(&change->worker) == 0) {
    change->worker.uc_stack.ss_sp = bytes + kGuardPage;
    change->worker.uc_stack.ss_size = kBorrowedStack;
    change->worker.uc_link = &change->caller;
    change->work = &work;
    currentSwitch = change;
    makecontext(&change->worker, RunBorrowedWork, 0);
    ran = swapcontext(&change->caller, &change->worker) == 0;
  }
  const std::exception_ptr fault = std::move(change->fault);
  change->~StackSwitch();
  munmap(area, kArea);
  if (!ran) return work();
  if (fault) std::rethrow_exception(fault);
}

bool CanPlaceCursor() {
  int error = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return true;  // unknown: not ours to judge
  const bool can = !Capability(cursor_address).empty();
  del_curterm(cur_term);
  set_curterm(before);
  return can;
}

bool LoadCaps(TerminalCaps& caps) {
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
  caps.cup = Capability(cursor_address);
  caps.smcup = Capability(enter_ca_mode);
  caps.rmcup = Capability(exit_ca_mode);
  caps.clear = Capability(clear_screen);
  caps.sgr0 = Capability(exit_attribute_mode);
  caps.setaf = Capability(set_a_foreground);
  caps.setab = Capability(set_a_background);
  caps.bold = Capability(enter_bold_mode);
  caps.blink = Capability(enter_blink_mode);
  caps.cnorm = Capability(cursor_normal);
  caps.colours = std::max(0, static_cast<int>(max_colors));
  // With automatic margins and no delayed wrap, a glyph in the bottom-right
  // corner scrolls the whole screen up.
  caps.lastCellSafe = !auto_right_margin || eat_newline_glitch;
  del_curterm(cur_term);
  set_curterm(before);
  return !caps.cup.empty();
}

}  // namespace

bool TerminalCanPlaceCursor() {
  bool can = true;
  OnBorrowedStack([&can] { can = CanPlaceCursor(); });
  return can;
}

bool LoadTerminalCaps(TerminalCaps& caps) {
  bool loaded = false;
  OnBorrowedStack([&caps, &loaded] { loaded = LoadCaps(caps); });
  return loaded;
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
