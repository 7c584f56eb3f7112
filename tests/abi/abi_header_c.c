/* The ABI header must compile alone as strict C. */
#include "plugin/plugin_abi.h"

_Static_assert(sizeof(AudioFrame) == 1540, "AudioFrame size");

const PluginDescriptor* skelmirAbiCheck(SkelmirQueryModuleFn query);
const PluginDescriptor* skelmirAbiCheck(SkelmirQueryModuleFn query) { return query(); }
