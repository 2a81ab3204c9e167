// Program entry of the tolvo device exerciser.
#include "gui/gui.h"

int main(int argc, char** argv) {
    windowSystem = &wxWindowSystem;
    {
        // The interpreter object lives in main, so that it is gone (its script files closed) before the static
        // objects, the device interface among them, are destroyed at exit.
        Zarn za;
        theApp.OnInit(argc, argv, za);
        nAppExitCode = za.exitCode;
    }
    return nAppExitCode;
}
