// Reading through script file handles, shared by the file-handle and the console-input built-ins.
#pragma once

#include <cstddef>
#include <string>

#include "builtins/system_builtins.h"

namespace builtins::files {

// One line piece from a script file handle, after the handle check: the bytes up to and including the
// next "\n", at most limit - 1 of them; false when nothing could be read. A handle opened in text mode
// reads CR LF as "\n".
bool readLinePiece(Variant& handle, std::string& out, std::size_t limit);

// One byte from a script file handle, after the handle check, or EOF; CR LF reads as "\n" in text mode.
int readHandleByte(Variant& handle);

}  // namespace builtins::files
