// The symbol dump of script variables whose pointers outlived what they designated.
#include "script_fixture.h"

namespace scripttest {
namespace {

Variant dumpSymbols(Stak*, int) {
    DumpSymbols();
    return Variant(0);
}

const Function dumpFunction[] = {
    Function(DT_VOID, DataVar("dump"), dumpSymbols, MPL(0), 0),
    Function(),
};

class SymbolDump : public ScriptTest {
protected:
    SymbolDump() { zarn.AddFunctions(dumpFunction); }
};

TEST_F(SymbolDump, EndsThePointerWalkAtAVariableWhoseScopeEnded) {
    // The block's variables are gone when dump runs; p still holds the address of x.
    const std::string out = run("var p; { var a; var b; var c; var d; var e; var x = 1; p = &x; } dump();");
    const std::string heading = "\n--------------------symbols----------------\n";
    ASSERT_EQ(out.compare(0, heading.size(), heading), 0) << out;
    const std::size_t at = out.find("\n p");
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t arrow = out.find(" -> ", at);
    ASSERT_NE(arrow, std::string::npos) << out;
    // one step, the blanks up to column 20, and nothing of the value that no longer exists
    EXPECT_EQ(out.substr(arrow + 4), std::string(17, ' ') + "\n") << out;
}

}  // namespace
}  // namespace scripttest
