// Signals in the middle of the work: Ctrl-C leaves no temporary file or
// folder, and a render killed outright takes the renders it started with it.
#include <gtest/gtest.h>

#include "commands/command_test.h"

using namespace hosttest;

namespace {

// `demo` makes its music in a private temporary folder; Ctrl-C while it
// renders removes the folder with the music in it.
TEST_F(Cli, InterruptedDemoLeavesNoTemporaryFolder) {
    const std::string tmp = folder.file("tmp");
    runShell("mkdir " + quote(tmp));
    const std::string command = "cd " + quote(folder.path()) + "; TMPDIR=" + quote(tmp) +
                                " XDG_CONFIG_HOME=" + quote(folder.path()) + " timeout -s KILL 60 " + quote(SKELMIR_EXE) +
                                " demo -o demo.mp4 --plugin " + quote(SKELMIR_PLUGIN) +
                                " & p=$!; "
                                // Rendering has begun once the video's temporary is there.
                                "for i in $(seq 400); do ls -A | grep -q part && break; sleep 0.025; done; "
                                "echo folders=$(ls -A " +
                                quote(tmp) + " | wc -l); kill -INT $p; wait $p; echo exit=$?";
    const RunResult r = runShell(command);
    EXPECT_TRUE(contains(r.output, "folders=1\n")) << "the temporary folder never appeared\n" << r.output;
    EXPECT_TRUE(contains(r.output, "exit=130")) << r.output;
    EXPECT_EQ(runShell("ls -A " + quote(tmp)).output, "") << "left in the temporary folder";
    EXPECT_FALSE(contains(runShell("ls -A " + quote(folder.path())).output, "part")) << r.output;
}

// SIGKILL cannot be caught, so the parent of a --jobs render cannot stop its
// children; they must see it go and end, removing their temporaries.
TEST_F(Cli, KilledJobsRenderTakesItsChildrenWithIt) {
    // Five minutes of music each (silence would be encoded in a moment).
    std::vector<float> music = beatLoop(8000, 300.0);
    for (std::size_t i = 0; i < music.size() / 2; ++i) music[i] = music[2 * i];
    music.resize(music.size() / 2);
    for (const char* name : {"a.wav", "b.wav"}) writeWav(folder.file(name), 8000, 1, music);
    const std::string out = folder.file("videos");
    const std::string command =
        "XDG_CONFIG_HOME=" + quote(folder.path()) + " " + quote(SKELMIR_EXE) + " render " + quote(folder.file("a.wav")) +
        " " + quote(folder.file("b.wav")) + " -o " + quote(out) + "/ --jobs 2 --size 64x48 --plugin " +
        quote(SKELMIR_PLUGIN) +
        " & p=$!; "
        // Both children are encoding once both temporaries are there.
        "for i in $(seq 400); do [ $(ls -A " +
        quote(out) +
        " 2>/dev/null | grep -c part) = 2 ] && break; sleep 0.025; done; "
        "kids=$(pgrep -P $p | tr '\\n' ' '); echo children=$(echo $kids | wc -w); kill -KILL $p; "
        // A child that has ended is gone, or a zombie nobody reaps; one that
        // goes on takes seconds more.
        "for i in $(seq 60); do alive=0; for k in $kids; do "
        "grep -qs '^State:.*[RSD]' /proc/$k/status && alive=$((alive+1)); done; [ $alive = 0 ] && break; "
        "sleep 0.05; done; echo alive=$alive; for k in $kids; do kill -KILL $k 2>/dev/null; done";
    const RunResult r = runShell(command);
    EXPECT_TRUE(contains(r.output, "children=2\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "alive=0\n")) << "the children went on rendering\n" << r.output;
    EXPECT_FALSE(contains(runShell("ls -A " + quote(out)).output, "part")) << "a child left its temporary";
}

}  // namespace
