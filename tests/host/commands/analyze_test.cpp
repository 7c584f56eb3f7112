// `skelmir analyze`: the report and the dump of every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/command_test.h"
#include "host/session/plugin_session.h"
#include "host/outputs/png_writer.h"

using namespace hosttest;

namespace {

// Runs the command once on the fixture's two-second beat, then checks the printed report by sample
// labels and the dump by its exact size.
TEST_F(Cli, AnalyzePrintsEveryBandAndDumpsTheFrames) {
    const std::string dump = folder.file("frames.bin");
    RunResult r = runSkelmir({"analyze", wav, "--fps", "25", "--dump", dump});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* band : {"burst 0", "burst 7", "flare 4", "orbit 3 right", "strong beats"}) {
        EXPECT_TRUE(contains(r.output, band)) << band << "\n" << r.output;
    }
    // 2 s at 25 fps gives 50 records of 1540 bytes, 77000 in all; a missing dump reads as -1 and
    // fails too.
    EXPECT_EQ(fileSize(dump), 50L * 1540);
}

}  // namespace
