// The door's own two files in HomeDirectory: the settings file (trips per day)
// and the floor list (the installed IGMs, one control-file name per floor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {
struct DoorSession;
}
namespace quarn::platform {
class TextReader;
}

namespace quarn::startup {

inline constexpr int kMaxIgms = 400;
inline constexpr int kIgmNameWidth = 15;

// Reads the settings file; a missing or short file is replaced by the defaults
// (TripsPerDay 3). A default file that cannot be written throws Fault.
void ReadSettings(DoorSession& session);
// Reads the floor list (at most 400 entries). Throws Fault when missing.
void ReadIgmList(DoorSession& session);
// The entries of an opened floor list as the door keeps them: a line each,
// cut or padded to kIgmNameWidth, at most kMaxIgms. Throws Fault as the reader does.
std::vector<std::string> ReadIgmListEntries(platform::TextReader& reader);

}  // namespace quarn::startup
