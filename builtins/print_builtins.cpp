// The printing built-ins print, println and show, shaped by the script variables FS, VS and FMT.
#include "builtins/value_builtins.h"

#include <cstdint>

#include "builtins/builtins.h"
#include "builtins/checked_format.h"
#include "builtins/value_args.h"
#include "gen/display.h"

using namespace builtins;

namespace {

// One scalar, by its type letter.
void printVar(DataVar const& v) {
    switch (v.type) {
        case DT_INT:
            display("%lld", arg::int64(v));
            break;
        case DT_FLOAT: {
            double d = arg::real(v);
            // FMT is read again for each float printed; checkFloatFormat fails the call unless FMT
            // has at most one value-taking conversion among the letters it accepts, so display
            // never gets a format that wants more than one value.
            std::string format = arg::text(bi_FMT);
            checkFloatFormat(format);
            display(format.c_str(), d);
            break;
        }
        case DT_STRING:
            display("%s", v.getstr());
            break;
        case DT_CHAR:
            // The 64-bit value is cut to its low 32 bits, and %c prints the low byte of that, so
            // 321 prints as 'A' (321 = 256 + 65).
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
    // When the first element has size 0, nothing is printed for the list at all, whatever follows
    // it.
    if (list.count == 0 || list.head == nullptr || list.head->size() == 0) return;
    printVar(*list.head);
    int printed = 1;
    // The walk is bounded by count, not by the chain; a chain shorter than count fails the call.
    // FS goes before every element after the first.
    for (ListItem* it = list.head->next; printed < list.count; it = it->next, ++printed) {
        if (it == nullptr) arg::fail("Deref non-existant Var");
        printSeparator(bi_FS);
        printVar(*it);
    }
}

void printArgs(Stak* args) {
    bool firstScalar = true;
    for (std::size_t i = 0; i < args->size(); ++i) {
        Variant& a = (*args)[i];
        if (arg::isPointer(a)) {
            display("%d", static_cast<int>(reinterpret_cast<std::uintptr_t>(a.target())));
        } else if (ListVar* l = a.list()) {
            printList(*l);
        } else if (arg::isScalar(a)) {
            // VS separates scalars only, so print(1, [a, b], 2) writes 1, a, FS, b, VS, 2 in that
            // order.
            if (!firstScalar) printSeparator(bi_VS);
            firstScalar = false;
            printVar(arg::scalar(a));
        }
    }
}

}  // namespace

Variant bi_print(Stak* args, int) {
    printArgs(args);
    return Variant(arg::string(""));
}

Variant bi_println(Stak* args, int) {
    printArgs(args);
    display("\n");
    return Variant(arg::string(""));
}

Variant bi_show(Stak* args, int) {
    // With no arguments, show returns 0 and prints no newline.
    if (args->empty()) return Variant(0);
    for (std::size_t i = 0; i < args->size(); ++i) {
        Variant& a = (*args)[i];
        if (!arg::isScalar(a)) {
            display("Can only show scalar values\n");
            continue;
        }
        std::string bytes = arg::bytes(arg::scalar(a));
        for (char& c : bytes) {
            unsigned char b = static_cast<unsigned char>(c);
            // Byte 0 also becomes '.', so %s prints the whole text; 127 is kept.
            if (b < 32 || b > 127) c = '.';
        }
        display("%s", bytes.c_str());
    }
    display("\n");
    return Variant(arg::string(""));
}
