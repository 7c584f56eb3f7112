// The plug-in file's load and unload handler. The module needs nothing set up
// or torn down of its own: its state is a zeroed static record, and the run-time
// library does its own start-up and shut-down around this function.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
