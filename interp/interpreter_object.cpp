// The interpreter object's construction and destruction, the module state shared by its runs, and the hooks.
#include "interp/zarn.h"

Zarn* pInterp = nullptr;
std::vector<DataVar> filenames;
std::vector<int> filenums;
int filenumber = -1;
Variant bi_ERR(0);

namespace interp {

bool (*userBreakHook)() = nullptr;
int userBreakInterval = 1;
int tokensBeforePoll = 1;
DataVar (*syscallHook)(const char* command) = nullptr;
bool (*cleanupHook)() = nullptr;
bool builtinResultUnused = false;
BuiltinTables generalBuiltins;

}  // namespace interp

Zarn::Zarn() : ext(".z"), searchPath(""), userPath("") {
    filenumber = -1;
    pInterp = this;
}

Zarn::~Zarn() {
    (void)closeFiles();
    if (pInterp == this) pInterp = nullptr;
}

bool Zarn::closeFiles() { return interp::cleanupHook == nullptr || interp::cleanupHook(); }

int Zarn::closeFilesForExit() {
    const bool written = closeFiles();
    return written || exitCodeGiven ? exitCode : interp::kFatalExitCode;
}
