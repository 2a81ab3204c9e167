// Argument and setting readings shared by the device built-in handlers of this folder.
#pragma once

#include <cstddef>
#include <string>

#include "interp/registration.h"
#include "values/scalar_read.h"

namespace devcmds {

// The scalar an argument holds; VarTypeException "Not a data variable" for a list, a hash or a pointer. Nil is a
// scalar without text: reading its text raises StrngTypeException "Invalid  element".
DataVar const& scalarArg(Variant& value);
// The text of a scalar argument; StrngTypeException "Invalid  element" for a value without text.
std::string textArg(Variant& value);
// The integer reading of a scalar argument's text (decimal only: "0x10" reads as 0), in 64 bits.
long long int64Arg(Variant& value);
// The low 32 bits of a scalar argument's integer reading.
int intArg(Variant& value);
// The argument at `index` as a 32-bit number, or `fallback` when the call gave fewer arguments.
int optionalInt(Stak* args, std::size_t index, int fallback);
// The integer a setting variable (autoshow, showtime, blksize, ...) holds now, read through its text.
int settingInt(Variant& setting);

}  // namespace devcmds
