// Table-driven script cases: a script run through the fixture and the exact text it must print (output and reports).
#pragma once

#include <ostream>

#include "case_names.h"
#include "script_fixture.h"

namespace scripttest {

struct ScriptCase {
    char const* script;
    char const* output;
};
inline void PrintTo(ScriptCase const& c, std::ostream* os) { *os << interptest::readableName(c.script); }

// Base of the suites of script cases: each suite derives its own class and runs expectOutput() in its TEST_P.
class ScriptCaseTest : public ScriptTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    void expectOutput() { EXPECT_EQ(run(GetParam().script), GetParam().output) << GetParam().script; }
};

}  // namespace scripttest
