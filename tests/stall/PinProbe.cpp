// A module of its own that a test loads and unloads, to see that pinning keeps it in memory.
#include "editor/ModulePin.h"

extern "C" __attribute__ ((visibility ("default"))) void corvantaProbePin()
{
    pinThisModule();
}
