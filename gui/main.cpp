// Program entry of the tolvo device exerciser. The windows come from the window module, loaded only when one is
// shown.
#include "gui/window_module.h"

#include <new>

int main(int argc, char** argv) {
    windowSystem = &windowsOnDemand;
    try {
        // The interpreter object lives in main, so that it is gone (its script files closed) before the static
        // objects, the device interface among them, are destroyed at exit.
        Zarn za;
        theApp.OnInit(argc, argv, za);
        // Every way the program ends comes here. The script files still open are closed first: bytes that could
        // not be written to them are said, and the exit code shows it.
        nAppExitCode = za.closeFilesForExit();
    } catch (const std::bad_alloc&) {
        // Start-up ran out of memory after the buffers were had (a run reports its own failures).
        bail("Memory Allocation Error.");
    }
    return nAppExitCode;
}
