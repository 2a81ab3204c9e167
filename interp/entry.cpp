// The interpreter object: script look-up on path lists and the two entry points that run a file or a text.
#include "interp/zarn.h"

#include "gen/display.h"
#include "interp/evaluator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace interp;

namespace {

// Makes `engine` the current engine for the life of the object, then puts the previous one back.
class CurrentEngine {
public:
    // The destructor puts the saved engine back on every exit from the scope, an exception
    // included.
    CurrentEngine(Zarn& z, Zarn::Engine* engine) : zarn_(z), saved_(z.currentEngine) { z.currentEngine = engine; }
    ~CurrentEngine() { zarn_.currentEngine = saved_; }
    CurrentEngine(CurrentEngine const&) = delete;
    CurrentEngine& operator=(CurrentEngine const&) = delete;

private:
    Zarn& zarn_;
    Zarn::Engine* saved_;
};

// A null text reads as empty, so the display formats never receive a null string.
char const* cText(DataVar const& d) { return d.text ? d.text : ""; }

// The integer a script run returns: the low 32 bits of its result's decimal reading; a list, a
// hash or a pointer gives 0.
int resultAsInt(Variant const& v) {
    if (isPointer(v) || !isScalarType(typeOf(v))) return 0;
    return int32Of(scalarOf(v));
}

} // namespace

int Zarn::interpret(DataVar name, SiMode mode) {
    Variant result(0);
    FILE* fp = nullptr;
    bool fromStdin = false;
    bool pushed = false;
    // The depth of the file stack before this run; the stack is cut back to it afterwards,
    // whatever the run did.
    size_t depth = filenums.size();
    std::unique_ptr<Engine> engine;
    int value = 0;
    try {
        RunNesting nesting;
        DataVar path;
        // An empty name reads standard input, recorded under the file name "stdin".
        if (name.length() == 0) {
            fp = stdin;
            fromStdin = true;
            path = "stdin";
        } else {
            // ZPATH, when set, replaces searchPath before each look-up and stays in it afterwards.
            if (char const* z = std::getenv("ZPATH")) searchPath = z;
            // Line -1 makes the report show no line.
            if (!FindFirstScript(searchPath, path, name)) throw ZaException((ERR_FILE_NOT_FOUND), -1, DataVar(""));
            fp = std::fopen(path.text, "rb");
            if (!fp) throw ZaException((ERR_FILE_NOT_FOUND), -1, DataVar(""));
        }
        // filenames only grows, so the new name's index identifies it; filenums is the stack of
        // files being read.
        filenumber = static_cast<int>(filenames.size());
        filenames.push_back(path);
        filenums.push_back(filenumber);
        pushed = true;
        engine = std::make_unique<Engine>(this);
        {
            // The source lives only through the scan, so interpret works on what scan stored.
            FileSource source(fp);
            engine->scan(&source, mode);
        }
        {
            // Only the interpretation runs with this engine current, which is where raiseUserBreak
            // finds the line to report.
            CurrentEngine current(*this, engine.get());
            result = engine->interpret(mode);
        }
        value = resultAsInt(result);
    } catch (ZaBreakException const& e) {
        if (e.line >= 1) display("User Break: line %d\n", e.line);
        else display("User Break\n");
    } catch (ZaExitException const& e) {
        if (e.message.text && e.message.text[0]) display("\n%s\n", (std::string(" *** User Break: ") + e.message.text).c_str());
    } catch (ZaException const& e) {
        // A ZaException's location was taken when it was thrown; with no file being read, the name
        // passed in is shown instead.
        char const* place = filenumber >= 0 ? cText(e.location) : cText(name);
        if (e.line < 0) display("\n *** %s: %s *** \n", cText(e.message), place);
        else if (e.detail.length() == 0) display("\n *** %s in %s, line %d ***\n", cText(e.message), place, e.line);
        else display("\n *** %s %s in %s, line %d ***\n", cText(e.message), cText(e.detail), place, e.line);
    } catch (VarTypeException const& e) {
        char const* file = filenumber >= 0 ? cText(filenames[filenumber]) : cText(name);
        // These exceptions carry no line, so the engine's current line is shown, or 0 when the
        // engine was never made.
        display("\n%s in %s, line %d\n", e.message, file, engine ? engine->LineNumber() : 0);
    } catch (StrngTypeException const& e) {
        char const* file = filenumber >= 0 ? cText(filenames[filenumber]) : cText(name);
        display("\n%s in %s, line %d\n", e.message, file, engine ? engine->LineNumber() : 0);
    } catch (...) {
        // Internal errors and the device layer's own failures end the run without a further report.
    }
    // Standard input is never closed.
    if (fp && !fromStdin) std::fclose(fp);
    if (pushed) {
        // Resizing drops this run's entry and any left by nested runs, then makes the enclosing
        // file current again, or -1.
        filenums.resize(depth);
        filenumber = filenums.empty() ? -1 : filenums.back();
    }
    // 0 on any error, break or exit.
    return value;
}

Variant Zarn::evaluate(DataVar text, bool interactive) {
    auto engine = std::make_unique<Engine>(this);
    StringSource source(text);
    Variant value(0);
    SiMode mode = interactive ? SI_INTERACTIVE : SI_STATEMENTS;
    try {
        RunNesting nesting;
        // bi_ERR is 0 on success, 1 after an interpreter error and 2 after a variable or string
        // error; a break or exit leaves it 0.
        bi_ERR = 0;
        engine->scan(&source, mode);
        CurrentEngine current(*this, engine.get());
        value = engine->interpret(mode);
    } catch (ZaBreakException const& e) {
        if (e.line >= 1) display("User Break: line %d\n", e.line);
        else display("User Break\n");
    } catch (ZaExitException const& e) {
        if (e.message.text && e.message.text[0]) display("\n%s\n", (std::string(" *** User Break: ") + e.message.text).c_str());
    } catch (ZaException const& e) {
        bi_ERR = 1;
        // No file is pushed here, so the location is the enclosing file or "input".
        if (e.line >= 1)
            display("\nEval error: %s %s in %s, line %d\n", cText(e.message), cText(e.detail), cText(e.location), e.line);
        else
            display("\nEval error: %s %s: %s\n", cText(e.message), cText(e.detail), cText(e.location));
    } catch (VarTypeException const& e) {
        bi_ERR = 2;
        display("\nVariable error: %s\n", e.message);
    } catch (StrngTypeException const& e) {
        bi_ERR = 2;
        display("\nVariable error: %s\n", e.message);
    } catch (...) {
        // Internal errors and the device layer's own failures end the run without a further report.
    }
    // 0 when the run fails before interpret returns.
    return value;
}
