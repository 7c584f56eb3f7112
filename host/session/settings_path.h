// Where the plug-in's settings file lives when --settings is not given:
// $XDG_CONFIG_HOME/skelmir/Skelmir.ini, or ~/.config/skelmir/Skelmir.ini when
// XDG_CONFIG_HOME is unset, empty or not an absolute path.
#pragma once

#include <string>

namespace skelmir::host {

std::string defaultSettingsPath();

}  // namespace skelmir::host
