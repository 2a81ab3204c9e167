// The memory a #define name's tokens would take: its texts read by the scanner, their tokens counted, not stored.
#include "interp/define_cost.h"

#include <cstddef>

namespace interp {

namespace {

// The token vector doubles its array when it grows. While the tokens move over, the old array and the new one,
// twice as long, are both held: three slots for each token at the most.
constexpr long long kSlotBytes = 3 * static_cast<long long>(sizeof(Token));
// What the allocator adds to a block: its header and the rounding of its size.
constexpr long long kHeapBlockOverhead = 24;
// The price of one replacement of a name by its text, whatever the text makes: a scan of its own, with a source
// and a frame. Texts that make no token still cost their scan, and a chain of them that doubles at each name would
// otherwise run for hours within the bound.
constexpr long long kReplacementBytes = 48;

}  // namespace

long long DefineCost::bytesOf(const Token& t) {
    // The vector stores a copy of the token the reader made.
    const std::size_t heap = t.value.copyHeapBytes();
    return kSlotBytes + (heap != 0 ? static_cast<long long>(heap) + kHeapBlockOverhead : 0);
}

long long DefineCost::of(int id, const DataVar& text) {
    SourceAccess* const source = e_.src;
    const int line = e_.line;
    const bool atLineStart = e_.atLineStart;
    const int listDepth = e_.listDepth;
    const std::size_t open = e_.expandingDefines.size();
    const auto restore = [&] {
        e_.src = source;
        e_.line = line;
        e_.atLineStart = atLineStart;
        e_.listDepth = listDepth;
        e_.expandingDefines.resize(open);
        e_.defineCost = nullptr;
    };
    e_.defineCost = this;
    try {
        use(id, text);
    } catch (ZaException const&) {
        // The scan ends with this error where the count ended: nothing after it is made.
    } catch (VarTypeException const&) {
        // A name whose value holds no text: the same.
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return total_;
}

void DefineCost::use(int id, const DataVar& text) {
    // The scan refuses a name nested as deep as kMaxDefineDepth: a name known from a shallower place whose own
    // nesting reaches that deep here is counted again, to where the scan would stop.
    const int depth = static_cast<int>(e_.expandingDefines.size());
    if (const auto known = known_.find(id); known != known_.end() && depth + known->second.height < kMaxDefineDepth) {
        add(known->second.bytes);
        below_ = std::max(below_, known->second.height);
        return;
    }
    const long long before = total_;
    add(kReplacementBytes);
    const int outerBelow = below_;
    SourceAccess* const outerSource = e_.src;
    const int outerLine = e_.line;
    const int outerListDepth = e_.listDepth;

    // As the scan of the name's text starts; an error leaves the state to `of`, which puts it back.
    StringSource source(text);
    e_.src = &source;
    e_.line = 1;
    e_.atLineStart = true;
    e_.listDepth = 0;
    e_.expandingDefines.push_back(id);
    below_ = -1;
    Token previous(0);
    for (Token t = e_.nextStoredToken(previous); t.code != TK_END; t = e_.nextStoredToken(previous)) add(bytesOf(t));
    e_.expandingDefines.pop_back();
    e_.src = outerSource;
    e_.line = outerLine;
    e_.listDepth = outerListDepth;

    const int height = below_ + 1;
    known_[id] = Known{total_ - before, height};
    below_ = std::max(outerBelow, height);
}

}  // namespace interp
