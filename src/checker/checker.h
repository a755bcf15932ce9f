// The script checker over files: control files (.ZOR, .LOR) and the first
// script they name, scripts, and the scripts those /LOAD:, each read through
// the platform's files exactly as the runner reads them. It only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "checker/findings.h"
#include "script/state.h"

namespace quarn::platform {
class Files;
}

namespace quarn::checker {

// No dialect given: a script's comes from its control file, else its header.
inline constexpr std::optional<script::Dialect> kDialectFromHeader = std::nullopt;

class Checker {
 public:
  // dialect: script::Dialect::kHost or Dialect::kLord for the scripts named
  // directly, or kDialectFromHeader.
  Checker(platform::Files& files, std::optional<script::Dialect> dialect, Findings& findings)
      : files_(files), dialect_(dialect), findings_(findings) {}

  // Checks a file named by the author: IGMLIST.DAT and the control files its
  // entries name, a control file and its first script,
  // or a script; then every script they /LOAD:. A file checked before (by the
  // same name) is not checked again.
  void CheckPath(const std::string& path);

 private:
  void CheckControlFile(const std::string& path);
  // IGMLIST.DAT: each entry names a control file in the home directory.
  void CheckIgmList(const std::string& path);
  // home: the folder the names the script /LOAD:s are relative to, as the
  // runner reads them from its home directory whichever script names them.
  void CheckScript(const std::string& path, std::optional<script::Dialect> dialect,
                   const std::string& home);
  bool FirstVisit(const std::string& path);

  platform::Files& files_;
  std::optional<script::Dialect> dialect_;
  Findings& findings_;
  std::set<std::string> seen_;
};

// True when the file name is IGMLIST.DAT (case ignored).
bool IsIgmListName(const std::string& path);
// True when the name ends in .ZOR or .LOR (case ignored).
bool IsControlFileName(const std::string& path);

}  // namespace quarn::checker
