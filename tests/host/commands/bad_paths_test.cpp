// Paths as a careless or hostile user names them: the input as the output,
// links, devices, named pipes, folders where files belong, names with
// colons or a leading '-'. Each is refused with its name or written as the
// kind of file it is; nothing else is ever replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "commands/command_test.h"
#include "host/outputs/png_writer.h"

using namespace hosttest;

namespace {

struct PathCase {
    const char* name;
    bool needsRoot;                 // device nodes
    std::string before;             // shell commands run first, in the folder
    std::vector<std::string> args;  // relative names are in the folder
    int exitCode;
    std::string message;  // empty: nothing to look for
    std::string after;    // a shell test run in the folder afterwards; must succeed
};

// The program run in `folder` (so that names may be relative), bounded so
// that a read of a pipe that never ends fails the row instead of hanging.
RunResult runIn(const TempDir& folder, const std::vector<std::string>& args) {
    std::string command = "cd " + quote(folder.path()) + " && XDG_CONFIG_HOME=" + quote(folder.file("config")) +
                          " timeout -s KILL 60 " + quote(SKELMIR_EXE);
    for (const auto& a : args) command += " " + quote(a);
    return runShell(command);
}

// A small background, bg.png, and a copy to compare it with, bg0.png.
void writeBackground(const TempDir& folder) {
    const std::vector<std::uint32_t> pixels(16 * 16, 0x306090);
    skelmir::host::writePng(folder.file("bg.png"), pixels.data(), 16, 16, 16);
    runShell("cp " + quote(folder.file("bg.png")) + " " + quote(folder.file("bg0.png")));
}

TEST(BadPaths, AreRefusedOrWrittenAsWhatTheyAre) {
    const bool root = geteuid() == 0;
    const std::string plugin = SKELMIR_PLUGIN;
    // One second at 60 fps: 60 records of 1540 bytes.
    const std::string records = "92400";
    const std::string size = "$(stat -c %s ";
    const std::vector<PathCase> cases = {
        // The output is the input, under its own name, a link or a hard link.
        {"dump onto its input",
         false,
         "cp in.wav t.wav",
         {"analyze", "t.wav", "--dump", "t.wav"},
         1,
         "cannot write t.wav: it is the input",
         "cmp -s in.wav t.wav"},
        {"dump onto a link to its input",
         false,
         "cp in.wav t.wav && ln -s t.wav link.wav",
         {"analyze", "t.wav", "--dump", "link.wav"},
         1,
         "cannot write link.wav: it is the same file as the input t.wav",
         "cmp -s in.wav t.wav && [ -L link.wav ]"},
        {"dump onto a hard link of its input",
         false,
         "cp in.wav t.wav && ln t.wav hard.wav",
         {"analyze", "t.wav", "--dump", "hard.wav"},
         1,
         "cannot write hard.wav: it is the same file as the input t.wav",
         "cmp -s in.wav t.wav"},
        {"png onto its settings file",
         false,
         "printf '[Skelmir Arc]\\n' > s.png",
         {"render", "in.wav", "-o", "s.png", "--settings", "s.png", "--plugin", plugin},
         1,
         "cannot write s.png: it is the input",
         "[ \"$(cat s.png)\" = '[Skelmir Arc]' ]"},
        // Devices and pipes are written to, never renamed over.
        {"dump into a device", true, "mknod null c 1 3", {"analyze", "in.wav", "--dump", "null"}, 0, "", "[ -c null ]"},
        {"y4m into a device",
         true,
         "mknod null.y4m c 1 3",
         {"render", "in.wav", "-o", "null.y4m", "--size", "32x32", "--plugin", plugin},
         0,
         "",
         "[ -c null.y4m ]"},
        {"dump into a named pipe",
         false,
         "mkfifo pipe && (timeout 30 cat pipe > got.bin 2>/dev/null &)",
         {"analyze", "in.wav", "--dump", "pipe"},
         0,
         "",
         "[ -p pipe ] && sleep 0.2 && [ " + size + "got.bin) = " + records + " ]"},
        // .mp4 and .mov seek back to write their index; .webm streams.
        {"mp4 into a named pipe",
         false,
         "mkfifo pipe.mp4",
         {"render", "in.wav", "-o", "pipe.mp4", "--size", "32x32", "--plugin", plugin},
         1,
         "cannot write pipe.mp4: it is a named pipe, and .mp4 needs a file it can seek in; write .webm or .y4m",
         "[ -p pipe.mp4 ]"},
        {"mov into a named pipe",
         false,
         "mkfifo pipe.mov",
         {"render", "in.wav", "-o", "pipe.mov", "--size", "32x32", "--plugin", plugin},
         1,
         "cannot write pipe.mov: it is a named pipe, and .mov needs a file it can seek in",
         "[ -p pipe.mov ]"},
        {"videos of each track, one into a named pipe",
         false,
         "cp in.wav b.wav && mkdir v && mkfifo v/b.mp4",
         {"render", "in.wav", "b.wav", "-o", "v/", "--size", "32x32", "--plugin", plugin},
         1,
         "cannot write v/b.mp4: it is a named pipe, and .mp4 needs a file it can seek in",
         "[ -p v/b.mp4 ] && [ ! -e v/in.mp4 ]"},
        {"webm into a named pipe",
         false,
         "mkfifo pipe.webm && (timeout 30 cat pipe.webm > got.webm 2>/dev/null &)",
         {"render", "in.wav", "-o", "pipe.webm", "--size", "32x32", "--plugin", plugin},
         0,
         "",
         "[ -p pipe.webm ] && sleep 0.2 && [ \"$(head -c 4 got.webm | od -An -tx1 | tr -d ' ')\" = 1a45dfa3 ]"},
        {"dump onto a disk",
         true,
         "mknod disk b 240 0",
         {"analyze", "in.wav", "--dump", "disk"},
         1,
         "cannot write disk: it is a block device",
         "[ -b disk ]"},
        {"settings onto a device",
         true,
         "mknod null c 1 3",
         {"settings", "null", "--force", "--plugin", plugin},
         1,
         "cannot write null: it is a device, not a file",
         "[ -c null ]"},
        {"settings onto a named pipe",
         false,
         "mkfifo pipe",
         {"settings", "pipe", "--force", "--plugin", plugin},
         1,
         "cannot write pipe: it is a named pipe",
         "[ -p pipe ]"},
        // Folders where a file belongs.
        {"dump onto a folder",
         false,
         "mkdir dir",
         {"analyze", "in.wav", "--dump", "dir"},
         1,
         "cannot write dir: it is a folder",
         "[ -d dir ]"},
        {"settings onto a folder",
         false,
         "mkdir s.ini",
         {"settings", "s.ini", "--force", "--plugin", plugin},
         1,
         "cannot write s.ini: it is a folder",
         "[ -d s.ini ]"},
        {"demo music onto a folder",
         false,
         "mkdir m.wav",
         {"demo", "--wav", "m.wav"},
         1,
         "cannot write m.wav: it is a folder",
         "[ -d m.wav ]"},
        {"frames into a file",
         false,
         "echo keep > frames",
         {"render", "in.wav", "-o", "frames/", "--plugin", plugin},
         1,
         "cannot create folder frames: a file of that name is in the way",
         "[ \"$(cat frames)\" = keep ]"},
        // Links are written through and stay links; a replaced file keeps
        // its permissions.
        {"dump through a link",
         false,
         "echo old > real.bin && ln -s real.bin link.bin",
         {"analyze", "in.wav", "--dump", "link.bin"},
         0,
         "",
         "[ -L link.bin ] && [ " + size + "real.bin) = " + records + " ]"},
        {"dump through a dangling link",
         false,
         "ln -s made.bin dangling.bin",
         {"analyze", "in.wav", "--dump", "dangling.bin"},
         0,
         "",
         "[ -L dangling.bin ] && [ " + size + "made.bin) = " + records + " ]"},
        {"dump over a private file",
         false,
         "echo old > private.bin && chmod 600 private.bin",
         {"analyze", "in.wav", "--dump", "private.bin"},
         0,
         "",
         "[ $(stat -c %a private.bin) = 600 ] && [ " + size + "private.bin) = " + records + " ]"},
        // Settings files that are not files.
        {"settings that are a folder",
         false,
         "mkdir s.ini",
         {"render", "in.wav", "-o", "x.png", "--settings", "s.ini", "--plugin", plugin},
         1,
         "settings file s.ini: it is a folder",
         "[ ! -e x.png ]"},
        {"settings that are a named pipe",
         false,
         "mkfifo s.ini",
         {"shape", "--settings", "s.ini", "-o", "x.png", "--plugin", plugin},
         1,
         "settings file s.ini: it is a named pipe",
         "[ ! -e x.png ]"},
        // What users keep is replaced only when they say so.
        {"demo music over a song",
         false,
         "cp in.wav song.wav",
         {"demo", "--wav", "song.wav"},
         1,
         "sound file song.wav already exists (add --force",
         "cmp -s in.wav song.wav"},
        {"demo music over a song, forced",
         false,
         "cp in.wav song.wav",
         {"demo", "--wav", "song.wav", "--force"},
         0,
         "",
         "! cmp -s in.wav song.wav && [ $(head -c 4 song.wav) = RIFF ]"},
        // The background is an input like the track: under its own name,
        // through a link, among the frames of a folder or the videos of
        // one per track.
        {"png onto its background",
         false,
         "cp bg.png c.png",
         {"render", "in.wav", "-o", "c.png", "--background", "c.png", "--plugin", plugin},
         1,
         "cannot write c.png: it is the input",
         "cmp -s bg.png c.png"},
        {"png onto a link to its background",
         false,
         "ln -s bg.png link.png",
         {"render", "in.wav", "-o", "link.png", "--background", "bg.png", "--plugin", plugin},
         1,
         "cannot write link.png: it is the same file as the input bg.png",
         "cmp -s bg.png bg0.png && [ -L link.png ]"},
        {"frames onto their background",
         false,
         "mkdir fr && cp bg.png fr/frame-000001.png",
         {"render", "in.wav", "-o", "fr/", "--background", "fr/frame-000001.png", "--plugin", plugin},
         1,
         "cannot write fr/frame-000001.png: it is the input",
         "cmp -s bg.png fr/frame-000001.png && [ ! -e fr/frame-000002.png ]"},
        {"frames onto a link to their background, further on",
         false,
         "mkdir fr && ln -s ../bg.png fr/frame-000003.png",
         {"render", "in.wav", "-o", "fr/", "--background", "bg.png", "--plugin", plugin},
         1,
         "cannot write fr/frame-000003.png: it is the same file as the input bg.png",
         "cmp -s bg.png bg0.png && [ ! -e fr/frame-000001.png ]"},
        {"videos of each track onto their background",
         false,
         "cp in.wav b.wav && mkdir v && ln -s ../bg.png v/b.mp4",
         {"render", "in.wav", "b.wav", "-o", "v/", "--background", "bg.png", "--plugin", plugin},
         1,
         "cannot write v/b.mp4: it is the same file as the input bg.png",
         "cmp -s bg.png bg0.png && [ ! -e v/in.mp4 ]"},
        // Tracks that are not files.
        {"track that is a named pipe",
         false,
         "mkfifo pipe.wav",
         {"render", "pipe.wav", "-o", "x.mp4", "--plugin", plugin},
         1,
         "pipe.wav: it is a named pipe (FIFO), not an audio file",
         "[ ! -e x.mp4 ]"},
    };
    for (const PathCase& c : cases) {
        if (c.needsRoot && !root) {
            std::printf("[  SKIPPED ] %s: making device nodes needs root\n", c.name);
            continue;
        }
        TempDir folder;
        writeWav(folder.file("in.wav"), 44100, 2, beatLoop(44100, 1.0));
        writeBackground(folder);
        const RunResult setup = runShell("cd " + quote(folder.path()) + " && " + c.before);
        ASSERT_EQ(setup.exitCode, 0) << c.name << ": " << setup.output;
        const RunResult r = runIn(folder, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(r.output, "skelmir: " + c.message))
                << c.name << "\nwanted: " << c.message << "\ngot: " << r.output;
        }
        const RunResult check = runShell("cd " + quote(folder.path()) + " && " + c.after);
        EXPECT_EQ(check.exitCode, 0) << c.name << ": after the run, this does not hold: " << c.after << "\n"
                                     << check.output << r.output;
        const RunResult left = runShell("ls -A " + quote(folder.path()));
        EXPECT_FALSE(contains(left.output, ".part-")) << c.name << "\n" << left.output;
    }
}

// Every file a command reads, whichever option names it, is refused by
// name when it is not a file, before anything is read or written: a named
// pipe would hang the run, a folder or a device read as nothing.
TEST(BadPaths, EveryInputIsAFileWhateverItsOption) {
    struct Input {
        std::vector<std::string> option;  // the bad file's name goes last
        std::string lead;                 // how the message names it
        std::string wanted;
    };
    struct Form {
        const char* name;
        bool needsRoot;
        std::string make;  // makes "bad"
        std::string kind;
    };
    const std::vector<Input> inputs = {
        {{}, "", "an audio file"},
        {{"--settings"}, "settings file ", "a settings file"},
        {{"--plugin"}, "plug-in ", "a plug-in file"},
        {{"--background"}, "background ", "a PNG or JPEG image"},
    };
    const std::vector<Form> forms = {
        {"a folder", false, "mkdir bad", "a folder"},
        {"a named pipe", false, "mkfifo bad", "a named pipe (FIFO)"},
        {"a device", true, "mknod bad c 1 3", "a device"},
    };
    const bool root = geteuid() == 0;
    for (const Form& form : forms) {
        if (form.needsRoot && !root) {
            std::printf("[  SKIPPED ] inputs that are %s: making device nodes needs root\n", form.name);
            continue;
        }
        for (const Input& input : inputs) {
            TempDir folder;
            writeWav(folder.file("in.wav"), 44100, 2, beatLoop(44100, 0.5));
            ASSERT_EQ(runShell("cd " + quote(folder.path()) + " && " + form.make).exitCode, 0);
            std::vector<std::string> args = {"render", input.option.empty() ? "bad" : "in.wav", "-o", "x.mp4"};
            if (!input.option.empty()) args.insert(args.end(), {input.option[0], "bad"});
            if (input.option.empty() || input.option[0] != "--plugin") args.insert(args.end(), {"--plugin", SKELMIR_PLUGIN});
            const RunResult r = runIn(folder, args);
            const std::string shown = "render " + (input.option.empty() ? "TRACK" : input.option[0]) + " " + form.name;
            EXPECT_EQ(r.exitCode, 1) << shown << "\n" << r.output;
            const std::string message = "skelmir: " + input.lead + "bad: it is " + form.kind + ", not " + input.wanted;
            EXPECT_TRUE(contains(r.output, message)) << shown << "\nwanted: " << message << "\ngot: " << r.output;
            EXPECT_EQ(runShell("ls -A " + quote(folder.path()) + " | grep -vx config").output, "bad\nin.wav\n") << shown;
        }
    }
}

// Names are handed to ffmpeg and to our own children so that none is read
// as a URL (a colon) or an option (a leading '-'), and a file named "-" is
// that file, not standard input.
TEST(BadPaths, NamesAreNeverReadAsUrlsOrOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> args;
        std::vector<std::string> videos;  // what must then be there, with sound
    };
    const std::vector<Case> cases = {
        {"colons", {"Intro: Part 1.wav"}, {"render", "Intro: Part 1.wav", "-o", "Out:1.mp4"}, {"Out:1.mp4"}},
        {"a webm with a colon", {"a:b.wav"}, {"render", "a:b.wav", "-o", "c:d.webm"}, {"c:d.webm"}},
        {"leading dashes", {"-x.wav"}, {"render", "-o", "./-y.mp4", "--", "-x.wav"}, {"-y.mp4"}},
        {"a dash among several",
         {"-x.wav", "y.wav"},
         {"render", "-o", "d/", "--", "-x.wav", "y.wav"},
         {"d/-x.mp4", "d/y.mp4"}},
        {"a file named -", {"-"}, {"render", "-o", "dash.mp4", "--", "-"}, {"dash.mp4"}},
    };
    for (const Case& c : cases) {
        TempDir folder;
        for (const auto& input : c.inputs) writeWav(folder.file(input), 22050, 2, beatLoop(22050, 0.5));
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"--size", "32x32", "--fps", "10", "--plugin", SKELMIR_PLUGIN});
        const RunResult r = runIn(folder, args);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        for (const auto& video : c.videos) {
            // ffprobe reads names as URLs too: hence file:.
            const std::string file = "file:" + folder.file(video);
            EXPECT_EQ(probe(file, "v:0", "nb_read_frames"), "5") << c.name << ": " << video << "\n" << r.output;
            EXPECT_EQ(probe(file, "a:0", "channels"), "2") << c.name << ": " << video;
        }
    }
}

// Output lost on standard output is a failure, with the reason.
TEST_F(Cli, WriteErrorsOnStandardOutputFail) {
    const std::vector<std::vector<std::string>> commands = {{"analyze", wav}, {"render", "--help"}, {"--version"}};
    for (const auto& args : commands) {
        std::string command = quote(SKELMIR_EXE);
        for (const auto& a : args) command += " " + quote(a);
        const RunResult r = runShell("{ " + command + " > /dev/full; }");
        EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "cannot write the standard output: No space left on device")) << command << "\n"
                                                                                                     << r.output;
    }
}

}  // namespace
