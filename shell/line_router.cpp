// The routing of a typed line for the terminal console and the console window.
#include "shell/line_router.h"

#include <cstdlib>

#include "devcmds/devcmds.h"
#include "shell/shell.h"
#include "values/ascii.h"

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

// The script file of that name on the user path, then on the search path. ZPATH, when set, is the search path,
// as it is for every script run, so that a script on it is found before the first run too.
bool findScript(Zarn& za, const std::string& name, DataVar& found) {
    if (const char* zpath = std::getenv("ZPATH")) za.searchPath = zpath;
    return za.FindScript(found, DataVar(name.c_str()));
}

bool routeToScript(const std::string& line, const LineRules& rules, RoutedLine& routed) {
    if (!findScript(*pInterp, rules.scriptIsFirstWord ? routed.word : line, routed.script)) return false;
    routed.kind = LineKind::Script;
    if (rules.convertArguments) {
        routed.setsArguments = true;
        FindParams(line, routed.arguments);
    }
    return true;
}

}  // namespace

RoutedLine routeLine(const std::string& typed, const LineRules& rules) {
    std::string line = typed;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    RoutedLine routed;
    std::size_t from = 0;
    while (from < line.size() && isBlank(line[from])) ++from;
    std::size_t end = from;
    while (end < line.size() && !isWhite(line[end])) ++end;
    routed.word = line.substr(from, end - from);

    if (rules.scriptFirst && routeToScript(line, rules, routed)) return routed;
    const bool quits = rules.quitFirstWord && routed.word == "q";
    HashVar* commands = cmdhash.hash();
    if (commands == nullptr && rules.needsCommandTable) throw VarTypeException("Not a hash variable.");
    if (!quits && commands != nullptr && commands->Exists(DataVar(routed.word.c_str())) != nullptr) {
        routed.kind = LineKind::UserCommand;
        routed.text = end < line.size() ? line.substr(end + 1) : std::string();
        return routed;
    }
    if (!rules.scriptFirst && routeToScript(line, rules, routed)) return routed;
    routed.kind = LineKind::Statement;
    routed.text = (quits ? std::string("quit") : line) + rules.statementEnd;
    return routed;
}
