// Times a few script workloads run through the interpreter: arithmetic, string building, list pushes, calls.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen/display.h"
#include "interp/zarn.h"

namespace {

// push(list, value): appends to a list given by pointer, as the general built-in does.
Variant push(Stak* args, int) {
    // A script passes `&l`, so the first argument is usually a pointer and is dereferenced; a list
    // passed directly is taken as it is. In the list workload, 100000 pushes and one more make
    // print(push(&l, 0)) write 100001.
    Variant& p = (*args)[0];
    ListVar* list = p.isPointer() ? (*p).list() : p.list();
    DataVar* value = (*args)[1].scalar();
    if (!list || !value) throw VarTypeException("Not a list variable");
    return Variant(list->push(*value));
}

// Writes the text of each scalar argument with no separator, treats null text as empty, skips
// non-scalars, then ends the line. For example, print(h[49], m[3]) writes "499" then "3999".
Variant print(Stak* args, int) {
    for (Variant const& v : *args)
        if (DataVar* d = v.scalar()) display("%s", d->text ? d->text : "");
    display("\n");
    return Variant(0);
}

// The default-constructed Function() ends the table.
Function const functions[] = {
    Function(DT_INT, DataVar("push"), push, MPL(2, 'L', 'V'), 0),
    Function(DT_VOID, DataVar("print"), print, MPL(-1, 'Z'), 0),
    Function(),
};

struct Workload {
    char const* name;
    char const* script;
    // Compared against the captured output with a newline added, since print always ends its line.
    char const* expected;  // what the script prints
};

// Example check: 3i mod 7 cycles through 0,3,6,2,5,1,4, which sum to 21. Over 1000000 iterations
// that gives 142857 × 21 = 2999997, and the leftover i = 999999 adds 0. The string workload builds
// 40000 characters of "abab…", and t[39999] is 'b', printed as 98.
Workload const workloads[] = {
    {"arithmetic loop, 1000000 iterations",
     "var s = 0; var i;\nfor (i = 0; i < 1000000; i++) s = s + i * 3 % 7;\nprint(s);", "2999997"},
    {"string building, 20000 appends",
     "var t = \"\"; var i;\nfor (i = 0; i < 20000; i++) t += \"ab\";\nprint(t[39999]);", "98"},
    {"list pushes, 100000 elements",
     "list l; var i;\nfor (i = 0; i < 100000; i++) push(&l, i);\nprint(push(&l, 0));", "100001"},
    {"script function calls, 200000 calls",
     "func inc(var a) { return a + 1; }\nvar x = 0; var i;\nfor (i = 0; i < 200000; i++) x = inc(x);\nprint(x);",
     "200000"},
    {"list and hash copies, 4000 of 500 elements",
     "list l; list m; hash h; var i;\nfor (i = 0; i < 500; i++) push(&l, i);\n"
     "for (i = 0; i < 4000; i++) { m = l; h[i % 50] = m[i % 500]; m[3] = i; }\nprint(h[49], m[3]);",
     "4993999"},
};

// The script with each iteration bound (the number after "i < ") divided by `divisor`.
std::string scaled(std::string script, int divisor) {
    // Each "i < " is followed by digits up to the next ';'. Those digits are replaced by the
    // integer quotient, so "i < 20000;" with divisor 3 becomes "i < 6666;". The search resumes
    // after the "i < " just handled.
    for (size_t at = script.find("i < "); at != std::string::npos; at = script.find("i < ", at + 4)) {
        size_t end = script.find(';', at);
        long n = std::atol(script.substr(at + 4, end - at - 4).c_str()) / divisor;
        script.replace(at + 4, end - at - 4, std::to_string(n));
    }
    return script;
}

// Global because the display sink is a plain function; main clears it before each workload.
std::string output;
void capture(char const* text, std::size_t length) { output.append(text, length); }

}  // namespace

// An optional argument divides every iteration count (for a quick run).
int main(int argc, char** argv) {
    // A non-numeric argument reads as 0 and is raised to 1, so the full counts run.
    int divisor = argc > 1 ? std::atoi(argv[1]) : 1;
    if (divisor < 1) divisor = 1;
    Zarn zarn;
    zarn.AddFunctions(functions);
    int failures = 0;
    for (Workload const& w : workloads) {
        output.clear();
        // The sink is set before the clock starts, so the timing includes the appends to `output`.
        setDisplaySink(capture);
        auto start = std::chrono::steady_clock::now();
        zarn.evaluate(DataVar(scaled(w.script, divisor).c_str()), false);
        auto end = std::chrono::steady_clock::now();
        setDisplaySink(nullptr);
        double ms = std::chrono::duration<double, std::milli>(end - start).count();
        // The expected outputs hold only for the full counts, so a scaled run is never marked
        // wrong.
        bool ok = divisor > 1 || output == std::string(w.expected) + "\n";
        if (!ok) ++failures;
        // The temporary string lives until the end of the printf call, so its c_str stays valid.
        std::printf("%-40s %10.1f ms%s\n", w.name, ms, ok ? "" : ("  WRONG OUTPUT: " + output).c_str());
    }
    return failures ? 1 : 0;
}
