// List and hash literals in braces: the right side of an assignment to a list or hash, and initial values.
#include "interp/zarn.h"

#include "interp/evaluator.h"

using namespace interp;

// accumlist -> [ expression { ',' expression } ] '}'   (the '{' has been read)
Variant Zarn::Engine::accumlist() {
    ListVar list;
    for (;;) {
        skipNewlines(*this);
        Variant element = expression(PT_SCALAR);
        if (quietDepth == 0 || (!isPointer(element) && isScalarType(typeOf(element)))) list.push(scalarOf(element));
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, '}');
    return Variant(list);
}

// accumhash -> { key ('=>' | ',') (value | '{' list '}') ',' } '}'   (the '{' has been read)
Variant Zarn::Engine::accumhash() {
    HashVar hash;
    ListVar scratch;
    for (;;) {
        skipNewlines(*this);
        Token const& keyToken = advance(*this);
        if (!accept(*this, ',') && !accept(*this, TK_HASHLINK)) break;
        // A bare identifier as a key stands for its own name.
        DataVar key = keyToken.code == TK_IDENT ? identifiers[identifierOf(keyToken)] : keyToken.value;
        scratch.clear();
        skipNewlines(*this);
        if (accept(*this, '{')) {
            Variant nested = accumlist();
            scratch = listOf(nested);
        } else {
            Variant v = expression(PT_ANY);
            int t = isPointer(v) ? 0 : typeOf(v);
            if (t == DT_LIST) {
                scratch = listOf(v);
            } else if (t == DT_HASH) {
                if (quietDepth == 0) raise(*this, ERR_UNEXPECTED, key);
            } else if (isScalarType(t)) {
                scratch.Init(scalarOf(v));
            } else if (quietDepth == 0) {
                valueError("Not a data variable");
            }
        }
        hash.FindIt(key)->value = scratch;
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, '}');
    return Variant(hash);
}
