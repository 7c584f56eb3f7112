// skelmirvis: Skelmir as a GStreamer visualization (element class
// "Visualization"), built on GStreamer's own base class for them,
// GstAudioVisualizer, so that playbin takes it as its vis-plugin.
//
// The base class negotiates the formats, keeps the buffer pool, drops late
// frames (QoS), stamps and pushes each frame. Which frames there are is the
// element's: the base class would draw one frame per block of samples as
// they happen to arrive, at irregular times, while render's frame n shows
// sample floor(n * rate / fps) of the track. So the element's sink pad
// keeps the stream's sound (gst/stream_sound.h), and for each frame whose
// sound is whole it hands the base class one small block stamped with that
// frame's time; the base class's render call then draws the frame with the
// engine (gst/vis_host.h).
#pragma once

#include <gst/pbutils/gstaudiovisualizer.h>

G_BEGIN_DECLS

#define SKELMIR_TYPE_VIS (skelmir_vis_get_type())
G_DECLARE_FINAL_TYPE(SkelmirVis, skelmir_vis, SKELMIR, VIS, GstAudioVisualizer)

G_END_DECLS
