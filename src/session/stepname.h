// The breadcrumb texts that name the step in progress; a fault report prints the
// one in force after "Possible: ". In the order the program sets them.
#pragma once

#include <string>

namespace quarn {

inline constexpr const char* kStepHostConfig = "EL.CFG:";
inline constexpr const char* kStepHostConfigDone =
    "DATA directory not found... please run Install.";
inline constexpr const char* kStepReadingModem = "Reading Modem File";
// "ModCFG1: [" + modem file name + "]"
std::string StepModemRead(const std::string& modemFileName);
inline constexpr const char* kStepModemOpen = "ModCFG2";
inline constexpr const char* kStepModemDone = "ModCFG3";
inline constexpr const char* kStepLoadTime = "Gosub LoadTime";
inline constexpr const char* kStepHostTables = "STUFF.DAT is i/c.";
inline constexpr const char* kStepUnknown = "Unknown.";
inline constexpr const char* kStepTitle = "Title/1";
inline constexpr const char* kStepBegin = "Begin/2";
inline constexpr const char* kStepInitFile = "Attempting to InitFile (in$)";
inline constexpr const char* kStepInitFileDone = "Finished Init of In$";

}  // namespace quarn
