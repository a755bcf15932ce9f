// The two ways out of a routine that are not a return. A Fault is whatever goes
// wrong at run time that no script error names (a file that cannot be opened, a
// disk error, a number out of range, a division by zero): thrown where it is
// found and caught only where a handler of the fault table is in force (see
// fault/reports.h). SessionOver ends the visit and unwinds to main (or the test).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quarn {

class Fault : public std::runtime_error {
 public:
  // file: the path of the file concerned, as the door named it ("" for none);
  // reason: the system's own words for it ("No such file or directory"), or "".
  explicit Fault(const std::string& what, std::string file = "", std::string reason = "")
      : std::runtime_error(what), file_(std::move(file)), reason_(std::move(reason)) {}
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

// Thrown to end the program; unwinds to main (or the test) with exit code 0.
struct SessionOver {
  bool sessionEnded = false;  // true when EndSession ran
};

}  // namespace quarn
