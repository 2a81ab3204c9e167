// ListVar: growing by index, push and unshift, shift and pop, sorted insert, join, split and concat.
#include "values/varlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace {

// Walks the chain from head through next and collects each element's bytes. On the way it checks
// that count and tail agree with the walk, so every test that reads a list through it also checks
// the bookkeeping left by the last change.
std::vector<std::string> items(const ListVar& l) {
    std::vector<std::string> out;
    int n = 0;
    const ListItem* last = nullptr;
    for (const ListItem* it = l.head; it; it = it->next, ++n) {
        out.push_back(bytes(*it));
        last = it;
    }
    EXPECT_EQ(n, l.count) << "count matches the chain";
    EXPECT_EQ(last, l.tail) << "tail is the last item";
    return out;
}

using Items = std::vector<std::string>;

TEST(ListVarGrow, PushUnshiftShiftPop) {
    ListVar l;
    // A nil value adds nothing and push returns 0; the push of "y" below returning 2 shows that
    // neither nil was counted.
    EXPECT_EQ(l.push(DataVar()), 0);
    EXPECT_EQ(l.unshift(DataVar()), 0);
    l.unshift(DataVar("x"));
    EXPECT_EQ(l.push(DataVar("y")), 2);
    EXPECT_EQ(items(l), (Items{"x", "y"}));
    EXPECT_EQ(bytes(l.shift()), "x");
    EXPECT_EQ(bytes(l.shift()), "y");
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
    l.push(DataVar("z"));
    EXPECT_EQ(items(l), (Items{"z"}));
    EXPECT_EQ(bytes(l.pop()), "z");
    EXPECT_EQ(l.count, 0);
    // Popping or shifting an empty list raises nothing and hands back an empty value typed
    // DT_STRING.
    const DataVar empty = l.pop();
    EXPECT_EQ(empty.type, DT_STRING);
    EXPECT_EQ(bytes(empty), "");
    EXPECT_EQ(bytes(l.shift()), "");
    l.push(DataVar(1));
    l.push(DataVar(2));
    l.push(DataVar(3));
    EXPECT_EQ(bytes(l.pop()), "3");
    EXPECT_EQ(items(l), (Items{"1", "2"}));
}

TEST(ListVarGrow, ListsPushAndUnshiftInOrder) {
    ListVar a, b;
    a.push(DataVar("1"));
    b.push(DataVar("2"));
    b.push(DataVar("3"));
    a.push(b);
    EXPECT_EQ(items(a), (Items{"1", "2", "3"}));
    a.unshift(b);
    EXPECT_EQ(items(a), (Items{"2", "3", "1", "2", "3"}));
    // Pushing a list onto itself appends its five elements once, giving 10, so the source is taken
    // as it stood before the push.
    a.push(a);
    EXPECT_EQ(a.count, 10);
    ListVar empty;
    empty.unshift(b);
    EXPECT_EQ(items(empty), (Items{"2", "3"}));
    empty.push(ListVar());
    EXPECT_EQ(empty.count, 2);
}

TEST(ListVarIndex, ExtendsWithEmptyStrings) {
    ListVar l;
    // Indexing past the end grows the list with empty DT_STRING elements up to that index and
    // returns a reference to the last, so l(3) on an empty list yields four elements.
    DataVar& e = l(3);
    EXPECT_EQ(items(l), (Items{"", "", "", ""}));
    EXPECT_EQ(e.type, DT_STRING);
    e = 7;
    EXPECT_EQ(bytes(*l.addrs(3)), "7");
    EXPECT_EQ(varError([&] { l.addrs(4); }), "Bad index value");
    l(1) = "b";
    EXPECT_EQ(items(l), (Items{"", "b", "", "7"}));
    // Indices this large are refused before any growth, so count stays at 4.
    EXPECT_EQ(varError([&] { l(0xFFFFFFFFu); }), "Bad index value");
    EXPECT_EQ(varError([&] { l(kMaxListElements); }), "Bad index value");
    EXPECT_EQ(l.count, 4);
}

// A list at its cap takes no more elements by any way of adding them, and stays as it was.
TEST(ListVarIndex, AddingPastTheCapIsRefused) {
    ListVar l;
    l.push(DataVar("a"));
    ListVar two;
    two.push(DataVar("x"));
    two.push(DataVar("y"));
    l.count = static_cast<int>(kMaxListElements);  // stands for a full list without building one
    const char* full = "Memory Allocation Error.";
    EXPECT_EQ(varError([&] { l.push(DataVar("b")); }), full);
    EXPECT_EQ(varError([&] { l.push(two); }), full);
    EXPECT_EQ(varError([&] { l.unshift(DataVar("b")); }), full);
    EXPECT_EQ(varError([&] { l.unshift(two); }), full);
    EXPECT_EQ(varError([&] { l.insert(DataVar("b")); }), full);
    EXPECT_EQ(varError([&] { concat(two, l); }), full);
    // The real count must be restored before items, which checks count against the chain; the walk
    // finding only "a" shows that no refused call added anything.
    l.count = 1;
    EXPECT_EQ(items(l), (Items{"a"}));
    EXPECT_EQ(l.push(DataVar("b")), 2) << "up to the cap a list grows";
}

TEST(ListVarIndex, IndexBelowTheBasePrepends) {
    ListVar l;
    l.push(DataVar("a"));
    // With base 3, index 3 names the head; asking for index 1 prepends two elements, "x" at 1 and
    // an empty one at 2, and lowers base to 1.
    l.base = 3;
    l(1) = "x";
    EXPECT_EQ(l.base, 1u);
    EXPECT_EQ(items(l), (Items{"x", "", "a"}));
    EXPECT_EQ(bytes(*l.addrs(3)), "a");
    EXPECT_EQ(varError([&] { l.addrs(0); }), "Bad index value");
}

TEST(ListVarInsert, SortedAfterEqualTexts) {
    ListVar l;
    // insert places each value at its sorted place by text, after any equal texts, so b, a, c, a
    // gives a, a, b, c.
    for (const char* s : {"b", "a", "c", "a"}) l.insert(DataVar(s));
    EXPECT_EQ(items(l), (Items{"a", "a", "b", "c"}));
    l.push(DataVar("d"));
    EXPECT_EQ(items(l), (Items{"a", "a", "b", "c", "d"}));
    ListVar marks;
    marks.insert(DataVar("a"));
    // The embedded NUL ends the comparison, so "a\0" counts as equal to "a" and goes after it.
    marks.insert(DataVar(BinArray{"a\0", 2}));
    EXPECT_EQ(marks.tail->len, 2u);  // equal texts keep their order
}

TEST(ListVarCopy, InitAssignEqualityAndDup) {
    ListVar a;
    a.push(DataVar(1));
    a.push(DataVar("x"));
    ListVar b(a);
    b(0) = "changed";
    EXPECT_EQ(items(a), (Items{"1", "x"}));
    ListVar c;
    c = a;
    EXPECT_TRUE(c == a);
    c = c;
    EXPECT_EQ(c.count, 2);
    ListVar i, s;
    i.push(DataVar(1));
    s.push(DataVar("1"));
    // Equality compares element texts, so the integer 1 equals the string "1".
    EXPECT_TRUE(i == s);
    EXPECT_TRUE(a != i);
    ListVar one;
    // Unlike push, Init adds an element even for a nil value.
    one.Init(DataVar());
    EXPECT_EQ(one.count, 1);
    ListVar zero;
    zero.Init(DT_INT);
    EXPECT_EQ(items(zero), (Items{"0"}));
    // Dup hands back a chain of copied items that belongs to no list, so the caller frees each
    // item, reading next before deleting it.
    ItemChain chain = Dup(a);
    EXPECT_EQ(chain.count, 2);
    for (ListItem* it = chain.head; it;) {
        ListItem* next = it->next;
        delete it;
        it = next;
    }
    EXPECT_EQ(varError([] { Dup(ListVar()); }), "Zero contents error.");
    a.clear();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.head, nullptr);
}

TEST(ListVarCopy, AssigningItemsKeepsTheChain) {
    ListVar l;
    for (const char* s : {"a", "b", "c"}) l.push(DataVar(s));
    *l.addrs(0) = *l.addrs(2);
    *l.addrs(1) = 5;
    EXPECT_EQ(items(l), (Items{"c", "5", "c"}));
    ListVar moved(std::move(l));
    EXPECT_EQ(items(moved), (Items{"c", "5", "c"}));
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.head, nullptr);
}

TEST(ListVarFree, JoinSplitConcat) {
    ListVar l;
    for (int v : {1, 2, 3}) l.push(DataVar(v));
    EXPECT_EQ(bytes(join(", ", l)), "1, 2, 3");
    EXPECT_EQ(bytes(join(", ", ListVar())), "");
    EXPECT_EQ(join(", ", ListVar()).type, DT_STRING);

    struct Case {
        const char* sep;
        const char* text;
        // The most pieces to make, with the last keeping the rest of the text: with 2, "a,b,c"
        // gives "a" and "b,c"; 0 sets no limit.
        int max;
        Items pieces;
    };
    // A trailing separator adds no empty last piece, while a leading one gives an empty first
    // piece; an empty separator keeps the text whole, and an empty text gives no pieces.
    const Case cases[] = {
        {",", "a,,b,", 0, {"a", "", "b"}},
        {",", ",a", 0, {"", "a"}},
        {",", "a,b,c", 2, {"a", "b,c"}},
        {",", "a,b,c", 1, {"a,b,c"}},
        {"--", "a--b--c", 0, {"a", "b", "c"}},
        {"", "abc", 0, {"abc"}},
        {"", "", 0, {}},
        {",", "", 0, {}},
        {",", "abc", -1, {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(items(split(c.sep, DataVar(c.text), c.max)), c.pieces) << c.text;

    ListVar a, b;
    a.push(DataVar("x"));
    a.Init(DataVar());  // a nil element, left out by concat
    b.push(DataVar("y"));
    EXPECT_EQ(items(a + b), (Items{"x", "y"}));
    EXPECT_EQ(items(concat(b, b)), (Items{"y", "y"}));
}

}  // namespace

// Index access must agree with the chain after every kind of change, at the front, in the middle and at the end.
TEST(ListVarIndex, AgreesWithTheChainAfterEveryChange) {
    ListVar l;
    for (int i = 0; i < 40; ++i) l.push(DataVar(i));
    ListItem* kept = l.addrs(20);
    EXPECT_STREQ(l(39).text, "39");
    l.unshift(DataVar("u"));
    EXPECT_EQ(bytes(l.shift()), "u");
    l.insert(DataVar("1a"));  // after "19", before "2"
    EXPECT_EQ(bytes(l.pop()), "39");
    l.push(DataVar("p"));
    // Before this the list holds 41 elements at indices 0 to 40 (40, plus "1a", less the popped
    // "39", plus "p"); index 45 adds five more, four empty and "far", giving 46.
    l(45) = DataVar("far");
    const Items chain = items(l);
    ASSERT_EQ(chain.size(), 46u);
    for (unsigned i = 0; i < chain.size(); ++i) EXPECT_EQ(bytes(*l.addrs(i)), chain[i]) << i;
    // "1a" landed ahead of "20", moving it from index 20 to 21.
    EXPECT_EQ(kept, l.addrs(21)) << "an element keeps its place";
    ListVar moved(std::move(l));
    EXPECT_EQ(bytes(moved(40)), "p");
    ListVar copy;
    copy = moved;
    EXPECT_NE(copy.addrs(40), moved.addrs(40));
    EXPECT_EQ(bytes(*copy.addrs(45)), "far");
}
