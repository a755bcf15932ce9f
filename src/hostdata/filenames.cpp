/*
 * Joins a base name and a node number with a dot; only NodeFileName turns node 0 into .CFG.
 */
#include "hostdata/filenames.h"

#include "session/text.h"

namespace quarn::hostdata {

std::string NodeFileName(std::string_view base, int16_t node) {
  return std::string(base) + (node == 0 ? std::string(".CFG") : "." + NumberText(node));
}

std::string TimeLeftFileName(int16_t node) {
  return std::string(kTimeLeftBase) + "." + NumberText(node);
}

}  // namespace quarn::hostdata
