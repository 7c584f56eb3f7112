/*
 * Skelmir plug-in ABI: the one header a host needs to load Skelmir.svp.
 *
 * Plain C (C11), usable from C and C++. A host loads the library, looks up
 * the single exported function QueryModule, and calls everything else
 * through the descriptor it returns, in this order:
 *
 *     initialize();              once, on the thread that will render
 *     loadSettings(iniPath);     builds the shapes
 *     render(...);               once per video frame
 *     saveSettings(iniPath);     whenever the settings should be kept
 *
 * Threads. The module starts no thread and locks nothing, and the four entry
 * points share one state record. So:
 *   - QueryModule may be called from any thread at any time, also while
 *     another call runs.
 *   - initialize, loadSettings, render and saveSettings may each be called
 *     from any thread, but never two at once, not even two renders: each
 *     call returns before the next one starts. Calls from different threads
 *     must be ordered by the host (a lock, a join, a queue), so that each
 *     sees what the one before it wrote.
 *   - Each thread has a random generator of its own. initialize seeds the
 *     calling thread's; render draws from the calling thread's. Call render
 *     on the thread that called initialize: elsewhere the pictures are the
 *     same on every run (see render).
 *
 * Ownership. The descriptor and the name text it points to belong to the
 * module; they never change and stay valid until the host unloads the
 * library. The pixel buffer, the AudioFrame and the path texts belong to
 * the host; the module uses them only during the call that receives them
 * and keeps no pointer to them.
 *
 * No entry point reports an error: render, saveSettings and loadSettings
 * always return 1.
 *
 * Loading the plug-in and drawing with it:
 *
 *     #include "plugin/plugin_abi.h"
 *
 *     #ifdef _WIN32
 *     HMODULE library = LoadLibraryA("Skelmir.svp");
 *     SkelmirQueryModuleFn query = library == NULL ? NULL
 *         : (SkelmirQueryModuleFn)(void*)GetProcAddress(library, SKELMIR_QUERY_MODULE_NAME);
 *     #else
 *     void* library = dlopen("/path/to/Skelmir.svp", RTLD_NOW | RTLD_LOCAL);
 *     SkelmirQueryModuleFn query = library == NULL ? NULL
 *         : (SkelmirQueryModuleFn)dlsym(library, SKELMIR_QUERY_MODULE_NAME);
 *     #endif
 *     if (query == NULL) return;             // not a Skelmir plug-in
 *     const PluginDescriptor* plugin = query();
 *
 *     plugin->initialize();                   // on the thread that renders
 *     plugin->loadSettings("skelmir.ini");    // a missing file gives the defaults
 *     while (playing) {
 *         AudioFrame audio;
 *         analyse(&audio);                    // the host's spectrum of this frame
 *         clearOrFade(pixels);                // the module only brightens
 *         plugin->render(pixels, width, height, pitch, &audio);
 *         show(pixels);
 *     }
 *     plugin->saveSettings("skelmir.ini");
 *     // FreeLibrary(library) or dlclose(library): plugin is gone with it.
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
static_assert(offsetof(AudioFrame, spectrum) + SKELMIR_SPECTRUM_BINS == 1284, "spectrum[1] at byte 1284");
static_assert(sizeof(AudioFrame) == 1540, "AudioFrame is 1540 bytes");
#else
_Static_assert(offsetof(AudioFrame, spectrum) == 1028, "spectrum[0] at byte 1028");
_Static_assert(offsetof(AudioFrame, spectrum) + SKELMIR_SPECTRUM_BINS == 1284, "spectrum[1] at byte 1284");
_Static_assert(sizeof(AudioFrame) == 1540, "AudioFrame is 1540 bytes");
#endif

/* Sets up the module's state: writes the three seed points at the start of
   all six clouds, restarts the animation, and seeds the calling thread's
   random generator from the clock in whole seconds (two calls within one
   second give the same random numbers after them).

   Call it first, once, on the thread that will render, and then
   loadSettings: the shapes grow from the seed points it writes. Before the
   first initialize, loadSettings builds every shape from three points at
   (0, 0), and render, with a band width of 0, makes a band of almost every
   spectrum bin. Called again later, it puts the seed points back at the
   start of every cloud, so that the next loadSettings builds the shapes
   afresh; until then the shapes keep all but those three points. */
typedef void(SKELMIR_CALL* SkelmirInitializeFn)(void);

/* Draws one frame into the host's buffer and returns 1. The pixel of column
   x, row y is pixels[x + y * pitch]; pitch counts pixels, not bytes, and is
   at least width. Pixels are 0xTTRRGGBB. The module only brightens (ORs
   colours into) what the buffer holds, never clears it, and never touches
   anything outside 0 <= x < width, 0 <= y < height. width and height must
   be positive, and audio must point at a whole AudioFrame.

   The random placement of each frame comes from the calling thread's
   generator, which initialize seeds. On a thread that never called
   initialize the generator starts from 1, so that for the same audio its
   frames are the same on every run.

   render itself allocates no memory and takes no lock. The one exception
   lies in the C run-time library: the first time a thread uses the
   generator, the run time sets up that thread's copy of its state, which
   allocates a few bytes (and may lock while doing so). On the thread that
   called initialize this has happened already. The first full frame after
   initialize or loadSettings also lists the clouds' points for drawing,
   inside the module's state, and so takes a little longer than the others.
   Scratch arrays live on the calling thread's stack: up to about 16 KiB. */
typedef int(SKELMIR_CALL* SkelmirRenderFn)(uint32_t* pixels, int width, int height, int pitch, const AudioFrame* audio);

/* Writes the settings as last loaded into the section "Skelmir Arc" of the
   settings file at iniPath (a NUL-terminated path), leaving the rest of the
   file as it was. Before the first loadSettings it writes nothing, so that
   an early save cannot replace a user's settings with empty ones. Changes
   nothing in the module. Returns 1 whatever happens. */
typedef int(SKELMIR_CALL* SkelmirSaveSettingsFn)(const char* iniPath);

/* Reads the settings from the section "Skelmir Arc" of the file at iniPath
   (a NUL-terminated path; missing keys, or a missing file, give the
   defaults; a map-pair text that does not parse keeps the pair it had) and
   rebuilds all six shapes. Returns 1 whatever happens.

   Each build grows from the three points at the start of its cloud and
   overwrites them, so a second loadSettings without initialize in between
   builds every shape from the points the first build left there: the shapes
   then in general differ from the first load's, even from the same file. To
   load settings as the first load would, call initialize, then loadSettings
   (initialize also restarts the animation and reseeds the generator). */
typedef int(SKELMIR_CALL* SkelmirLoadSettingsFn)(const char* iniPath);

/*
 * The module's one descriptor. On 32-bit Windows every field is one 32-bit
 * word and the host finds fields by position; on 64-bit builds the order
 * stays and pointers take their native width. It is complete when the
 * library is loaded, never changes, and is the module's: the host reads it
 * and never writes it.
 */
typedef struct PluginDescriptor {
    /* Always 0. For the host; the module never reads it. */
    int32_t version;
    /* Display name, "Skelmir Arc": a NUL-terminated text of the module's,
       valid while the library is loaded. Also the section name of the
       settings file, so the two are always the same text. */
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
   no side effect, the same address on every call; callable from any thread
   at any time. */
typedef const PluginDescriptor*(SKELMIR_CALL* SkelmirQueryModuleFn)(void);

/* Exported name of QueryModule, for dlsym / GetProcAddress. */
#define SKELMIR_QUERY_MODULE_NAME "QueryModule"

#ifdef __cplusplus
}
#endif

#endif /* SKELMIR_PLUGIN_ABI_H */
