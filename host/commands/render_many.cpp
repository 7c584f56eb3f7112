#include "host/commands/render_many.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"
#include "host/base/subprocess.h"
#include "host/commands/option_table.h"
#include "host/commands/render_plan.h"
#include "host/outputs/overlay.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

namespace {

struct Batch {
    std::string folder;
    std::string format;  // mp4 or webm
    int jobs = 1;
};

std::string videoOf(const Batch& batch, const std::string& input) {
    return batch.folder + "/" + stem(input) + "." + batch.format;
}

// The folder, the format and how many at once; a usage error when -o names
// a file.
Batch batchOf(const RenderOptions& options) {
    Batch batch;
    batch.jobs = options.jobs.value_or(defaults::kJobs);
    batch.format = options.format.value_or("mp4");
    if (options.output.empty()) throw usageError("several inputs need -o FOLDER");
    batch.folder = withoutTrailingSlashes(options.output);
    if (options.inputs.size() == 1 && !isFolder(batch.folder) && options.output.back() != '/') {
        bool namesAFile = true;
        try {
            outputKindOf(options.output);
        } catch (const HostError&) {
            namesAFile = false;
        }
        if (namesAFile) {
            throw usageError("--jobs and --format write one video per track into a folder, and " + options.output +
                             " names a file: leave them out, or end the folder's name with /");
        }
    }
    if (fileExists(batch.folder) && !isFolder(batch.folder)) {
        throw usageError("-o must name a folder for videos of each track, and " + batch.folder + " is not one");
    }
    return batch;
}

// No two tracks may land on the same video.
void checkNames(const RenderOptions& options, const Batch& batch) {
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (stem(options.inputs[i]) == stem(options.inputs[j])) {
                throw usageError(options.inputs[j] + " and " + options.inputs[i] + " would both be written to " +
                                 videoOf(batch, options.inputs[i]));
            }
        }
    }
}

// What each track's render would refuse of the files: the inputs as they
// are, and a video already there that is one of them, no file, or a pipe
// an .mp4 cannot go into.
void checkFiles(const RenderOptions& options, const Batch& batch, OutputKind kind) {
    for (const std::string& input : options.inputs) noteInput(input);
    if (!options.background.empty()) {
        checkBackgroundFile(options.background);
        noteInput(options.background);
    }
    if (!options.settings.empty()) noteInput(options.settings);
    if (!options.plugin.empty()) noteInput(options.plugin);
    for (const std::string& input : options.inputs) {
        const std::string video = videoOf(batch, input);
        if (fileKindOf(video) == FileKind::Missing) continue;
        checkOutputPath(video);
        checkStreamable(video, kind);
    }
}

// The command line of one track's render: the options given here, each
// value joined to its option, and the track after "--", so that a name
// starting with '-' is never read as an option.
std::vector<std::string> trackCommand(const GivenOptions* given, const Batch& batch, const std::string& input) {
    std::vector<std::string> argv = {executablePath(), "render", "--output=" + videoOf(batch, input), "--quiet"};
    if (given != nullptr) {
        const std::vector<std::string> passed = given->forEachTrack();
        argv.insert(argv.end(), passed.begin(), passed.end());
    }
    argv.insert(argv.end(), {"--", input});
    return argv;
}

struct Child {
    pid_t pid;
    std::string video;
};

// Starts the renders, `jobs` at a time, and waits for them all; returns how
// many failed.
int runAll(const RenderOptions& options, const GivenOptions* given, const Batch& batch) {
    std::size_t next = 0, done = 0;
    int failures = 0;
    std::vector<Child> running;
    const std::size_t total = options.inputs.size();
    while (done < total) {
        while (running.size() < static_cast<std::size_t>(batch.jobs) && next < total) {
            const std::string& input = options.inputs[next++];
            const pid_t pid = spawnInherited(trackCommand(given, batch, input));
            if (pid < 0) {
                error("cannot start a render of " + input);
                ++failures;
                ++done;
                continue;
            }
            registerChild(pid, SIGTERM);
            running.push_back({pid, videoOf(batch, input)});
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t pid = wait(&status);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        unregisterChild(pid);
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->pid != pid) continue;
            ++done;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) ++failures;
            const std::string line =
                "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + (ok ? "wrote " : "FAILED ") + it->video;
            ok ? note(line) : error(line);
            running.erase(it);
            break;
        }
    }
    return failures;
}

}  // namespace

int renderEachTrack(const RenderOptions& options, const GivenOptions* given) {
    const Batch batch = batchOf(options);
    checkNames(options, batch);
    // Every track's render would refuse what does not go together: refused
    // once, before anything is made.
    const OutputKind kind = batch.format == "webm" ? OutputKind::Webm : OutputKind::Mp4;
    if (given != nullptr) given->checkGoesWith(kind);
    planOutput(options, kind);
    checkFiles(options, batch, kind);
    makeFolder(batch.folder);
    return runAll(options, given, batch) == 0 ? 0 : kExitFailure;
}

}  // namespace skelmir::host
