// Faults: whatever goes wrong at run time that no script error names (a file that
// cannot be opened, a disk error, a number out of range, a division by zero). A
// fault is thrown where it is found and caught only where a handler of the fault
// table is in force; see reports.h for the handlers' reports.
#pragma once

#include <stdexcept>
#include <string>

namespace quarn {

class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quarn
