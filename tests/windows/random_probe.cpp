// A DLL around the module's per-thread generator alone, so that a host can
// see each thread's numbers directly: the plug-in file shows them only
// through the pictures it draws.
#include "platform/random.h"

extern "C" __declspec(dllexport) int probeDraw() { return skelmir::nextRandom(); }
extern "C" __declspec(dllexport) void probeSeed(unsigned seed) { skelmir::seedRandom(seed); }
