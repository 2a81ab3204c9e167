// Type tests, conversions, the square root, and the printing built-ins print, println and show, which FS, VS and
// FMT shape.
#include "builtins/value_builtins.h"

#include <cmath>
#include <cstdint>

#include "builtins/builtins.h"
#include "builtins/checked_format.h"
#include "builtins/value_args.h"
#include "gen/display.h"
#include "state/shell_state.h"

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

// The count is cast to unsigned, so a negative count becomes huge and fails the n > 4 test; a
// count over 4, or over the byte length, gives 0 and no error.
Variant bi_btoi(Stak* args, int) {
    std::string source = arg::bytes(arg::scalar(argAt(args, 0)));
    unsigned n = static_cast<unsigned>(arg::int64(argAt(args, 1)));
    if (n > 4 || n > source.size()) return Variant(0);
    bool bigEndian = false;
    if (args->size() == 3) bigEndian = arg::int64(*argAt(args, 2)) != 0;
    // Each byte counts as signed; the value is built from the most significant byte down.
    unsigned long long value = 0;
    // Example, little-endian, bytes 01 FF, n = 2: index 1 comes first, giving -1; then -1 * 256 +
    // 1 = -255, not 65281, since the top byte is signed and the arithmetic wraps modulo 2^64.
    for (unsigned k = 0; k < n; ++k) {
        unsigned index = bigEndian ? k : n - 1 - k;
        long long byte = static_cast<signed char>(source[index]);
        value = value * 256u + static_cast<unsigned long long>(byte);
    }
    return Variant(static_cast<long long>(value));
}

Variant bi_sqrt(Stak* args, int) {
    double d = arg::real(argAt(args, 0));
    // Only a negative value raises; a NaN fails the d < 0 test and reaches std::sqrt.
    if (d < 0) arg::fail("SQRT of negative number");
    return Variant(std::sqrt(d));
}

namespace {

// One scalar, by its type letter.
void printVar(DataVar const& v) {
    switch (v.type) {
        case DT_INT:
            display("%lld", arg::int64(v));
            break;
        case DT_FLOAT: {
            double d = arg::real(v);
            // FMT is read again for every float printed, and checked each time before it reaches
            // display as a printf format given one double; a format with a text conversion or two
            // numeric ones throws instead.
            std::string format = arg::text(bi_FMT);
            checkFloatFormat(format);
            display(format.c_str(), d);
            break;
        }
        case DT_STRING:
            display("%s", v.getstr());
            break;
        case DT_CHAR:
            // Only the low 32 bits of the integer survive the casts, and %c prints their low byte.
            display("%c", static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(arg::int64(v)))));
            break;
        default:
            display("Unknown type %d  :::  %s ?? %f ??\n", static_cast<int>(v.type), v.getstr(), arg::real(v));
            break;
    }
}

// A separator variable (FS or VS), printed as a string.
void printSeparator(Variant& separator) { display("%s", arg::text(separator).c_str()); }

void printList(ListVar const& list) {
    // An empty list, or one with no head, prints nothing.
    if (list.count == 0 || list.head == nullptr || list.head->size() == 0) return;
    printVar(*list.head);
    int printed = 1;
    // The loop is bounded by count, not by the links: a null link met before count items raises
    // rather than printing a short list.
    for (ListItem* it = list.head->next; printed < list.count; it = it->next, ++printed) {
        if (it == nullptr) arg::fail("Deref non-existant Var");
        printSeparator(bi_FS);
        printVar(*it);
    }
}

// VS goes only between scalar arguments. Lists and pointers neither print it nor reset it, so
// print(1, L, 2) prints 1, the items of L joined by FS, then VS and 2.
void printArgs(Stak* args) {
    bool firstScalar = true;
    for (std::size_t i = 0; i < args->size(); ++i) {
        Variant& a = (*args)[i];
        if (arg::isPointer(a)) {
            // A pointer prints its target's address, cut to int width.
            display("%d", static_cast<int>(reinterpret_cast<std::uintptr_t>(a.target())));
        } else if (ListVar* l = a.list()) {
            printList(*l);
        } else if (arg::isScalar(a)) {
            if (!firstScalar) printSeparator(bi_VS);
            firstScalar = false;
            printVar(arg::scalar(a));
        }
    }
}

}  // namespace

Variant bi_print(Stak* args, int) {
    OneWrite oneWrite;
    printArgs(args);
    // print and println return the empty string, not a count.
    return Variant(arg::string(""));
}

Variant bi_println(Stak* args, int) {
    OneWrite oneWrite;
    printArgs(args);
    display("\n");
    return Variant(arg::string(""));
}

Variant bi_show(Stak* args, int) {
    // With no arguments nothing is printed, not even the newline, and 0 is returned.
    if (args->empty()) return Variant(0);
    OneWrite oneWrite;
    for (std::size_t i = 0; i < args->size(); ++i) {
        Variant& a = (*args)[i];
        // A non-scalar argument prints its message and the loop goes on with the rest.
        if (!arg::isScalar(a)) {
            display("Can only show scalar values\n");
            continue;
        }
        std::string bytes = arg::bytes(arg::scalar(a));
        for (char& c : bytes) {
            unsigned char b = static_cast<unsigned char>(c);
            // Control bytes and bytes above 127 show as '.'; 127 itself is kept. The arguments are
            // printed back to back with no separator, and one newline follows them all.
            if (b < 32 || b > 127) c = '.';
        }
        display("%s", bytes.c_str());
    }
    display("\n");
    return Variant(arg::string(""));
}
