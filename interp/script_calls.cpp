// Script files named in expressions, run as nested scripts, and stored function bodies run on demand.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <memory>

using namespace interp;

// scriptcall -> name [ '(' ] { expression [ ',' ] } [ ')' ]
Variant Zarn::Engine::scriptcall(DataVar name) {
    Variant value(0);
    accept(*this, '(');
    std::vector<DataVar> arguments;
    arguments.push_back(name);
    for (;;) {
        // The list ends at a statement end, a closing brace or the end of the text, which stay
        // for the statement; a ')' is taken.
        int c = peekCode(*this);
        if (c == TK_INTERACTIVE_END || c == TK_END || c == TK_STATEMENTS_END || c == '}' || c == ';' || c == TK_NEWLINE)
            break;
        if (accept(*this, ')')) break;
        Variant v = expression(PT_ANY);
        if (quietDepth == 0) arguments.push_back(scalarOf(v));
        accept(*this, ',');
    }
    if (quietDepth == 0) {
        owner->args = arguments;
        value = owner->interpret(name, SI_SCRIPT);
    }
    return value;
}

void Zarn::exeFunction(std::vector<Token>* body) {
    Engine* saved = currentEngine;
    int savedScope = currentscope;
    size_t count = symboltable.size();
    auto engine = std::make_unique<Engine>(this);
    currentEngine = engine.get();
    try {
        RunNesting nesting;
        engine->exeFunction(body);
    } catch (...) {
        eraseSymbolsFrom(static_cast<int>(count));
        currentEngine = saved;
        currentscope = savedScope;
        throw;
    }
    currentEngine = saved;
    currentscope = savedScope;
}

void Zarn::Engine::exeFunction(std::vector<Token>* body) {
    std::vector<Token> copy(*body);
    cur = copy.data();
    rangeEnd = copy.data() + copy.size();
    need(*this, '(');
    skipNewlines(*this);
    need(*this, ')');
    currentscope = static_cast<int>(symboltable.size());
    skipNewlines(*this);
    need(*this, '{');
    compound_statement(currentscope);
    cur = rangeEnd = nullptr;
}
