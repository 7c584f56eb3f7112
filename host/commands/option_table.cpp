/*
 * Looks up and checks the options given on a command line, from the entries that addOptions stored
 * at registration. Each entry points to its CLI11 option, so the answers mean something only once
 * CLI11 has parsed. Sets of outputs are bit masks: an option suits an output when its mask has
 * that output's bit.
 */
#include "host/commands/option_table.h"

#include "host/base/host_error.h"
#include "host/outputs/video_output.h"

namespace skelmir::host {

namespace {

unsigned bit(OutputKind kind) { return 1u << static_cast<unsigned>(kind); }

// How a refusal names the output: PNG files and folders alike.
std::string refusalName(OutputKind kind) {
    return kind == OutputKind::Png || kind == OutputKind::PngSequence ? "PNG output" : outputKindName(kind);
}

}  // namespace

OutputKinds kindsOf(std::initializer_list<OutputKind> kinds) {
    OutputKinds out = 0;
    for (OutputKind k : kinds) out |= bit(k);
    return out;
}

CLI::Option* GivenOptions::option(const std::string& name) const {
    for (const Entry& e : entries) {
        if (e.name == name) return e.option;
    }
    throw HostError("no option " + name);
}

bool GivenOptions::given(const std::string& name) const { return option(name)->count() > 0; }

void GivenOptions::checkGoesWith(OutputKind kind) const {
    for (const Entry& e : entries) {
        if (e.option->count() == 0 || (e.kinds & bit(kind)) != 0) continue;
        throw usageError(!e.refusal.empty() ? e.refusal : e.name + " does not go with " + refusalName(kind) + e.whyNot);
    }
}

std::vector<std::string> GivenOptions::forEachTrack() const {
    std::vector<std::string> out;
    for (const Entry& e : entries) {
        if (!e.toEachTrack || e.option->count() == 0) continue;
        // CLI11 gives a flag a type size of 0; a repeated flag still goes out once.
        if (e.option->get_type_size() == 0) {
            out.push_back(e.name);
            continue;
        }
        // The = keeps a negative value with its option, as in --loudness=-14.
        for (const std::string& value : e.option->results()) out.push_back(e.name + "=" + value);
    }
    return out;
}

}  // namespace skelmir::host
