// The general built-in tables checked row by row: names, return types, selectors and parameter sets.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtins.h"

namespace {

// One expected row: name, return type, selector, and the parameter set as the count then the kinds.
struct Row {
    const char* name;
    // A type letter compared with Function::type, for example 's', 'i', 'f', 'L', 'd' or 'v'.
    char type;
    // Tells apart names that share one handler. tolower to narrow carry 1 to 4, the same numbers
    // the case-change test passes to bi_casechg.
    int selector;
    // The first part is params.count(), which can be negative, as in '-2VV'. It is followed by one
    // kind letter for each of params.size() positions.
    const char* params;  // e.g. "-2VV", "0"
};

// The expected table in the exact order of BuiltIns, walked in step with it, so a row inserted
// anywhere shifts every later comparison.
const Row kRows[] = {
    {"getenv", 's', 0, "1V"},     {"datetime", 's', 0, "0"},    {"sqrt", 'f', 0, "1V"},
    {"dump", 's', 0, "0"},        {"STDIN", 's', 0, "0"},       {"getch", 'i', 0, "-1V"},
    {"getline", 's', 0, "1V"},    {"readline", 's', 0, "1V"},   {"chop", 'i', 0, "1V"},
    {"chomp", 's', 0, "1V"},      {"putch", 'i', 0, "-2VV"},    {"print", 's', 0, "-2NN"},
    {"println", 's', 0, "-1N"},   {"show", 's', 0, "-1N"},      {"is_chr", 'i', 0, "1V"},
    {"is_int", 'i', 0, "1V"},     {"is_flt", 'i', 0, "1V"},     {"is_str", 'i', 0, "1V"},
    {"is_ptr", 'i', 0, "1V"},     {"is_chrptr", 'i', 0, "1V"},  {"is_intptr", 'i', 0, "1V"},
    {"is_fltptr", 'i', 0, "1V"},  {"is_strptr", 'i', 0, "1V"},  {"size", 'i', 0, "1Z"},
    {"int", 'i', 0, "1V"},        {"str", 's', 0, "1V"},        {"chr", 's', 0, "1V"},
    {"flt", 'f', 0, "1V"},        {"btoi", 'i', 0, "-3VVV"},    {"fmt", 's', 0, "2VV"},
    {"format", 's', 0, "-2VV"},   {"fill", 's', 0, "-2VV"},     {"trim", 's', 0, "-2VV"},
    {"hex", 'd', 0, "1V"},        {"length", 'i', 0, "1V"},     {"tolower", 's', 1, "1V"},
    {"toupper", 's', 2, "1V"},    {"tocaps", 's', 3, "1V"},     {"narrow", 's', 4, "1V"},
    {"index", 'i', 0, "-3VVV"},   {"rindex", 'i', 0, "2VV"},    {"substr", 's', 0, "3VVV"},
    {"combine", 'L', 0, "-1N"},   {"mklist", 'L', 0, "-1N"},    {"push", 'L', 0, "-2LV"},
    {"pop", 'd', 0, "1L"},        {"front", 'L', 0, "-2LV"},    {"rear", 'L', 0, "-2LV"},
    {"sort", 'L', 0, "1L"},       {"join", 's', 0, "-2VN"},     {"split", 'L', 0, "2VV"},
    {"clear", 'd', 0, "1Z"},      {"keys", 'L', 0, "1H"},       {"setpath", 'i', 0, "1V"},
    {"getpath", 's', 0, "0"},     {"eval", 'd', 0, "1V"},       {"call", 'i', 0, "-2VZ"},
    {"cd", 's', 0, "-1V"},        {"getcwd", 's', 1, "0"},      {"pwd", 's', 1, "0"},
    {"mkdir", 's', 2, "1V"},      {"rmdir", 's', 3, "1V"},      {"ls", 's', 1, "-1V"},
    {"dir", 's', 2, "-1V"},       {"fopen", 'i', 0, "2VV"},     {"fOK", 'v', 0, "1V"},
    {"fclose", 'v', 0, "1V"},     {"rewind", 'v', 0, "1V"},     {"fseek", 'v', 0, "-3VVV"},
    {"fsize", 'i', 0, "1V"},      {"fread", 'i', 0, "3VVV"},    {"fwrite", 'i', 0, "-3VVV"},
    {"getfile", 's', 0, "-2VV"},  {"putfile", 'v', 0, "-3VVV"}, {"fscan", 'i', 0, "-3VVV"},
    {"fprint", 'i', 0, "-3VVV"},  {"glob", 'L', 0, "-2VV"},     {"wildcard", 'L', 0, "-2VV"},
    {"unlink", 'v', 0, "1V"},     {"rename", 'v', 0, "2VV"},    {"stat", 'L', 0, "1V"},
    {"exists", 'v', 1, "1V"},     {"isfile", 'i', 2, "1V"},     {"isdir", 'i', 3, "1V"},
    {"filesize", 'i', 4, "1V"},   {"sleep", 'v', 0, "1V"},      {"die", 'v', 0, "-1V"},
    {"exit", 'v', 0, "-1V"},      {"quit", 'v', 0, "-1V"},      {"errcode", 'i', 0, "0"},
    {"now", 's', 0, "0"},         {"time", 'i', 1, "0"},        {"ctime", 's', 2, "1V"},
    {"clock", 'i', 3, "0"},       {"tick", 'i', 0, "0"},        {"tock", 'i', 1, "0"},
    {"system", 'i', 0, "-2VV"},   {"syscall", 's', 0, "-2VV"},  {"TEST", 's', 0, "0"},
};

// The parameter set of a row in the form of the expectations.
std::string paramsOf(Function const& f) {
    // For count -2 and codes 'V', 'V' this gives '-2VV'. Codes are read at positions 1 to size(),
    // so their indexing starts at 1.
    std::string out = std::to_string(f.params.count());
    for (int k = 1; k <= f.params.size(); ++k) out += static_cast<char>(f.params.code(k));
    return out;
}

}  // namespace

// The table ends at the first row whose handler is null. That row must have type DT_VOID, an empty
// name and selector 0.
TEST(BuiltinTables, FunctionRowsInOrderThenTheTerminator) {
    std::size_t n = 0;
    for (; BuiltIns[n].handler != nullptr; ++n) {
        // Stops the case before kRows would be read past its end when BuiltIns has more rows than
        // expected.
        ASSERT_LT(n, std::size(kRows)) << "extra row " << BuiltIns[n].name.getstr();
        Row const& want = kRows[n];
        Function const& got = BuiltIns[n];
        EXPECT_STREQ(got.name.getstr(), want.name) << "row " << n;
        EXPECT_EQ(got.type, want.type) << want.name;
        EXPECT_EQ(got.selector, want.selector) << want.name;
        EXPECT_EQ(paramsOf(got), want.params) << want.name;
    }
    // Equal counts also catch a table that ends too early.
    EXPECT_EQ(n, std::size(kRows));
    EXPECT_EQ(BuiltIns[n].type, DT_VOID);
    EXPECT_STREQ(BuiltIns[n].name.getstr(), "");
    EXPECT_EQ(BuiltIns[n].selector, 0);
}

TEST(BuiltinTables, NamesSharingAHandlerShareItAsTheTableSays) {
    // Finds a row by linear search by name, and falls on the terminator row when the name is
    // absent.
    auto row = [](const char* name) -> Function const& {
        std::size_t n = 0;
        while (BuiltIns[n].handler != nullptr && std::string(BuiltIns[n].name.getstr()) != name) ++n;
        return BuiltIns[n];
    };
    // Every name in a group must have the handler of the group's first name. Groups with fewer
    // than four names repeat names to fill the places, which compares a handler with itself.
    const char* groups[][4] = {
        {"tolower", "toupper", "tocaps", "narrow"}, {"getcwd", "pwd", "mkdir", "rmdir"},
        {"stat", "exists", "isfile", "filesize"},   {"now", "time", "ctime", "clock"},
        {"die", "exit", "quit", "die"},             {"combine", "mklist", "combine", "mklist"},
        {"glob", "wildcard", "glob", "wildcard"},   {"getline", "readline", "getline", "readline"},
        {"ls", "dir", "ls", "dir"},                 {"tick", "tock", "tick", "tock"},
    };
    for (auto const& g : groups)
        for (const char* name : g) EXPECT_EQ(row(name).handler, row(g[0]).handler) << name << " and " << g[0];
}

TEST(BuiltinTables, VariablesAndConstants) {
    // Each expected variable carries the address of its backing global, so the table must point at
    // those very objects and not at copies.
    struct Var { const char* name; char type; Variant* storage; bool readOnly; } vars[] = {
        {"ERROR", 'i', &bi_ERR, false}, {"EOF", 'i', &bi_EOF, true},   {"FS", 's', &bi_FS, false},
        {"VS", 's', &bi_VS, false},     {"FMT", 's', &bi_FMT, false}, {"TickTock", 'i', &ticktockInterval, true},
    };
    std::size_t n = 0;
    // Like BuiltIns, the variable table ends at the first row whose storage is null.
    for (; BuiltinVars[n].storage != nullptr; ++n) {
        ASSERT_LT(n, std::size(vars));
        EXPECT_STREQ(BuiltinVars[n].name.getstr(), vars[n].name);
        EXPECT_EQ(BuiltinVars[n].type, vars[n].type);
        EXPECT_EQ(BuiltinVars[n].storage, vars[n].storage);
        EXPECT_EQ(BuiltinVars[n].readOnly, vars[n].readOnly);
    }
    EXPECT_EQ(n, std::size(vars));

    // Constants keep their values as text, so they are compared by getstr.
    struct Con { const char* name; char type; const char* text; } cons[] = {
        {"true", 'i', "1"},     {"false", 'i', "0"},    {"null", 'i', "0"},     {"nil", 'i', "0"},
        {"SEEK_SET", 'i', "0"}, {"SEEK_CUR", 'i', "1"}, {"SEEK_END", 'i', "2"},
    };
    // The seven integer constants are checked in order, then PI, then the row with an empty name
    // that ends the table.
    for (n = 0; n < std::size(cons); ++n) {
        EXPECT_STREQ(BuiltinCons[n].name.getstr(), cons[n].name);
        EXPECT_EQ(BuiltinCons[n].type, cons[n].type);
        EXPECT_STREQ(BuiltinCons[n].value.getstr(), cons[n].text);
    }
    EXPECT_STREQ(BuiltinCons[n].name.getstr(), "PI");
    EXPECT_EQ(BuiltinCons[n].type, DT_FLOAT);
    // Exact equality with the double literal, so the stored text must convert to that precise
    // value.
    EXPECT_EQ(BuiltinCons[n].value.toFloat(), 3.141592653589793);
    EXPECT_STREQ(BuiltinCons[n + 1].name.getstr(), "");

    // EOF is -1, the value the end-of-file script test sees printed.
    EXPECT_EQ(bi_EOF.scalar()->toInt64(), -1);
    EXPECT_STREQ(bi_FMT.scalar()->getstr(), "%8.4f");
}
