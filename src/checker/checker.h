// The script checker over files: control files (.ZOR, .LOR) and the first
// script they name, scripts, and the scripts those /LOAD:, each read through
// the platform's files exactly as the runner reads them. It only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // same name) is not checked again. A folder is checked as a home directory
  // (CheckFolder).
  void CheckPath(const std::string& path);

 private:
  // Every control file of the folder, the elevator script when there is one,
  // and what they reach; then, each with a note, the scripts none of them
  // reaches (a /LOAD: name that macros build is not followed), read in the
  // dialect of their headers.
  void CheckFolder(const std::string& path, const std::vector<std::string>& names);
  // True when the file reads as a script: an .IGM name or a script header.
  bool LooksLikeScript(const std::string& path);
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
