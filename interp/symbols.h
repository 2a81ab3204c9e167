// The one process-wide symbol table, the interned names, scope marks and the symbol dump.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gen/saved_value.h"
#include "interp/registration.h"
#include "interp/tokens.h"

enum SymbolKind : int {
    SK_VARIABLE = 1,           // script variable (declarations, parameters, ARGV, ARGC)
    SK_BUILTIN_VARIABLE = 2,   // bound to a program global through Symbol::storage
    SK_BUILTIN_FUNCTION = 3,   // called through Symbol::handler
    SK_FUNCTION = 4,           // script function: Symbol::body holds its tokens
    SK_DEFINE = 5,             // #define name: the value is its replacement text
    SK_CONSTANT = 6,           // built-in constant; read-only
    SK_SCRIPT_FILE = 7,        // function bound to a script file (option -o)
};

// One symbol. A new record is kind 0, number 0, value integer 0, and holds nothing else.
class Symbol {
public:
    Symbol() = default;
    // A symbol of that kind and name number holding the value (taken over).
    Symbol(int kind, int id, Variant&& value) : kind(kind), id(id), value(std::move(value)) {}

    int kind = 0;
    int id = 0;                          // the name's number in `identifiers`
    Variant value{0};                    // variable, constant or define value; a function's return type letter
    int position = 0;                    // script function: index of its '(' in the declaring run's tokens
    BuiltinHandler handler = nullptr;    // built-in functions only
    Variant* storage = nullptr;          // built-in variables only
    bool readOnly = false;               // constants, ARGV, ARGC, read-only built-in variables
    int selector = 0;                    // built-in functions: the handler's second argument
    ParamSet params;                     // the parameter set, or none (codes null)
    std::vector<Token> body;             // script functions: '(' ... '}' then an end token
    // Script functions: the parameter list of `body` read once, at the first call. When it is a plain list (each
    // parameter a declaration word, an optional '*' and a name of its own, ',' right after each name but the
    // last), the names' numbers and the index of the first token after the body's '{'; otherwise bodyStart is 0.
    std::vector<int> paramIds;
    int bodyStart = -1;                  // -1: not read yet
};

// The symbol table. Symbols are only appended at the end or erased from a mark to the end, and a symbol never moves
// while it exists: a pointer to its value stays valid while later symbols are added. The symbols live in fixed blocks
// that stay allocated when the symbols in them are erased, so the calls that add and erase their parameters and
// locals again and again allocate nothing. Beside the symbols it keeps, for each name number, the newest symbol of
// that name and the one each symbol hides, so that the newest-first look-up costs no scan.
class SymbolTable {
public:
    SymbolTable() = default;
    ~SymbolTable();
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    Symbol& operator[](std::size_t i) { return *at(i); }
    const Symbol& operator[](std::size_t i) const { return *at(i); }
    Symbol& back() { return *at(size() - 1); }
    void push_back(const Symbol& symbol);
    void push_back(Symbol&& symbol);
    // Appends a script variable of name number id holding the value (taken over), made in place.
    void pushVariable(int id, Variant&& value) {
        new (reserve(id)) Symbol(SK_VARIABLE, id, std::move(value));
        link(id);
    }
    void pop_back() {
        const Link entry = links_.back();
        Symbol* last = at(links_.size() - 1);
        links_.pop_back();
        if (entry.id >= 0) newest_[entry.id] = entry.shadowed;
        last->~Symbol();
    }
    // The last symbol replaces the older symbol of its name that it hides, at index `older` (links' shadowed entry
    // of the last symbol), and the last slot is dropped. The older symbol's value is handed back, so that the caller
    // decides when it is freed; the rest of the older record is destroyed.
    Variant replaceHidden(std::size_t older);
    // The index of the symbol that symbol i hides (the newest of its name before it), or -1.
    int hidden(std::size_t i) const { return links_[i].shadowed; }
    void clear();
    std::size_t size() const { return links_.size(); }
    bool empty() const { return links_.empty(); }
    // The index of the newest symbol whose name number is `id`, or -1.
    int newest(int id) const {
        return id >= 0 && static_cast<std::size_t>(id) < newest_.size() ? newest_[id] : -1;
    }

private:
    static constexpr std::size_t kBlockBits = 6;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    struct alignas(Symbol) Slot {
        unsigned char bytes[sizeof(Symbol)];
    };
    Symbol* at(std::size_t i) const {
        return std::launder(reinterpret_cast<Symbol*>(&blocks_[i >> kBlockBits][i & (kBlockSize - 1)]));
    }
    // Makes room for the symbol about to be appended (its block and index entries) and returns where it goes.
    void* reserve(int id) {
        const std::size_t n = links_.size();
        if ((id >= 0 && static_cast<std::size_t>(id) >= newest_.size()) || n == links_.capacity() ||
            (n >> kBlockBits) >= blocks_.size())
            grow(id);
        return &blocks_[n >> kBlockBits][n & (kBlockSize - 1)];
    }
    void grow(int id);  // the allocations of reserve
    // Records the symbol just appended (reserve made the room, so nothing throws).
    void link(int id) {
        const int index = static_cast<int>(links_.size());
        links_.push_back({id, id >= 0 ? newest_[id] : -1});
        if (id >= 0) newest_[id] = index;
    }
    struct Link {
        int id;        // the name number the symbol was appended with
        int shadowed;  // the newest symbol of that name before it, or -1
    };
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::vector<int> newest_;  // by name number
    std::vector<Link> links_;  // by symbol index
};

extern SymbolTable symboltable;
// The interned names; a name's number is its index. Entries are only appended (one may be rewritten by -o). An
// index from a name's bytes to its first number keeps interning and look-up from scanning the names.
class NameTable {
public:
    const DataVar& operator[](std::size_t id) const { return names_[id]; }
    std::size_t size() const { return names_.size(); }
    void clear();
    // The number of the first entry equal to name (byte for byte), or -1.
    int find(const DataVar& name) const;
    // The number of the first equal entry, else name is appended (a name without text as "") and its number given.
    int intern(const DataVar& name);
    // Entry id takes the text (a function name resolved to its script file's path).
    void rename(int id, const DataVar& text);

private:
    std::deque<DataVar> names_;
    std::unordered_map<std::string, int> first_;
};

extern NameTable identifiers;
// Index of the first symbol of the innermost scope.
extern int currentscope;
// The number of symbols when the last constant table was registered: the end of the built-in symbols.
extern int tabletop;

// Prints the script variables defined after the built-ins (the dump built-in).
void DumpSymbols();

namespace interp {

// Interning shared by Zarn::addidentifier and Zarn::Engine::addidentifier: the number of the first equal entry
// (byte for byte, case-sensitive), else the name is appended and its new number returned.
int internName(const DataVar& name);
// The number of an interned name, or -1 when it was never interned (nothing is added).
int findName(const DataVar& name);
// Newest-first search for a symbol with name number id among the symbols from the last down to `from`. False, with
// index unchanged, when the table is empty or from is not below its size; false with index one below the lowest
// searched when no symbol matches.
bool findSymbolFrom(int& index, int id, int from);
// The text of a symbol's name.
const DataVar& symbolName(const Symbol& symbol);
// True when the handle is a symbol's own value holder (a variable that still exists).
bool isSymbolValue(const Variant* holder);
// Erases the symbols from `mark` to the end of the table (nothing when mark is not below its size).
void eraseSymbolsFrom(int mark);
// Kept declarations. A run that keeps its scope (a console line, an eval text) leaves its declarations in the table;
// one that hides an older kept variable of the same name takes over that variable's slot, so that a name declared
// again and again costs one symbol. The older slot must lie at or above `erasingScope.mark`, the start of the
// innermost scope that erases its symbols when it ends or fails (a block, a call, a run): then nothing that could
// make the older variable visible again can happen before the slot itself goes.
struct ErasingScope {
    int mark = 0;   // the first symbol the scope erases
    int depth = 0;  // `expressionDepth` when the scope opened
};
extern ErasingScope erasingScope;
// The number of expressions being evaluated. An expression that was in flight when a variable was taken over may
// still hold a view of its old value, so that value is freed only once the depth is back at its scope's opening.
extern int expressionDepth;

// Opens an erasing scope from `mark` for its own lifetime.
class ErasingScopeMark : SavedValue<ErasingScope> {
public:
    explicit ErasingScopeMark(int mark) : SavedValue(erasingScope, {mark, expressionDepth}) {}
    // The scope now erases from `mark` (a run keeps its declarations).
    void move(int mark) { erasingScope.mark = mark; }
};

// Takes over, for the variables declared last from `mark` on, the older kept variables of their names that they
// hide, as long as each older one lies in `scope` (the erasing scope around the run that declared them) and no
// pointer refers to either value.
void takeOverHiddenVariables(int mark, ErasingScope scope);
// Frees the old values of taken-over variables that no expression in flight can still see.
void releaseRetiredValues();

// Counts an expression in flight for its own lifetime.
class ExpressionInFlight {
public:
    ExpressionInFlight() { ++expressionDepth; }
    ~ExpressionInFlight() {
        --expressionDepth;
        if (retiredPending) releaseRetiredValues();
    }
    ExpressionInFlight(const ExpressionInFlight&) = delete;
    ExpressionInFlight& operator=(const ExpressionInFlight&) = delete;
    static inline bool retiredPending = false;
};

// The stable identity the dump prints for an object: a small number given in order of first appearance.
unsigned objectIdentity(const void* object);

}  // namespace interp
