// ListVar: the chain of elements, growing by index, push, unshift and insert; join, split, concat.
#include "values/varlist.h"

#include <cstring>
#include <new>

#include "values/memory_failure.h"

// Uses nothrow new so that a failed allocation becomes the script error kMemoryAllocError instead
// of std::bad_alloc escaping to the caller.
ListItem* NewItem(const DataVar& v) {
    ListItem* it = new (std::nothrow) ListItem(v);
    if (!it) throw VarTypeException(kMemoryAllocError);
    return it;
}

static DataVar emptyString() { return DataVar(""); }

// The value of the elements that indexing past the end adds.
static const DataVar& noText() {
    // Made once on first use and never deleted, so the returned reference stays valid for every
    // later call.
    static const DataVar* empty = new DataVar("");
    return *empty;
}

// ------------------------------------------------------------------ building and resetting

ListVar::ListVar() : VarObj(DT_LIST) {}

// Init appends copies of o's elements to this fresh, empty list; base is taken from o afterwards
// because Init does not copy it.
ListVar::ListVar(const ListVar& o) : VarObj(DT_LIST) {
    Init(o);
    base = o.base;
}

ListVar::ListVar(ListVar&& o) noexcept
    : VarObj(DT_LIST), head(o.head), tail(o.tail), cursor(o.cursor), count(o.count), base(o.base) {
    // Swapping the node vectors hands o's index to this list; ListVarInit then empties o's fields
    // and vector without freeing, so o's destructor frees nothing this list now owns.
    nodes_.swap(o.nodes_);
    o.ListVarInit();
}

ListVar::~ListVar() { clear(); }

ListVar& ListVar::operator=(const ListVar& o) {
    if (this == &o) return *this;
    ListVar copy;
    copy.Init(o);  // built first, so a failure leaves this list as it was
    // The old elements are freed only after the copy has been fully built.
    clear();
    head = copy.head;
    tail = copy.tail;
    count = copy.count;
    cursor = head;
    base = o.base;
    nodes_.swap(copy.nodes_);
    // The copy is reset without freeing, so its destructor does not delete the elements that this
    // list has just taken over.
    copy.ListVarInit();
    return *this;
}

// Frees nothing: the caller must already have freed or handed off the chain, or its elements are
// lost.
void ListVar::ListVarInit() {
    type = DT_LIST;
    head = tail = cursor = nullptr;
    count = 0;
    base = 0;
    nodes_.clear();
}

ListItem* ListVar::node(unsigned k) const {
    // The vector is rebuilt by walking the whole chain whenever it no longer matches count, head
    // and tail. Later calls on an unchanged chain are then direct lookups. k is not checked and
    // must be below count.
    if (!nodesHold()) {
        nodes_.clear();
        nodes_.reserve(static_cast<std::size_t>(count));
        for (ListItem* it = head; it; it = it->next) nodes_.push_back(it);
    }
    return nodes_[k];
}

void ListVar::clear() {
    deleteItemChain(head);
    ListVarInit();
}

namespace {

// "Memory Allocation Error." when a list of `count` elements cannot take `more`.
void requireListRoom(int count, unsigned long long more) {
    // count is widened to 64 bits before adding, so the sum cannot wrap. With the cap 16777216, a
    // count of 16777215 may take 1 more but not 2.
    if (static_cast<unsigned long long>(static_cast<unsigned>(count)) + more > kMaxListElements)
        throw VarTypeException(kMemoryAllocationError);
}

}  // namespace

void ListVar::roomFor(unsigned long long more) const { requireListRoom(count, more); }

void ListVar::appendItem(ListItem* it) {
    // Whether the vector was in step must be read before linking changes tail and count. If it
    // was, pushing the new item keeps it in step instead of forcing a rebuild.
    const bool held = nodesHold();
    if (tail)
        tail->next = it;
    else
        head = it;
    tail = it;
    ++count;
    if (held) nodes_.push_back(it);
}

void ListVar::Init(const DataVar& v) {
    // Appends rather than replaces; on a fresh list this gives the one-element list. No room check
    // is made here.
    appendItem(NewItem(v));
    cursor = head;
}

void ListVar::Init(const ListVar& o) {
    for (ListItem* it = o.head; it; it = it->next) appendItem(NewItem(*it));
    cursor = head;
}

void ListVar::Init(DataType t) {
    if (t == DT_INT)
        Init(DataVar(0));
    else if (t == DT_STRING)
        Init(emptyString());
}

// ------------------------------------------------------------------ adding and removing

int ListVar::push(const DataVar& v) {
    // A nil value is skipped, yet the current count is still returned.
    if (v.type == DT_NIL) return count;
    roomFor(1);
    appendItem(NewItem(v));
    return count;
}

int ListVar::push(const ListVar& o) {
    // Appending a list to itself would keep walking into the items it adds and never reach the
    // end, so a copy is pushed instead.
    if (&o == this) {
        const ListVar copy(o);
        return push(copy);
    }
    // The room for all of o's elements is checked before any is added. Unlike push of one value,
    // nil elements of o are copied too.
    roomFor(static_cast<unsigned>(o.count));
    for (ListItem* it = o.head; it; it = it->next) appendItem(NewItem(*it));
    return count;
}

ListVar& ListVar::operator+=(const DataVar& v) {
    push(v);
    return *this;
}

int ListVar::unshift(const DataVar& v) {
    if (v.type == DT_NIL) return count;
    roomFor(1);
    ListItem* it = NewItem(v);
    it->next = head;
    head = it;
    if (!tail) tail = it;
    ++count;
    // Prepending shifts every element's position, so the node vector is dropped.
    nodes_.clear();
    return count;
}

int ListVar::unshift(const ListVar& o) {
    // An empty o returns here because Dup throws on an empty list.
    if (!o.head) return count;
    roomFor(static_cast<unsigned>(o.count));
    ItemChain chain = Dup(o);
    chain.tail->next = head;
    head = chain.head;
    if (!tail) tail = chain.tail;
    count += chain.count;
    nodes_.clear();
    return count;
}

DataVar ListVar::shift() {
    if (!head) return emptyString();
    ListItem* it = head;
    DataVar v(*it);
    // When the vector is in step, erasing its first entry keeps it in step. Otherwise it is
    // dropped.
    if (nodesHold())
        nodes_.erase(nodes_.begin());
    else
        nodes_.clear();
    head = it->next;
    if (!head) tail = nullptr;
    if (cursor == it) cursor = head;
    delete it;
    --count;
    return v;
}

DataVar ListVar::pop() {
    if (!head) return emptyString();
    // With one element the work is shift's, so the element before the tail always exists below.
    if (head == tail) return shift();
    // The chain is singly linked, so the element before the tail comes from the node vector. For
    // example, count 3 gives node(1). That call leaves the vector in step, which is why pop_back
    // below removes exactly the tail's entry.
    ListItem* before = node(static_cast<unsigned>(count - 2));
    DataVar v(*tail);
    if (cursor == tail) cursor = before;
    delete tail;
    tail = before;
    tail->next = nullptr;
    --count;
    nodes_.pop_back();
    return v;
}

int ListVar::insert(const DataVar& v) {
    // An empty list takes the value through Init, without a room check.
    if (!head) {
        Init(v);
        return count;
    }
    roomFor(1);
    const char* key = v.text ? v.text : "";
    ListItem* it = NewItem(v);
    ListItem* prev = nullptr;
    ListItem* at = head;
    // Because `<= 0` walks past equal texts, inserting "b" into a, b, c places it between the
    // existing b and c. A null text compares as "".
    while (at && std::strcmp(at->text ? at->text : "", key) <= 0) {
        prev = at;
        at = at->next;
    }
    it->next = at;
    if (prev)
        prev->next = it;
    else
        head = it;
    if (!at) tail = it;
    ++count;
    nodes_.clear();
    return count;
}

// ------------------------------------------------------------------ access

DataVar& ListVar::operator()(unsigned i) {
    // An index below base grows the list at the front: base - i empty strings are prepended and
    // base becomes i. For example, base 5 and i 2 add three elements, and the new head is
    // returned.
    if (i < base) {
        if (base - i > kMaxListElements - static_cast<unsigned>(count)) throw VarTypeException("Bad index value");
        for (unsigned k = base; k > i; --k) {
            ListItem* it = NewItem(noText());
            it->next = head;
            head = it;
            if (!tail) tail = it;
            ++count;
        }
        nodes_.clear();
        base = i;
        return *head;
    }
    // end is computed in 64 bits so that base + count cannot wrap.
    const unsigned long long end = static_cast<unsigned long long>(base) + static_cast<unsigned>(count);
    if (i < end) return *node(i - base);
    if (static_cast<unsigned long long>(i) - base >= kMaxListElements) throw VarTypeException("Bad index value");
    // Appends empty strings up to and including index i. For example, base 0, count 3 and i 5 add
    // indexes 3, 4 and 5, and the tail is returned. appendItem keeps the node vector in step.
    for (unsigned long long k = end; k <= i; ++k) appendItem(NewItem(noText()));
    return *tail;
}

ListItem* ListVar::addrs(unsigned i) const {
    // The same range as the read path of operator(), but the list is never grown.
    if (i < base || static_cast<unsigned long long>(i) >= static_cast<unsigned long long>(base) + static_cast<unsigned>(count))
        throw VarTypeException("Bad index value");
    return node(i - base);
}

bool ListVar::operator==(const ListVar& o) const {
    if (count != o.count) return false;
    // Only the C texts are compared, so a nil element with no text equals an empty string.
    for (ListItem *a = head, *b = o.head; a && b; a = a->next, b = b->next)
        if (std::strcmp(a->text ? a->text : "", b->text ? b->text : "") != 0) return false;
    return true;
}

// ------------------------------------------------------------------ free functions

ItemChain Dup(const ListVar& l) {
    // The returned chain belongs to no list; the caller must link or free it.
    if (!l.head) throw VarTypeException("Zero contents error.");
    ItemChain chain;
    for (ListItem* it = l.head; it; it = it->next) {
        ListItem* copy = NewItem(*it);
        if (chain.tail)
            chain.tail->next = copy;
        else
            chain.head = copy;
        chain.tail = copy;
        ++chain.count;
    }
    return chain;
}

int push(ListVar& l, DataVar v) { return l.push(v); }

int unshift(ListVar& l, DataVar v) { return l.unshift(v); }

DataVar join(const char* sep, const ListVar& l) {
    DataVar out("");
    // A null separator or a null element text is read as empty, and element texts end at their
    // first NUL. For example, "," over a, b, c gives "a,b,c".
    const BinArray between{sep ? sep : "", sep ? static_cast<unsigned>(std::strlen(sep)) : 0};
    for (ListItem* it = l.head; it; it = it->next) {
        if (it != l.head) out += between;
        const char* t = it->text ? it->text : "";
        out += BinArray{t, static_cast<unsigned>(std::strlen(t))};
    }
    return out;
}

ListVar split(const char* sep, const DataVar& text, int max) {
    ListVar out;
    const DataVar separator(sep ? sep : "");
    const unsigned L = separator.len;
    // With an empty separator there is nothing to cut: a non-empty text becomes a one-element
    // list, and an empty text gives an empty list.
    if (L == 0) {
        if (text.text && text.len != 0) out.push(text.substr(0, text.len));
        return out;
    }
    unsigned c = 0;
    // A max of zero or less means no limit. Otherwise at most max - 1 cuts are made, so split(",",
    // "a,b,c", 2) yields "a" and then the rest, "b,c".
    for (int cuts = 0; max <= 0 || cuts < max - 1; ++cuts) {
        const long found = text.find(separator.text, static_cast<int>(c));
        if (found < 0) break;
        out.push(text.substr(c, static_cast<unsigned>(found) - c));
        c = static_cast<unsigned>(found) + L;
    }
    const DataVar rest = text.substr(c, text.text ? text.len : 0);
    // The remainder after the last cut is added only when it is non-empty, so a trailing separator
    // adds no element.
    if (rest.len != 0) out.push(rest);
    return out;
}

ListVar concat(const ListVar& a, const ListVar& b) {
    // Refused before anything is copied, so that a list doubled once too often costs no memory.
    requireListRoom(a.count, static_cast<unsigned>(b.count));
    ListVar out;
    for (ListItem* it = a.head; it; it = it->next)
        if (it->type != DT_NIL) out.push(*it);
    for (ListItem* it = b.head; it; it = it->next)
        if (it->type != DT_NIL) out.push(*it);
    return out;
}

ListVar operator+(const ListVar& a, const ListVar& b) { return concat(a, b); }
