// The symbol table: interning, newest-first look-up, scopes, built-in variable access and the symbol dump.
#include "interp/symbols.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "gen/display.h"
#include "interp/evaluator.h"
#include "interp/zarn.h"

SymbolTable symboltable;
NameTable identifiers;
int currentscope = 0;
int tabletop = 0;

SymbolTable::~SymbolTable() { clear(); }

// Each of the three allocations is checked on its own. A new name number widens newest_ with -1,
// meaning no symbol of that name yet. links_ gets spare capacity ahead of time so that link's
// push_back cannot reallocate. A block of 64 slots is added when the next index falls past the
// last block: at n = 64, 64 >> 6 = 1 is not below one block, so a second block is made.
void SymbolTable::grow(int id) {
    if (id >= 0 && static_cast<std::size_t>(id) >= newest_.size()) newest_.resize(static_cast<std::size_t>(id) + 1, -1);
    if (links_.size() == links_.capacity()) links_.reserve(2 * links_.size() + 64);
    if ((links_.size() >> kBlockBits) >= blocks_.size()) blocks_.push_back(std::make_unique<Slot[]>(kBlockSize));
}

void SymbolTable::push_back(const Symbol& symbol) {
    // The slot is reserved before the copy is built and linked only after it. If the copy throws,
    // size and newest stay as they were.
    new (reserve(symbol.id)) Symbol(symbol);
    link(symbol.id);
}

void SymbolTable::push_back(Symbol&& symbol) {
    // The number is read before the move, because symbol may be emptied by it.
    const int id = symbol.id;
    new (reserve(id)) Symbol(std::move(symbol));
    link(id);
}

Variant SymbolTable::replaceHidden(std::size_t older) {
    Symbol* target = at(older);
    Variant value(std::move(target->value));
    target->~Symbol();
    new (target) Symbol(std::move(back()));
    // The older slot keeps its link: the same name, hiding what the older symbol hid.
    pop_back();
    return value;
}

void SymbolTable::clear() {
    while (!links_.empty()) pop_back();
    // Slots are raw storage, so the pops above are what run each symbol's destructor. The blocks
    // are freed only after that.
    blocks_.clear();
    newest_.clear();
}

namespace {

// A name without text and an empty name give the same key. intern stores the first as "" to match.
std::string nameKey(const DataVar& name) { return name.text ? std::string(name.text, name.len) : std::string(); }

}  // namespace

void NameTable::clear() {
    names_.clear();
    first_.clear();
}

int NameTable::find(const DataVar& name) const {
    const auto found = first_.find(nameKey(name));
    return found == first_.end() ? -1 : found->second;
}

int NameTable::intern(const DataVar& name) {
    const int id = static_cast<int>(names_.size());
    // The candidate number is the current count. When the bytes are already known, the earlier
    // number comes back and nothing is appended. With 3 names, a new "x" gets 3.
    const auto [entry, added] = first_.try_emplace(nameKey(name), id);
    if (!added) return entry->second;
    DataVar copy(name);
    if (!copy.text) copy = "";
    names_.push_back(copy);
    return id;
}

void NameTable::rename(int id, const DataVar& text) {
    // After this, the entry's old text is found only if another entry holds the same bytes.
    names_[static_cast<std::size_t>(id)] = text;
    // Rare (once per function resolved to a script): the index is built again, each name to its first number.
    first_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) first_.try_emplace(nameKey(names_[i]), static_cast<int>(i));
}

namespace interp {

int findName(const DataVar& name) { return identifiers.find(name); }

int internName(const DataVar& name) { return identifiers.intern(name); }

bool findSymbolFrom(int& index, int id, int from) {
    const int count = static_cast<int>(symboltable.size());
    // When the table is empty or from is not below the count, index is left untouched.
    if (count == 0) return false;
    if (from < 0) from = 0;
    if (from >= count) return false;
    // The newest symbol of the name is the first a scan from the end would meet.
    const int newest = symboltable.newest(id);
    // The newest symbol of a name has the highest index of all symbols with that name, so when it
    // lies below from, none lies in range. With count 10, from 4 and newest 2, the answer is false
    // with index 3. An unknown name gives newest -1, which is never at or above from.
    if (newest >= from) {
        index = newest;
        return true;
    }
    index = from - 1;
    return false;
}

const DataVar& symbolName(const Symbol& symbol) {
    static const DataVar unnamed("");
    // Numbers outside the name table, negative ones included, get a shared empty name.
    if (symbol.id < 0 || symbol.id >= static_cast<int>(identifiers.size())) return unnamed;
    return identifiers[symbol.id];
}

bool isSymbolValue(const Variant* holder) {
    // This is a linear scan over every symbol, comparing addresses. Because symbols never move, a
    // match means a current symbol holds its value at that address.
    for (std::size_t i = 0; i < symboltable.size(); ++i) {
        if (&symboltable[i].value == holder) return true;
    }
    return false;
}

void eraseSymbolsFrom(int mark) {
    // A negative mark erases the whole table. Popping from the end restores each name's newest
    // entry in reverse order of appending.
    if (mark < 0) mark = 0;
    while (static_cast<int>(symboltable.size()) > mark) symboltable.pop_back();
}

ErasingScope erasingScope;
int expressionDepth = 0;

namespace {

// The old values of taken-over variables, each with the depth at which no expression can see it any more.
struct RetiredValue {
    Variant value;
    int depth;
};
std::vector<RetiredValue> retiredValues;

}  // namespace

void releaseRetiredValues() {
    // An entry survives while deeper expressions are still in flight. One retired at scope depth 2
    // is freed once expressionDepth is back down to 2. The flag lets ExpressionInFlight skip this
    // call when nothing is held.
    std::erase_if(retiredValues, [](const RetiredValue& r) { return r.depth >= expressionDepth; });
    ExpressionInFlight::retiredPending = !retiredValues.empty();
}

void takeOverHiddenVariables(int mark, ErasingScope scope) {
    // The floor keeps the built-in symbols below tabletop from ever being replaced.
    const int floor = std::max(scope.mark, tabletop);
    while (static_cast<int>(symboltable.size()) > mark) {
        const std::size_t last = symboltable.size() - 1;
        const int older = symboltable.hidden(last);
        // Each take-over shrinks the table by one, so the loop walks down from the end. It stops
        // at the first symbol that fails a test, and any symbols below that one stay even if they
        // would qualify. A hidden symbol at or above mark is one of the new declarations and is
        // left alone.
        if (older < floor || older >= mark) return;
        const Symbol& hiding = symboltable[last];
        const Symbol& hidden = symboltable[static_cast<std::size_t>(older)];
        if (hiding.kind != SK_VARIABLE || hidden.kind != SK_VARIABLE) return;
        // A value that a pointer reaches into is neither moved nor destroyed.
        if (hiding.value.isPointedInto() || hidden.value.isPointedInto()) return;
        Variant old = symboltable.replaceHidden(static_cast<std::size_t>(older));
        // With no deeper expression in flight, `old` is destroyed at the end of this pass.
        // Otherwise it is held until releaseRetiredValues.
        if (expressionDepth > scope.depth) {
            retiredValues.push_back({std::move(old), scope.depth});
            ExpressionInFlight::retiredPending = true;
        }
    }
}

unsigned objectIdentity(const void* object) {
    // Numbers start at 1 in order of first request, and the map never shrinks. An address that is
    // reused later prints its earlier number.
    static std::unordered_map<const void*, unsigned> ids;
    const auto it = ids.find(object);
    if (it != ids.end()) return it->second;
    const unsigned id = static_cast<unsigned>(ids.size()) + 1;
    ids.emplace(object, id);
    return id;
}

}  // namespace interp

// ---- the interpreter object's side

int Zarn::addidentifier(const DataVar& name) {
    return interp::internName(name);
}

bool Zarn::findsymbol(int& index, int id) {
    return interp::findSymbolFrom(index, id, 0);
}

bool Zarn::findsymbol(int& index, const DataVar& name) {
    const int id = interp::findName(name);
    if (id < 0) return false;
    return interp::findSymbolFrom(index, id, 0);
}

// ---- a run's side

int Zarn::Engine::addidentifier(const DataVar& name) {
    return interp::internName(name);
}

bool Zarn::Engine::findsymbol(int& index, int id, int from) {
    return interp::findSymbolFrom(index, id, from);
}

bool Zarn::Engine::findsymbol(int& index, const DataVar& name) {
    const int id = interp::findName(name);
    if (id < 0) return false;
    return interp::findSymbolFrom(index, id, 0);
}

void Zarn::Engine::outofscope() {
    if (currentscope < static_cast<int>(symboltable.size())) interp::eraseSymbolsFrom(currentscope);
}

void Zarn::Engine::svar(Symbol& symbol) {
    // Symbols without a bound global write nothing. A float is converted, and a string is copied
    // and retyped as a string before storing.
    if (!symbol.storage) return;
    const Variant& v = symbol.value;
    switch (v.typeLetter()) {
    case DT_HASH: *symbol.storage = *v.hash(); break;
    case DT_LIST: *symbol.storage = *v.list(); break;
    case DT_NIL: *symbol.storage = v; break;
    case DT_FLOAT: *symbol.storage = v.scalar()->toFloat(); break;
    case DT_INT: *symbol.storage = *v.scalar(); break;
    case DT_STRING: {
        DataVar text(*v.scalar());
        text.type = DT_STRING;
        *symbol.storage = text;
        break;
    }
    default: break;  // a character, an untyped value or a pointer leaves the global as it was
    }
}

Variant Zarn::Engine::evar(Symbol& symbol) {
    // Constants are read from their own value, and other symbols from their bound global. Without
    // either, the result is integer 0.
    const Variant* source = symbol.kind == SK_CONSTANT ? &symbol.value : symbol.storage;
    Variant value(0);
    if (!source) return value;
    switch (source->typeLetter()) {
    case DT_HASH: value = *source->hash(); break;
    case DT_LIST: value = *source->list(); break;
    case DT_NIL: value = *source; break;
    case DT_FLOAT: value = source->scalar()->toFloat(); break;
    case DT_INT: value = source->scalar()->toInt64(); break;
    case DT_STRING: {
        DataVar text(*source->scalar());
        text.type = DT_STRING;
        value = text;
        break;
    }
    default: break;  // a character, an untyped value or a pointer reads as 0
    }
    return value;
}

void interp::finishBuiltinReference(Zarn::Engine& engine, Symbol& symbol, bool assigned) {
    // A writable symbol is written back whether or not it was assigned. A read-only one throws
    // only when assigned.
    if (!symbol.readOnly) {
        engine.svar(symbol);
    } else if (assigned) {
        throw VarTypeException("Variable is Read Only");
    }
}

// ---- the dump

void DumpSymbols() {
    // With tabletop 0 nothing is printed, even when script variables exist.
    if (tabletop == 0) return;
    display("\n--------------------symbols----------------\n");
    for (std::size_t i = static_cast<std::size_t>(tabletop); i < symboltable.size(); ++i) {
        const Symbol& symbol = symboltable[i];
        if (symbol.kind != SK_VARIABLE) continue;
        const DataVar& name = interp::symbolName(symbol);
        display("\n %s", name.text ? name.text : "");
        // This counts the newline and the space before the name. Padding fills to column 20 from
        // this count, and the arrows printed by the walk are not counted.
        int printed = 2 + static_cast<int>(name.text ? std::strlen(name.text) : 0);

        // Pointers may form cycles: stop at a handle already passed for this variable, and at a pointer
        // whose place has ended.
        const Variant* value = &symbol.value;
        std::unordered_set<const Variant*> passed{value};
        while (value->isPointer()) {
            const Variant* next = value->target();
            // Each hop prints its target's number before the cycle test, so a cycle shows the
            // repeated target once more.
            display("%x -> ", interp::objectIdentity(next));
            if (!passed.insert(next).second) break;
            // A pointer whose place has ended designates nothing any more: the walk ends at it, as the engine
            // refuses to follow it.
            if (value->reachesEnded()) break;
            value = next;
        }
        for (; printed < 20; ++printed) display(" ");

        // A walk that stopped on a pointer prints no value.
        if (value->isPointer()) continue;
        const int type = value->typeLetter();
        if (isScalarType(type)) {
            const DataVar* scalar = value->scalar();
            display(" = %s", scalar && scalar->text ? scalar->text : "");
        } else if (type == DT_LIST) {
            display(" = %x", interp::objectIdentity(value->list()));
        } else if (type == DT_HASH) {
            display("\t = %x", interp::objectIdentity(value->hash()));
        }
    }
    display("\n");
}
