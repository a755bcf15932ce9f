#include "platform/files.h"

#include "session/fault.h"

namespace quarn::platform {

std::string Files::ReadBytes(const std::string& path) {
  throw Fault("cannot read " + path + " whole here", path);
}

std::vector<std::string> Files::FileNames(const std::string& folder) {
  throw Fault("cannot list " + folder + ": no folders here", folder);
}

// The Fault carries the parent, since the new folder's full name is never settled here.
std::string Files::MakeNewFolder(const std::string& parent, const std::string& prefix) {
  throw Fault("cannot create a folder " + prefix + " in " + parent + ": no folders here", parent);
}

void Files::MakeFolder(const std::string& path) {
  throw Fault("cannot create " + path + ": no folders here", path);
}

bool Files::RemoveTree(const std::string&) { return false; }

}  // namespace quarn::platform
