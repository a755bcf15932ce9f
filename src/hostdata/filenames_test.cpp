/*
 * Checks the names built for nodes 0, 7 and 99, where node 0 swaps its number for CFG in two of
 * the three names.
 */
#include "hostdata/filenames.h"

#include <gtest/gtest.h>

namespace quarn::hostdata {
namespace {

TEST(NodeFileNames, NodeZeroUsesCfgButTheTimeLeftFileKeepsItsNumber) {
  struct Case {
    int16_t node;
    const char* config;
    const char* modem;
    const char* timeLeft;
  };
  for (const Case& c : {Case{0, "ZORVANE.CFG", "MODEM.CFG", "TimeLeft.0"},
                        Case{7, "ZORVANE.7", "MODEM.7", "TimeLeft.7"},
                        Case{99, "ZORVANE.99", "MODEM.99", "TimeLeft.99"}}) {
    EXPECT_EQ(HostConfigFileName(c.node), c.config) << c.node;
    EXPECT_EQ(ModemFileName(c.node), c.modem) << c.node;
    // Node 0 gives TimeLeft.0 here, because this name has no CFG form.
    EXPECT_EQ(TimeLeftFileName(c.node), c.timeLeft) << c.node;
  }
}

}  // namespace
}  // namespace quarn::hostdata
