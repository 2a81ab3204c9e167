// The symbol table: interning, look-up by scope, built-in variable access, registration and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gen/display.h"
#include "interp_fixture.h"

namespace interptest {
namespace {

// This test file's own capture buffer, filled only while dump() has the sink installed.
std::string captured;
void capture(const char* text, std::size_t length) { captured.append(text, length); }

// Encodes the argument count and selector together; with no arguments and selector 4 it returns
// 0*100+4 = 4.
Variant echoHandler(Stak* args, int selector) { return Variant(static_cast<int>(args->size()) * 100 + selector); }
Variant otherHandler(Stak*, int) { return Variant(7); }

// Prints codes 0 through size()+1: the count, each type code and the terminating 0.
// MPL(-2,'V','V') has size 2 and gives "254 86 86 0".
std::string bytes(const ParamSet& p) {
    std::string out;
    for (int i = 0; i <= p.size() + 1; ++i) out += std::to_string(p.code(i)) + (i <= p.size() ? " " : "");
    return out;
}

class SymbolsTest : public InterpTest {
protected:
    // Appends a symbol directly, bypassing the registration calls, and returns its index.
    int declare(const char* name, Variant value, int kind = SK_VARIABLE) {
        Symbol s;
        s.kind = kind;
        s.id = zarn.addidentifier(name);
        s.value = value;
        symboltable.push_back(s);
        return static_cast<int>(symboltable.size()) - 1;
    }
    // The -7 start value is never returned: a miss gives -1 whatever findsymbol left in the index.
    int find(const char* name) {
        int index = -7;
        return zarn.findsymbol(index, DataVar(name)) ? index : -1;
    }
    // The sink is attached only around DumpSymbols, so nothing else reaches captured.
    std::string dump() {
        captured.clear();
        setDisplaySink(capture);
        DumpSymbols();
        setDisplaySink(nullptr);
        return captured;
    }
};

// The same text interned through zarn or the engine gets one id; a case change makes a second
// entry.
TEST_F(SymbolsTest, InternsNamesOnceAndCaseSensitively) {
    const int a = zarn.addidentifier("abc");
    EXPECT_EQ(engine->addidentifier("abc"), a);
    EXPECT_NE(zarn.addidentifier("ABC"), a);
    EXPECT_EQ(identifiers.size(), 2u);
    int index = 5;
    // A look-up by the text of a name never interned leaves the index as it was and adds no
    // identifier.
    EXPECT_FALSE(zarn.findsymbol(index, DataVar("never")));  // looking up adds nothing
    EXPECT_EQ(index, 5);
    EXPECT_EQ(identifiers.size(), 2u);
}

// A name renamed to its script file's path is found under the path, and its old name no longer; a name that two
// entries come to share is found as the first of them.
TEST_F(SymbolsTest, RenamedNamesAreFoundByTheirNewText) {
    const int helper = zarn.addidentifier("helper");
    const int path = zarn.addidentifier("./helper.zs");
    const int other = zarn.addidentifier("a");
    identifiers.rename(helper, DataVar("/dir/helper.zs"));
    EXPECT_EQ(interp::findName(DataVar("/dir/helper.zs")), helper);
    EXPECT_EQ(interp::findName(DataVar("helper")), -1);
    // The ids 0 to 2 are taken, so "helper" is interned anew as 3.
    EXPECT_EQ(zarn.addidentifier("helper"), 3);
    // Now ids 1 and 3 share the text "./helper.zs"; the look-up returns the first, id 1.
    identifiers.rename(3, DataVar("./helper.zs"));
    EXPECT_EQ(interp::findName(DataVar("./helper.zs")), path);
    EXPECT_EQ(interp::findName(DataVar("a")), other);
}

TEST_F(SymbolsTest, FindsTheNewestSymbolAndReportsWhereTheSearchStopped) {
    int index = 9;
    // With an empty table the index is left as it was (9).
    EXPECT_FALSE(zarn.findsymbol(index, 0));  // empty table: index unchanged
    EXPECT_EQ(index, 9);

    const int x = declare("x", Variant(1));
    declare("y", Variant(2));
    const int x2 = declare("x", Variant(3));
    const int id = symboltable[x].id;
    // Three symbols x, y, x; the newest match, x2 at index 2, wins, and a search from index 0
    // finds it too.
    EXPECT_TRUE(zarn.findsymbol(index, id));
    EXPECT_EQ(index, x2);
    EXPECT_TRUE(engine->findsymbol(index, id, 0));
    EXPECT_EQ(index, x2);

    // On a miss the index is one below the lowest entry searched: starting at 1 gives 0, and a
    // full search gives -1.
    EXPECT_FALSE(engine->findsymbol(index, zarn.addidentifier("zz"), 1));
    EXPECT_EQ(index, 0);  // one below the lowest index searched
    EXPECT_FALSE(zarn.findsymbol(index, zarn.addidentifier("zz")));
    EXPECT_EQ(index, -1);
    index = 4;
    // The table holds 3 entries, so a start of 3 searches nothing and leaves the index at 4.
    EXPECT_FALSE(engine->findsymbol(index, id, 3));  // from not below the count: unchanged
    EXPECT_EQ(index, 4);

    // Above the newest x, only a y: the search from there finds no x.
    declare("y", Variant(4));
    // With 4 entries, a search from 3 covers only the new y; the miss leaves the index at 3 - 1 =
    // 2.
    EXPECT_FALSE(engine->findsymbol(index, id, x2 + 1));
    EXPECT_EQ(index, x2);
    // Erasing uncovers each older x in turn.
    interp::eraseSymbolsFrom(x2);
    EXPECT_EQ(find("x"), x);
    const int x3 = declare("x", Variant(5));
    EXPECT_EQ(find("x"), x3);
    // Erasing from 1 leaves only the x at 0; clearing the table then makes every look-up fail.
    interp::eraseSymbolsFrom(x + 1);
    EXPECT_EQ(find("x"), x);
    symboltable.clear();
    EXPECT_EQ(find("x"), -1);
    const int x4 = declare("x", Variant(6));
    EXPECT_EQ(find("x"), x4);
}

TEST_F(SymbolsTest, InnerScopesHideOuterNamesUntilTheyEnd) {
    const int outer = declare("x", Variant(1));
    declare("y", Variant(2));
    const int saved = currentscope;
    // Setting the scope mark at the current size starts a new scope at index 2.
    currentscope = static_cast<int>(symboltable.size());
    const int inner = declare("x", Variant(3));
    EXPECT_EQ(find("x"), inner);
    // y at index 1 lies below the mark and is still found from inside the scope.
    EXPECT_EQ(find("y"), 1);  // code in a nested scope sees what lies below it

    // Erases from the mark down to the outer scope's two entries; with the mark back at 0, the
    // next call erases all of them.
    engine->outofscope();
    currentscope = saved;
    EXPECT_EQ(find("x"), outer);
    EXPECT_EQ(symboltable.size(), 2u);
    engine->outofscope();  // the mark at 0 erases everything
    EXPECT_EQ(find("x"), -1);
}

TEST_F(SymbolsTest, KeepsValueHoldersInPlaceWhileSymbolsAreAdded) {
    const int x = declare("x", Variant(41));
    // Holds the address of the value slot itself; 5000 later declarations must not move it.
    Variant pointer(&symboltable[x].value);
    for (int i = 0; i < 5000; ++i) declare("filler", Variant(i));
    ASSERT_TRUE(pointer.isPointer());
    EXPECT_EQ(pointer.target(), &symboltable[x].value);
    EXPECT_EQ((*pointer).scalar()->toInt64(), 41);
    // isSymbolValue recognizes the address while the symbol lives and stops once it is erased.
    EXPECT_TRUE(interp::isSymbolValue(pointer.target()));
    interp::eraseSymbolsFrom(x);
    EXPECT_FALSE(interp::isSymbolValue(pointer.target()));
}

// A negative count reads as its byte value (-2 as 254, -1 as 255); 0x1CC keeps its low byte, 204.
TEST_F(SymbolsTest, BuildsParameterSets) {
    EXPECT_EQ(bytes(MPL(0)), "0 0");
    EXPECT_EQ(bytes(MPL(-2, 'V', 'V')), "254 86 86 0");
    EXPECT_EQ(bytes(MPL(3, 'L', 'H', 0x1CC)), "3 76 72 204 0");  // the low byte of each code
    const ParamSet set = MPL(-1, 'V');
    EXPECT_EQ(set.count(), -1);
    EXPECT_EQ(set.size(), 1);
    ParamSet copy;
    EXPECT_FALSE(copy.present());
    copy = set;
    EXPECT_EQ(bytes(copy), "255 86 0");
    // A count of 2 with only one type code raises ProgrammingGoof.
    EXPECT_THROW(MPL(2, 'V'), ProgrammingGoof);
}

TEST_F(SymbolsTest, RegistersFunctionTablesWithParameterSetsAndReturnTypes) {
    const Function table[] = {
        Function(DT_INT, "count", echoHandler, MPL(-1, 'Z'), 4),
        Function(DT_LIST, "items", echoHandler, MPL(2, 'L', 'N'), 5),
        Function(DT_VOID, "raw", otherHandler, MPL(0), 0),
        Function('s', "count", otherHandler, MPL(1, 'V'), 6),
        Function(),
    };
    // The count is the number of rows before the terminator; symbols take the rows' order.
    EXPECT_EQ(zarn.AddFunctions(table), 4);
    ASSERT_EQ(symboltable.size(), 4u);

    const Symbol& items = symboltable[1];
    EXPECT_EQ(items.kind, SK_BUILTIN_FUNCTION);
    EXPECT_EQ(items.value.typeLetter(), DT_LIST);
    EXPECT_EQ(items.handler, echoHandler);
    EXPECT_EQ(items.selector, 5);
    EXPECT_EQ(bytes(items.params), "2 76 78 0");
    EXPECT_EQ(symboltable[2].value.typeLetter(), DT_VOID);
    EXPECT_EQ(symboltable[0].value.typeLetter(), DT_INT);
    // A built-in function's symbol carries the return type letter with empty text.
    EXPECT_STREQ(symboltable[0].value.scalar()->text, "");

    // the later row of a name hides the earlier one, which stays in the table
    const int found = find("count");
    // The 's' row for "count" at index 3 hides the row at 0. Both handlers still answer: 4 from
    // echoHandler with selector 4, and 7 from otherHandler.
    EXPECT_EQ(found, 3);
    Stak args;
    EXPECT_EQ(symboltable[0].handler(&args, symboltable[0].selector).scalar()->toInt64(), 4);
    EXPECT_EQ(symboltable[found].handler(&args, symboltable[found].selector).scalar()->toInt64(), 7);

    // An empty table and a null pointer both register nothing and return 0.
    const Function empty[] = {Function()};
    EXPECT_EQ(zarn.AddFunctions(empty), 0);
    EXPECT_EQ(zarn.AddFunctions(nullptr), 0);
    EXPECT_EQ(symboltable.size(), 4u);
}

TEST_F(SymbolsTest, RegistersVariableAndConstantTables) {
    Variant writable(5);
    Variant fixed("v");
    const Variable vars[] = {
        Variable(DT_INT, "w", &writable, false),
        Variable('s', "ro", &fixed, true),
        Variable(),
    };
    EXPECT_EQ(zarn.AddVariables(vars), 2);
    EXPECT_EQ(symboltable[0].kind, SK_BUILTIN_VARIABLE);
    EXPECT_EQ(symboltable[0].storage, &writable);
    EXPECT_FALSE(symboltable[0].readOnly);
    EXPECT_TRUE(symboltable[1].readOnly);
    EXPECT_EQ(symboltable[1].value.typeLetter(), DT_STRING);

    // tabletop stays 0 until a constant table is registered.
    EXPECT_EQ(tabletop, 0);
    const Constant none[] = {Constant()};
    EXPECT_EQ(zarn.AddConstants(none), 0);
    // Registering constants, even none, sets tabletop to the table size, here 2. The two constants
    // then raise it to 4; a null table leaves it unchanged.
    EXPECT_EQ(tabletop, 2);  // an empty constant table still marks the end of the built-ins
    const Constant cons[] = {Constant(DT_INT, "ONE", "1"), Constant('f', "PI", "3.14"), Constant()};
    EXPECT_EQ(zarn.AddConstants(cons), 2);
    EXPECT_EQ(tabletop, 4);
    EXPECT_EQ(symboltable[3].kind, SK_CONSTANT);
    EXPECT_TRUE(symboltable[3].readOnly);
    EXPECT_EQ(symboltable[3].value.typeLetter(), DT_FLOAT);
    EXPECT_STREQ(symboltable[3].value.scalar()->text, "3.14");
    EXPECT_EQ(zarn.AddConstants(nullptr), 0);
    EXPECT_EQ(tabletop, 4);
}

TEST_F(SymbolsTest, RegistersTheGeneralTablesInTheirOrder) {
    Variant err(0);
    static const Function functions[] = {Function(DT_INT, "getch", otherHandler, MPL(0), 0), Function()};
    const Variable variables[] = {Variable(DT_INT, "ERROR", &err, false), Variable()};
    const Constant constants[] = {Constant(DT_INT, "true", "1"), Constant()};
    const Function application[] = {Function(DT_INT, "getch", echoHandler, MPL(0), 0), Function()};
    // The application's getch is registered first, at index 0.
    zarn.AddFunctions(application);
    interp::generalBuiltins = {functions, variables, constants};
    // The general functions, variables and constants follow it, giving 4 symbols; the general
    // getch at index 1 is the one found.
    EXPECT_EQ(zarn.AddBuiltIns(), 1);
    EXPECT_EQ(symboltable.size(), 4u);
    EXPECT_EQ(symboltable[find("getch")].handler, otherHandler);  // the general row hides the application's
    EXPECT_EQ(tabletop, 4);
}

TEST_F(SymbolsTest, ConvertsBetweenTypeLettersAndParameterKinds) {
    EXPECT_EQ(pType(DT_HASH), PT_HASH);
    EXPECT_EQ(pType(DT_LIST), PT_LIST);
    // All four scalar letters map to one parameter kind, which maps back to DT_STRING.
    for (DataType t : {DT_CHAR, DT_FLOAT, DT_INT, DT_STRING}) EXPECT_EQ(pType(t), PT_SCALAR);
    EXPECT_EQ(pType(DT_NIL), PT_VALUE);
    EXPECT_EQ(dType(PT_SCALAR), DT_STRING);
    EXPECT_EQ(dType(PT_ANY), DT_NIL);
    EXPECT_EQ(dType(PT_VALUE), DT_NIL);
    EXPECT_EQ(dType(PT_HASH), DT_HASH);
    // IndexType and TypeIndex round-trip over 0..3; outside that range both throw.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TypeIndex(IndexType(i)), i);

    // Returns the text of a VarTypeException, or "no error" when the call returns normally.
    const auto message = [](auto f) {
        try {
            f();
        } catch (const VarTypeException& e) {
            return std::string(e.message);
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { pType(DT_VOID); }), "Cannot set ParamType from this DataType");
    EXPECT_EQ(message([] { dType(PT_NOTHASH); }), "Cannot set DataType from this ParamType");
    EXPECT_EQ(message([] { TypeIndex(PT_ANY); }), "Outside of type array.");
    // The two out-of-range messages differ only in their last character, '.' against '!'.
    EXPECT_EQ(message([] { IndexType(4); }), "Outside of type array!");
    EXPECT_EQ(message([] { IndexType(-1); }), "Outside of type array!");
}

TEST_F(SymbolsTest, WritesBuiltinVariablesByTheValuesType) {
    Variant global(99);
    Variable rows[] = {Variable(DT_INT, "g", &global, false), Variable()};
    zarn.AddVariables(rows);
    Symbol& g = symboltable[0];

    const struct {
        Variant value;
        int type;
        const char* text;
    } cases[] = {
        {Variant(12), DT_INT, "12"},
        {Variant("abc"), DT_STRING, "abc"},
        {Variant(DataVar('c')), DT_STRING, "abc"},  // a character leaves the global unchanged
        {Variant(2.5), DT_FLOAT, nullptr},
    };
    // Assigned before the loop, although the first case also sets 12.
    global = 12;
    for (const auto& c : cases) {
        g.value = c.value;
        // svar copies the symbol's value into the bound global according to the value's type. The
        // character case leaves "abc" from the string case in place.
        engine->svar(g);
        EXPECT_EQ(global.typeLetter(), c.type);
        if (c.text) {
            EXPECT_STREQ(global.scalar()->text, c.text);
        }
    }
    EXPECT_DOUBLE_EQ(global.scalar()->toFloat(), 2.5);

    ListVar list;
    list.push(DataVar(1));
    g.value = Variant(list);
    engine->svar(g);
    ASSERT_EQ(global.typeLetter(), DT_LIST);
    EXPECT_EQ(global.list()->count, 1);
    Variant pointee(3);
    // A pointer is not written, so the global keeps the list stored just before.
    g.value = Variant(&pointee);
    engine->svar(g);
    EXPECT_EQ(global.typeLetter(), DT_LIST);  // a pointer is not stored
}

TEST_F(SymbolsTest, ReadsBuiltinVariablesAndConstantsAsNewValues) {
    Variant global("42abc");
    Variable rows[] = {Variable(DT_STRING, "g", &global, false), Variable()};
    zarn.AddVariables(rows);
    Symbol& g = symboltable[0];

    // evar returns a new value, so appending "x" to it leaves the global's "42abc" untouched.
    Variant read = engine->evar(g);
    EXPECT_EQ(read.typeLetter(), DT_STRING);
    EXPECT_STREQ(read.scalar()->text, "42abc");
    read.scalar()->operator+=("x");
    EXPECT_STREQ(global.scalar()->text, "42abc");  // a copy, not the global

    global.type(DT_INT);
    // Typed as an integer, "42abc" reads as 42, and its text becomes "42".
    EXPECT_EQ(engine->evar(g).scalar()->toInt64(), 42);
    EXPECT_STREQ(engine->evar(g).scalar()->text, "42");
    global = Variant(DT_VOID);
    EXPECT_EQ(engine->evar(g).scalar()->toInt64(), 0);  // an untyped global reads 0
    global = Variant(DT_HASH);
    EXPECT_EQ(engine->evar(g).typeLetter(), DT_HASH);

    const Constant cons[] = {Constant(DT_FLOAT, "HALF", "0.5"), Constant()};
    zarn.AddConstants(cons);
    // A constant is read with its declared type: "0.5" comes back as a float.
    const Variant half = engine->evar(symboltable[1]);
    EXPECT_EQ(half.typeLetter(), DT_FLOAT);
    EXPECT_DOUBLE_EQ(half.scalar()->toFloat(), 0.5);
}

TEST_F(SymbolsTest, ReadOnlyVariablesRefuseAssignments) {
    Variant writable(1);
    Variant readOnly(2);
    Variable rows[] = {Variable(DT_INT, "w", &writable, false), Variable(DT_INT, "r", &readOnly, true), Variable()};
    zarn.AddVariables(rows);

    symboltable[0].value = 10;
    // true marks an assignment, which writes 10 through to the bound global.
    interp::finishBuiltinReference(*engine, symboltable[0], true);
    EXPECT_EQ(writable.scalar()->toInt64(), 10);

    symboltable[1].value = 20;
    try {
        // On a read-only variable the assignment throws before writing, so readOnly keeps 2.
        interp::finishBuiltinReference(*engine, symboltable[1], true);
        ADD_FAILURE() << "assignment accepted";
    } catch (const VarTypeException& e) {
        EXPECT_STREQ(e.message, "Variable is Read Only");
    }
    EXPECT_EQ(readOnly.scalar()->toInt64(), 2);
    // With false, as for ++, a read-only variable raises nothing and is still not written.
    interp::finishBuiltinReference(*engine, symboltable[1], false);  // ++ on it raises nothing
    EXPECT_EQ(readOnly.scalar()->toInt64(), 2);
}

TEST_F(SymbolsTest, DumpsTheScriptVariables) {
    // Nothing prints until a constant table sets tabletop; symbols below tabletop, like "builtin",
    // are never listed.
    EXPECT_EQ(dump(), "");  // nothing before a constant table is registered

    declare("builtin", Variant(0));
    const Constant none[] = {Constant()};
    zarn.AddConstants(none);
    EXPECT_EQ(dump(), "\n--------------------symbols----------------\n\n");

    declare("n", Variant(5));
    declare("eighteen_chars_abc", Variant("s"));
    declare("f", Variant(0), SK_FUNCTION);
    const int self = declare("p", Variant(0));
    // p points at its own value slot, so the pointer walk starts and ends at p.
    symboltable[self].value = Variant(&symboltable[self].value);
    const int l = declare("l", Variant(DT_LIST));
    const unsigned id = interp::objectIdentity(&symboltable[self].value);
    const unsigned listId = interp::objectIdentity(symboltable[l].value.list());
    const auto hex = [](unsigned v) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", v);
        return std::string(text);
    };
    // Names are padded to 18 characters: "n" gets 17 blanks and the 18-character name none. The
    // function f is not listed.
    const std::string pad(17, ' ');
    const std::string expected = "\n--------------------symbols----------------\n"
                                 "\n n" + pad + " = 5"
                                 "\n eighteen_chars_abc = s"
                                 "\n p" + hex(id) + " -> " + pad +
                                 "\n l" + pad + " = " + hex(listId) + "\n";
    // A second dump gives the same text, so the hex identities do not change between calls.
    EXPECT_EQ(dump(), expected);
    EXPECT_EQ(dump(), expected);  // the identities are stable
}

}  // namespace
}  // namespace interptest
