// Type tests, conversions to integer, float, string and hexadecimal text, bytes to integer, and the square root.
#include "builtins/value_builtins.h"

#include <cmath>

#include "builtins/value_args.h"
#include "shell/shell_state.h"

using namespace builtins;

namespace {

Variant& argAt(Stak* args, std::size_t i) { return (*args)[i]; }

// 1 when the argument, not a pointer, has the type letter.
Variant isType(Stak* args, int letter) {
    Variant& a = argAt(args, 0);
    return Variant(!arg::isPointer(a) && arg::typeOf(a) == letter ? 1 : 0);
}

// 1 when the argument is a pointer whose value, one level down and not a pointer itself, has the type letter.
Variant isPointerTo(Stak* args, int letter) {
    Variant& a = argAt(args, 0);
    if (!arg::isPointer(a)) return Variant(0);
    Variant& t = *a;
    return Variant(!arg::isPointer(t) && arg::typeOf(t) == letter ? 1 : 0);
}

}  // namespace

Variant bi_isChr(Stak* args, int) { return isType(args, DT_CHAR); }
Variant bi_isInt(Stak* args, int) { return isType(args, DT_INT); }
Variant bi_isFlt(Stak* args, int) { return isType(args, DT_FLOAT); }
Variant bi_isStr(Stak* args, int) { return isType(args, DT_STRING); }
Variant bi_isPtr(Stak* args, int) { return Variant(arg::isPointer(argAt(args, 0)) ? 1 : 0); }
Variant bi_isPtrtoChr(Stak* args, int) { return isPointerTo(args, DT_CHAR); }
Variant bi_isPtrtoInt(Stak* args, int) { return isPointerTo(args, DT_INT); }
Variant bi_isPtrtoFlt(Stak* args, int) { return isPointerTo(args, DT_FLOAT); }
Variant bi_isPtrtoStr(Stak* args, int) { return isPointerTo(args, DT_STRING); }

Variant bi_int(Stak* args, int) { return Variant(arg::int64(argAt(args, 0))); }

Variant bi_flt(Stak* args, int) { return Variant(arg::real(argAt(args, 0))); }

Variant bi_str(Stak* args, int) { return Variant(arg::string(arg::text(argAt(args, 0)))); }

Variant bi_hex(Stak* args, int) { return hx(argAt(args, 0)); }

Variant bi_btoi(Stak* args, int) {
    std::string source = arg::bytes(arg::scalar(argAt(args, 0)));
    unsigned n = static_cast<unsigned>(arg::int64(argAt(args, 1)));
    if (n > 4 || n > source.size()) return Variant(0);
    bool bigEndian = false;
    if (args->size() == 3) bigEndian = arg::int64(*argAt(args, 2)) != 0;
    // Each byte counts as signed; the value is built from the most significant byte down.
    unsigned long long value = 0;
    for (unsigned k = 0; k < n; ++k) {
        unsigned index = bigEndian ? k : n - 1 - k;
        long long byte = static_cast<signed char>(source[index]);
        value = value * 256u + static_cast<unsigned long long>(byte);
    }
    return Variant(static_cast<long long>(value));
}

Variant bi_sqrt(Stak* args, int) {
    double d = arg::real(argAt(args, 0));
    if (d < 0) arg::fail("SQRT of negative number");
    return Variant(std::sqrt(d));
}
