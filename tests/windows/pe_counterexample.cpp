// A DLL with one export too many, for the export check to reject.
extern "C" __declspec(dllexport) int QueryModule() { return 1; }
extern "C" __declspec(dllexport) int initialize() { return 2; }
