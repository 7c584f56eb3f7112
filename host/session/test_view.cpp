#include "host/session/test_view.h"

#include "host/base/host_error.h"
#include "host/base/plugin_facts.h"
#include "host/session/plugin_session.h"
#include "host/session/settings_copy.h"

namespace skelmir::host {

namespace {

void checkRecipe(const std::string& recipe) {
    if (recipe.size() > 9) throw usageError("bad --recipe " + recipe + ": at most nine digits");
    for (char c : recipe) {
        if (c < '1' || c > '9') throw usageError("bad --recipe " + recipe + ": digits 1 to 9 only");
    }
}

// The test view always draws its horizontal axis across the middle row.
bool showsTestView(const std::vector<std::uint32_t>& pixels, Size size) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(size.height / 2) * size.width;
    int axis = 0;
    for (int x = 0; x < size.width; ++x) axis += (row[x] & 0x00FFFFFFu) == 0x00FF0000u;
    return axis >= size.width / 2;
}

}  // namespace

std::vector<std::uint32_t> drawTestView(const TestViewRequest& request) {
    checkRecipe(request.recipe);
    PluginSession session(request.plugin);
    SettingsCopy copy(session.settingsFile(request.settings));
    const std::string section = session.plugin().name;
    copy.set(section, kTestModeKey, "1");
    if (!request.recipe.empty()) copy.set(section, kTestSetKey, request.recipe);
    session.loadSettingsFile(copy.path());

    const Size size = request.size;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 0);
    const AudioFrame silence{};
    session.render(pixels.data(), size.width, size.height, size.width, silence);
    if (!showsTestView(pixels, size)) {
        throw HostError("plug-in " + session.pluginPath() +
                        " did not show its test view (it ignored TESTMODE=1 in the settings file)");
    }
    return pixels;
}

}  // namespace skelmir::host
