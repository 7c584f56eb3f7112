// The plug-in file's own translation unit. Its reference to QueryModule makes
// the linker take the module's objects from the static library.
#include "plugin/entry_points.h"

namespace {
[[gnu::used]] const void* const keepQueryModule = reinterpret_cast<const void*>(&QueryModule);
}
