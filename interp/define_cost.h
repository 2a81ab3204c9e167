// What a #define name's expansion costs, worked out before any of its tokens is made: the memory its tokens take,
// and a price for each replacement of a name, which bounds the work of texts that make no token.
#pragma once

#include <algorithm>
#include <unordered_map>

#include "interp/zarn.h"

namespace interp {

// The texts are read by the scanner's own token reader, but their tokens are only counted, and each name a text uses
// is worked out once and its count reused: a chain of names that each use the one before twice costs the time of
// its length, not of its expansion. A token takes its slots in the token vector and, when its value's text does not
// fit inside the token, that text's heap block; each replacement of a name, the outermost one too, adds a fixed
// price. The count ends where the scan would end with an error, since nothing
// after it is made. Counts are held at one byte past kMaxDefineBytes, so that none overflows.
class DefineCost {
public:
    explicit DefineCost(Zarn::Engine& e) : e_(e) {}
    DefineCost(const DefineCost&) = delete;
    DefineCost& operator=(const DefineCost&) = delete;

    // The bytes the tokens of the name numbered id, whose text is given, would take; called when no #define text is
    // being scanned. The scanner's state is left as it was.
    long long of(int id, const DataVar& text);
    // A name met in a text being counted, once the scan's own checks of it passed: its bytes are added.
    void use(int id, const DataVar& text);

private:
    struct Known {
        long long bytes;
        int height;  // the deepest nesting of names below the name's own text: 0 when the text uses none
    };
    static constexpr long long kHeld = kMaxDefineBytes + 1;

    void add(long long n) { total_ = std::min(kHeld, total_ + n); }
    static long long bytesOf(const Token& t);

    Zarn::Engine& e_;
    long long total_ = 0;
    int below_ = -1;  // the height of the deepest name the text being counted has used so far; -1 for none
    std::unordered_map<int, Known> known_;
};

}  // namespace interp
