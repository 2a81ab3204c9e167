// Fixture of the script-running tests: an interpreter with a small table of test built-ins, whose output
// (everything written through display) is captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "interp/zarn.h"
#include "support/temp_dir.h"

namespace scripttest {

// The text a value prints as: a scalar's bytes, a list as [a,b], a hash as {k=>[v],...}, a pointer as &.
std::string show(Variant const& v);

// Test built-ins registered by the fixture:
//   print(...) and println(...)  write their arguments' texts (println adds a line end)
//   exit(...) and die(...)       end the script with ZaExitException (code, then message)
//   type(x)                      the type letter of a value, "P" for a pointer
//   push(list, value)            appends to a list given by pointer; returns the new count
//   seven                        count 0: returns 7, callable without parentheses
//   atleast2(a, b, ...)          count -3: returns the number of its arguments
//   asint(x), asstr(x), asflt(x), aschr(x), aslist(x), ashash(x)
//                                return x unchanged under the declared types i, s, f, c, L, H
//   calls                        count 0: how many times the handler ran (to see calls left out)
//   strerr                       raises the string error "Invalid  element"
//   nomem                        fails as an allocation that cannot be had (std::bad_alloc)
//   callback(name)               runs the stored body of the script function `name` (as the device
//                                error callback does)
// Variables: ERROR (bound to bi_ERR), RO (read-only, integer 5), RW (writable).
// Constants: true, false.
class ScriptTest : public ::testing::Test {
protected:
    ScriptTest();
    ~ScriptTest() override;

    // Runs the text as statements (as the eval built-in does) and returns what it printed.
    std::string run(std::string const& text);
    // The result of the last run().
    std::string value() const { return show(lastValue_); }
    // Writes a script file into the fixture folder and returns its path.
    std::string script(std::string const& name, std::string const& text) { return dir.write(name, text); }
    // Runs a script file through Zarn::interpret and returns what it printed; the result goes to `fileResult`.
    std::string runFile(std::string const& path);
    // The calls of the `calls` built-in so far.
    static int callCount();

    Zarn zarn;
    testsupport::TempDir dir;
    int fileResult = 0;

private:
    Variant lastValue_{0};
};

}  // namespace scripttest
