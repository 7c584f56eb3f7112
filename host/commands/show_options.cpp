/*
 * Works out which design a command starts with and which designs its show goes through.
 * loadStartingDesign() loads the first into the session, and its result is handed to showSetup(),
 * which builds the list, the order and the timing. ShowPlugins wraps the command's session and a
 * second one of the same plug-in as two slots, so that the show can load designs into either in
 * the same way.
 */
#include "host/commands/show_options.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/base/paths.h"

namespace skelmir::host {

class ShowPlugins::Slot : public DesignSlot {
public:
    explicit Slot(PluginSession& session) : session_(session) {}
    const PluginDescriptor& plugin() const override { return session_.plugin(); }
    void load(const ShowDesign& design) override {
        // An empty settings path stands for the plug-in's defaults, as in the ShowDesign that
        // loadStartingDesign() returns when no file was loaded.
        if (design.settings.empty()) {
            session_.loadDefaults();
        } else {
            session_.loadSettingsFile(design.settings);
        }
    }

private:
    PluginSession& session_;
};

// `first` is only referenced and must outlive this object. second_ is declared before the slots,
// so it exists when b_ takes its reference and is destroyed after it.
ShowPlugins::ShowPlugins(PluginSession& first, std::optional<std::uint32_t> seed)
    : second_(std::make_unique<PluginSession>(first.pluginPath(), seed)),
      a_(std::make_unique<Slot>(first)),
      b_(std::make_unique<Slot>(*second_)) {}

ShowPlugins::~ShowPlugins() = default;
DesignSlot& ShowPlugins::a() { return *a_; }
DesignSlot& ShowPlugins::b() { return *b_; }

void relateLookOptions(const GivenOptions& given) {
    CLI::Option* settings = given.option("--settings");
    CLI::Option* design = given.option("--design");
    // CLI11 records an exclusion on both options, so each pair is named once.
    design->excludes(settings);
    given.option("--designs")->excludes(settings)->excludes(design);
}

bool changesDesign(const LookOptions& looks) { return !looks.designs.empty() || looks.changeEvery.has_value(); }

ShowDesign showDesignOf(const DesignFile& file) { return {file.name, file.path, decayOf(file.path)}; }

ShowDesign loadStartingDesign(PluginSession& session, const std::string& settingsOption, const LookOptions& looks) {
    if (!looks.design.empty()) {
        const DesignFile file = findDesign(looks.design);
        ShowDesign design = showDesignOf(file);
        noteInput(file.path);
        session.loadSettingsFile(file.path);
        return design;
    }
    const std::string path = session.loadSettings(settingsOption);
    if (path.empty()) return {"defaults", "", std::nullopt};
    return {stem(path), path, decayOf(path)};
}

ShowSetup showSetup(const LookOptions& looks, const ShowDesign& start, bool everything, int fps,
                    std::optional<double> decay, std::optional<std::int64_t> seed) {
    ShowSetup setup;
    setup.fps = fps;
    setup.decay = decay;
    if (seed) {
        setup.seed = static_cast<std::uint64_t>(*seed);
    } else {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The multiplier is larger than any tv_nsec, so two different moments give different sums
        // before the process id is added. The id separates processes started at the same moment.
        setup.seed = static_cast<std::uint64_t>(now.tv_sec) * 1000000007u + static_cast<std::uint64_t>(now.tv_nsec) +
                     static_cast<std::uint64_t>(getpid());
    }
    if (changesDesign(looks)) setup.changeEvery = looks.changeEvery.value_or(defaults::kChangeEvery);
    // A named list keeps its order; all of them, or a folder's, are shown
    // in an order of the seed.
    const bool named = !looks.designs.empty() && looks.designs != "all" && !isFolder(looks.designs);
    const std::string which = !looks.designs.empty() ? looks.designs : "all";
    // With no list, no interval and no stepping, the show is the starting design alone.
    if (looks.designs.empty() && !looks.changeEvery && !everything) {
        setup.designs = {start};
        return setup;
    }
    // Stepping through them in a window needs none to be there.
    const bool stepping = looks.designs.empty() && !looks.changeEvery;
    for (const DesignFile& file : stepping ? allDesigns() : designsOf(which)) {
        setup.designs.push_back(showDesignOf(file));
    }
    // Only timed changes are shuffled: `--designs a,b` keeps its order, `--designs all` is
    // shuffled, and stepping by hand keeps the order of the list.
    setup.shuffle = !named && setup.changeEvery > 0;
    // A list from --designs stands as it is, without `start` being put first.
    if (!looks.designs.empty()) return setup;
    // Stepping through every design from the one given.
    startWith(setup, start);
    return setup;
}

}  // namespace skelmir::host
