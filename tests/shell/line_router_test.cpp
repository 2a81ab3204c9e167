// The routing of typed lines: the same lines through the terminal's rules and the window's, each checked against
// what its console does with them.
#include "shell/line_router.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interp/zarn.h"
#include "support/temp_dir.h"
#include "values/varhash.h"

namespace {

// "script <file> [<arguments>]", "command <name> |<parameters>|", "statement |<text>|", or the error's text.
std::string routeOf(const std::string& line, const LineRules& rules, Zarn& za, HashVar* commands) {
    try {
        const RoutedLine routed = routeLine(line, rules, za, commands);
        switch (routed.kind) {
            case LineKind::Script: {
                std::string out = "script " + std::filesystem::path(routed.script.getstr()).filename().string();
                if (routed.setsArguments) {
                    out += " [";
                    for (const DataVar& word : routed.arguments) out += std::string(word.getstr()) + ",";
                    out += "]";
                }
                return out;
            }
            case LineKind::UserCommand: return "command " + routed.word + " |" + routed.text + "|";
            case LineKind::Statement: return "statement |" + routed.text + "|";
        }
    } catch (const VarTypeException& e) {
        return e.message;
    }
    return "?";
}

// The router sees only what it is handed: an interpreter whose search path holds the scripts, and a command table.
class LineRouter : public testing::Test {
protected:
    void SetUp() override {
        za.ext = ".zs";
        dir.write("run.zs", "");
        dir.write("both.zs", "");
        za.searchPath = dir.path().c_str();
        commands.FindIt(DataVar("cmd"));
        commands.FindIt(DataVar("both"));
        commands.FindIt(DataVar("quit"));
    }

    struct Case {
        const char* line;
        const char* terminal;
        const char* window;
    };
    void check(const Case& c) {
        EXPECT_EQ(routeOf(c.line, kTerminalLineRules, za, table), c.terminal) << "terminal: " << c.line;
        EXPECT_EQ(routeOf(c.line, kWindowLineRules, za, table), c.window) << "window: " << c.line;
    }

    testsupport::TempDir dir;
    Zarn za;
    HashVar commands;
    HashVar* table = &commands;
};

TEST_F(LineRouter, EachConsoleByItsOwnRules) {
    const Case cases[] = {
        // The terminal finds the script by the first word and converts the line's words; the window needs the
        // whole line to name it and leaves the arguments alone.
        {"run a 0x10 017 (b", "script run.zs [run,a,16,15,b,]", "statement |run a 0x10 017 (b\n|"},
        {"run", "script run.zs [run,]", "script run.zs"},
        {"run.zs", "script run.zs [run.zs,]", "script run.zs"},
        // A name both a script and a user command: the terminal runs the script, the window the command.
        {"both 1 2", "script both.zs [both,1,2,]", "command both |1 2|"},
        {"both", "script both.zs [both,]", "command both ||"},
        // User commands: the parameter text as typed, after the character that ends the name.
        {"cmd 0x10  x", "command cmd |0x10  x|", "command cmd |0x10  x|"},
        {"cmd\tx", "command cmd |x|", "command cmd |x|"},
        {"cmd\r\n", "command cmd ||", "command cmd ||"},
        {"  cmd 5", "command cmd |5|", "command cmd |5|"},
        {"cmdx 5", "statement |cmdx 5;|", "statement |cmdx 5\n|"},
        // The window runs selected lines as one text, routed by its first word.
        {"cmd 1\ncmd 2\n", "command cmd |1\ncmd 2|", "command cmd |1\ncmd 2|"},
        {"x = 1\ny\n", "statement |x = 1\ny;|", "statement |x = 1\ny\n|"},
        // "q" as first word quits the terminal, even with words after it; the window's entry turns only a line
        // of "q" alone into "quit" before routing, and a quit command of the table comes first there.
        {"q", "statement |quit;|", "statement |q\n|"},
        {"q now", "statement |quit;|", "statement |q now\n|"},
        {"quit", "command quit ||", "command quit ||"},
        {"x = 1", "statement |x = 1;|", "statement |x = 1\n|"},
    };
    for (const Case& c : cases) check(c);
}

TEST_F(LineRouter, ScriptNamedQRunsInTheTerminal) {
    dir.write("q.zs", "");
    check({"q now", "script q.zs [q,now,]", "statement |q now\n|"});
    check({"q", "script q.zs [q,]", "script q.zs"});
}

TEST_F(LineRouter, TableThatHoldsNoHash) {
    // The terminal refuses every line that is no script; the window then has no user commands.
    table = nullptr;
    check({"cmd 1", "Not a hash variable.", "statement |cmd 1\n|"});
    check({"run 1", "script run.zs [run,1,]", "statement |run 1\n|"});
    check({"run", "script run.zs [run,]", "script run.zs"});
}

}  // namespace
