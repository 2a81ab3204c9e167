// Printing of interactive results (pr) and the hexadecimal conversion of values (hx).
#include "state/shell_state.h"

#include "gen/display.h"
#include "values/scalar_read.h"

namespace {

// Longest pointer chain that pr follows and hx follows.
constexpr int kPrintPointerLevels = 12;
// When eleven steps still leave a pointer, hx gives -1 instead of a hexadecimal form.
constexpr int kHexPointerLevels = 11;

}  // namespace

// Only integers, strings and floats print; any other type prints nothing. A float goes through
// "%f", so 1.5 prints as "1.500000".
void prv(DataVar& value) {
    if (!autoshowIsOn()) return;
    switch (value.type) {
        case DT_INT:
            display("%lld", value.toInt64());
            break;
        case DT_STRING:
            display("%s", value.getstr());
            break;
        case DT_FLOAT:
            display("%f", value.toFloat());
            break;
        default:
            break;
    }
}

// Prints one "->" for each pointer level it follows before it prints the value it reaches. Hashes
// and lists are walked through their item chains, and any other type at the end is reported as
// unprintable.
void pr(Variant& result) {
    if (!autoshowIsOn()) return;
    OneWrite oneWrite;
    Variant* t = &result;
    int level = 0;
    for (; level < kPrintPointerLevels && t->isPointer(); ++level) {
        t = &**t;
        display("->");
    }
    // A chain of twelve pointers or more is too long to print, even when the twelfth reaches a value.
    if (level == kPrintPointerLevels) {
        display("pointer chain too long\n");
        return;
    }
    switch (t->typeLetter()) {
        case DT_HASH:
            // The key goes through prv and the value through a nested pr, which ends with its own
            // newline. Each entry therefore takes one line, and the closing newline adds an empty
            // line after the hash.
            for (HashItem* it = t->hash()->head; it; it = it->next) {
                prv(*it);
                display(" => ");
                Variant item(it->value);
                pr(item);
            }
            display("\n");
            break;
        case DT_LIST:
            // The separator comes before every element except the head. An element that prv does
            // not print still gets its ", ", so it leaves an empty place in the line.
            for (ListItem* it = t->list()->head; it; it = it->next) {
                if (it != t->list()->head) display(", ");
                prv(*it);
            }
            display("\n");
            break;
        case DT_INT: case DT_STRING: case DT_FLOAT:
            prv(*t->scalar());
            display("\n");
            break;
        default:
            display("cannot print result\n");
            break;
    }
}

// Digits are filled from the lowest nibble towards the front of a 17-byte buffer, and sixteen
// places hold any 64-bit value. For example, 255 gives "ff". The do-while makes 0 give "0", and
// -1, taken as unsigned, gives "ffffffffffffffff".
Variant hxv(DataVar& value) {
    if (value.type != DT_INT) return Variant(0);
    static const char digits[] = "0123456789abcdef";
    unsigned long long v = static_cast<unsigned long long>(value.toInt64());
    char text[17];
    int at = 16;
    text[at] = '\0';
    do {
        text[--at] = digits[v & 15u];
        v >>= 4;
    } while (v != 0);
    return Variant(text + at);
}

Variant hx(Variant& value) {
    Variant* t = &value;
    // Follows at most kHexPointerLevels pointer steps. The check that follows catches a chain that
    // is still longer.
    for (int level = 0; level < kHexPointerLevels && t->isPointer(); ++level) t = &**t;
    if (t->isPointer()) return Variant(-1);
    switch (t->typeLetter()) {
        case DT_LIST: {
            ListVar out;
            for (ListItem* it = t->list()->head; it; it = it->next) {
                Variant h = hxv(*it);
                // Every element becomes a string: an integer's hexadecimal text, "0" for the others.
                out.push(DataVar(readScalar(h, NilRule::refused).getstr()));
            }
            return Variant(out);
        }
        // Scalars are converted directly, so a string or a float gives the integer 0 through hxv.
        case DT_INT: case DT_STRING: case DT_FLOAT:
            return hxv(*t->scalar());
        default:
            return Variant(0);
    }
}
