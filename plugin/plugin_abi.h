/*
 * Skelmir plug-in ABI: the one header a host needs to load Skelmir.svp.
 *
 * Plain C, usable from C and C++. A host loads the library, looks up the
 * single exported function QueryModule, and calls everything else through
 * the descriptor it returns:
 *
 *     initialize();              once
 *     loadSettings(iniPath);     builds the shapes
 *     render(...);               once per video frame
 *     saveSettings(iniPath);     whenever the settings should be kept
 *
 * Calls come one at a time. No entry point reports an error: render,
 * saveSettings and loadSettings always return 1.
 */
#ifndef SKELMIR_PLUGIN_ABI_H
#define SKELMIR_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

/* Entry points use the C calling convention; on 32-bit Windows say so. */
#if defined(_WIN32) && !defined(_WIN64)
#define SKELMIR_CALL __cdecl
#else
#define SKELMIR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of waveform samples per channel that our own host puts into an
   AudioFrame (see AudioFrame.waveform). */
#define SKELMIR_WAVEFORM_SAMPLES 512

/* Number of spectrum bins per channel. */
#define SKELMIR_SPECTRUM_BINS 256

/*
 * The host's audio analysis for one video frame, passed to render by address
 * and only read. The module reads only spectrum[0][0..254] and
 * spectrum[1][0..254]; bytes 0..1027 are the host's own. The skelmir host
 * fills them as documented below; other hosts may put anything there.
 */
typedef struct AudioFrame {
    /* Bytes 0..3. Skelmir host: the position in the track of the middle of
       the analysis window, in milliseconds, in the host's byte order. */
    uint32_t positionMs;
    /* Bytes 4..1027. Skelmir host: 512 samples per channel around
       positionMs, 0 = left, 1 = right, unsigned 8-bit with 128 as silence
       (sample value s in -1..1 stored as 128 + 127 * s, rounded). */
    uint8_t waveform[2][SKELMIR_WAVEFORM_SAMPLES];
    /* Bytes 1028..1283 and 1284..1539: spectrum magnitudes 0..255, lowest
       frequency first; [0] from the left channel, [1] from the right.
       Entry 255 of either array is never read. */
    uint8_t spectrum[2][SKELMIR_SPECTRUM_BINS];
} AudioFrame;

#ifdef __cplusplus
static_assert(offsetof(AudioFrame, spectrum) == 1028, "spectrum[0] at byte 1028");
static_assert(offsetof(AudioFrame, spectrum) + SKELMIR_SPECTRUM_BINS == 1284,
              "spectrum[1] at byte 1284");
static_assert(sizeof(AudioFrame) == 1540, "AudioFrame is 1540 bytes");
#else
_Static_assert(offsetof(AudioFrame, spectrum) == 1028, "spectrum[0] at byte 1028");
_Static_assert(offsetof(AudioFrame, spectrum) + SKELMIR_SPECTRUM_BINS == 1284,
               "spectrum[1] at byte 1284");
_Static_assert(sizeof(AudioFrame) == 1540, "AudioFrame is 1540 bytes");
#endif

/* Sets up the module's state: seed points of all six clouds, the random
   generator (seeded from the clock, for the calling thread), the animation.
   Call once, before loadSettings. */
typedef void(SKELMIR_CALL* SkelmirInitializeFn)(void);

/* Draws one frame into the host's buffer and returns 1. The pixel of column
   x, row y is pixels[x + y * pitch]; pitch counts pixels, not bytes, and is
   at least width. Pixels are 0xTTRRGGBB. The module only brightens (ORs
   colours into) what the buffer holds, never clears it, and never touches
   anything outside 0 <= x < width, 0 <= y < height. width and height must
   be positive, and audio must point at a whole AudioFrame. */
typedef int(SKELMIR_CALL* SkelmirRenderFn)(uint32_t* pixels, int width, int height, int pitch,
                                           const AudioFrame* audio);

/* Writes the settings into the settings file at iniPath (a NUL-terminated
   path, used only during the call). Returns 1 whatever happens. */
typedef int(SKELMIR_CALL* SkelmirSaveSettingsFn)(const char* iniPath);

/* Reads the settings from the file at iniPath (missing keys take their
   defaults) and rebuilds the shapes. Returns 1 whatever happens. */
typedef int(SKELMIR_CALL* SkelmirLoadSettingsFn)(const char* iniPath);

/*
 * The module's one descriptor. On 32-bit Windows every field is one 32-bit
 * word and the host finds fields by position; on 64-bit builds the order
 * stays and pointers take their native width. The module never writes it.
 */
typedef struct PluginDescriptor {
    /* Always 0. For the host; the module never reads it. */
    int32_t version;
    /* Display name, "Skelmir Arc". Also the section name of the settings
       file, so the two are always the same text. */
    const char* name;
    /* Always 6. For the host; the module never reads it. */
    uint32_t requirements;
    /* Entry points, in this order. */
    SkelmirInitializeFn initialize;
    SkelmirRenderFn render;
    SkelmirSaveSettingsFn saveSettings;
    SkelmirLoadSettingsFn loadSettings;
} PluginDescriptor;

/* The one exported function: the address of the descriptor. No arguments,
   no side effect, the same address on every call. */
typedef const PluginDescriptor*(SKELMIR_CALL* SkelmirQueryModuleFn)(void);

/* Exported name of QueryModule, for dlsym / GetProcAddress. */
#define SKELMIR_QUERY_MODULE_NAME "QueryModule"

#ifdef __cplusplus
}
#endif

#endif /* SKELMIR_PLUGIN_ABI_H */
