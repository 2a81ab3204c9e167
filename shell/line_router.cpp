// The routing of a typed line for the terminal console and the console window.
#include "shell/line_router.h"

#include "interp/zarn.h"
#include "shell/shell.h"
#include "values/ascii.h"
#include "values/varhash.h"

const LineRules kTerminalLineRules{
    .scriptFirst = true,
    .scriptIsFirstWord = true,
    .convertArguments = true,
    .quitFirstWord = true,
    .needsCommandTable = true,
    .statementEnd = ";",
};

const LineRules kWindowLineRules{
    .scriptFirst = false,
    .scriptIsFirstWord = false,
    .convertArguments = false,
    .quitFirstWord = false,
    .needsCommandTable = false,
    .statementEnd = "\n",
};

namespace {

// Picks the name as the rules say; on a find it marks the line a script and, when converting,
// takes the arguments from the whole line, so the script name comes first. False leaves kind as it
// was.
bool routeToScript(Zarn& za, const std::string& line, const LineRules& rules, RoutedLine& routed) {
    const std::string& name = rules.scriptIsFirstWord ? routed.word : line;
    if (!za.FindScript(routed.script, DataVar(name.c_str()))) return false;
    routed.kind = LineKind::Script;
    if (rules.convertArguments) {
        routed.setsArguments = true;
        FindParams(line, routed.arguments);
    }
    return true;
}

}  // namespace

RoutedLine routeLine(const std::string& typed, const LineRules& rules, Zarn& za, HashVar* commands) {
    std::string line = typed;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    RoutedLine routed;
    std::size_t from = 0;
    while (from < line.size() && isBlank(line[from])) ++from;
    std::size_t end = from;
    while (end < line.size() && !isWhite(line[end])) ++end;
    routed.word = line.substr(from, end - from);

    if (rules.scriptFirst && routeToScript(za, line, rules, routed)) return routed;
    const bool quits = rules.quitFirstWord && routed.word == "q";
    if (commands == nullptr && rules.needsCommandTable) throw VarTypeException("Not a hash variable.");
    if (!quits && commands != nullptr && commands->Exists(DataVar(routed.word.c_str())) != nullptr) {
        routed.kind = LineKind::UserCommand;
        // Exactly one character after the word is skipped: "cmd   x" gives the parameter text "
        // x".
        routed.text = end < line.size() ? line.substr(end + 1) : std::string();
        return routed;
    }
    if (!rules.scriptFirst && routeToScript(za, line, rules, routed)) return routed;
    routed.kind = LineKind::Statement;
    // A quit line drops the rest of the line: "q now" becomes "quit;" under the terminal rules.
    routed.text = (quits ? std::string("quit") : line) + rules.statementEnd;
    return routed;
}
