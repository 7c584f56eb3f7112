// The GStreamer plugin "skelmir" (libgstskelmir.so), which holds the one
// element skelmirvis.
#include <gst/gst.h>

#include "gst/skelmir_vis.h"
#include "host/base/output_file.h"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    // A player's signals are the player's own.
    skelmir::host::leaveSignalsAlone();
    return gst_element_register(plugin, "skelmirvis", GST_RANK_NONE, SKELMIR_TYPE_VIS);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, skelmir,
                  "Skelmir's fractal visuals for music, as a visualization for players and pipelines", registerElements,
                  SKELMIR_VERSION, "Proprietary", "Skelmir", "The Skelmir developers")
