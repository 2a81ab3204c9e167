// HashVar and HashValue: lookup by key text, insertion order, removal, copies and the union.
#include "values/varhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "test_helpers.h"
#include "values/vartype.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs(const HashVar& h) {
    Pairs out;
    int n = 0;
    const HashItem* last = nullptr;
    for (const HashItem* it = h.head; it; it = it->next, ++n) {
        const DataVar* v = it->value.scalar();
        out.emplace_back(bytes(*it), v ? bytes(*v) : (it->value.list() ? "(list)" : "(none)"));
        last = it;
    }
    EXPECT_EQ(n, h.count);
    EXPECT_EQ(last, h.tail);
    return out;
}

HashVar make(const Pairs& p) {
    HashVar h;
    for (const auto& [k, v] : p) h.FindIt(DataVar(k.c_str()))->value = DataVar(v.c_str());
    return h;
}

TEST(HashVarLookup, FindItCreatesWithZero) {
    HashVar h;
    HashItem* a = h.FindIt(DataVar("a"));
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(bytes(*a->value.scalar()), "0");
    EXPECT_EQ(a->value.scalar()->type, DT_INT);
    EXPECT_EQ(h.FindIt(DataVar("a")), a);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.Exists(DataVar("b")), nullptr);
}

TEST(HashVarLookup, KeysCompareAsCTexts) {
    HashVar h;
    HashItem* one = h.FindIt(DataVar(1));
    EXPECT_EQ(h.Exists(DataVar("1")), one);
    HashItem* a = h.FindIt(DataVar("a"));
    EXPECT_EQ(h.Exists(DataVar(BinArray{"a\0zz", 4})), a);
    EXPECT_EQ(one->type, DT_INT);  // the key keeps its type letter
    DataVar none;
    EXPECT_EQ(varError([&] { h.FindIt(none); }), "Strng: Invalid  element");
}

TEST(HashVarOrder, DestroyAnyPosition) {
    HashVar h = make({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    h.destroy(DataVar("a"));
    EXPECT_EQ(pairs(h), (Pairs{{"b", "2"}, {"c", "3"}}));
    h.destroy(DataVar("c"));
    EXPECT_EQ(pairs(h), (Pairs{{"b", "2"}}));
    h.destroy(DataVar("zz"));
    h.destroy(DataVar("b"));
    EXPECT_EQ(h.head, nullptr);
    EXPECT_EQ(h.tail, nullptr);
    EXPECT_EQ(h.count, 0);
    h.FindIt(DataVar("n"));
    EXPECT_EQ(pairs(h), (Pairs{{"n", "0"}}));
}

TEST(HashVarCopy, CopyUnionAndSelfCopy) {
    const HashVar a = make({{"a", "1"}, {"b", "2"}});
    const HashVar b = make({{"b", "3"}, {"c", "4"}});
    EXPECT_EQ(pairs(a + b), (Pairs{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
    HashVar c = make({{"old", "x"}});
    EXPECT_EQ(c.copy(a), 2);
    EXPECT_EQ(pairs(c), pairs(a));
    c.head->value = DataVar("changed");
    EXPECT_EQ(pairs(a), (Pairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(c.copy(c), 2);
    EXPECT_EQ(pairs(c), (Pairs{{"a", "changed"}, {"b", "2"}}));
}

TEST(HashVarCopy, AssigningItemsKeepsTheChain) {
    HashVar h = make({{"a", "1"}, {"b", "2"}});
    *h.head = *h.tail;
    EXPECT_EQ(pairs(h), (Pairs{{"b", "2"}, {"b", "2"}}));
    HashVar moved(std::move(h));
    EXPECT_EQ(moved.count, 2);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.head, nullptr);
}

TEST(HashValueHold, ScalarsAndListsNeverHashes) {
    HashVar h;
    HashItem* it = h.FindIt(DataVar("k"));
    ListVar l;
    l.push(DataVar("e"));
    it->value = l;
    ASSERT_NE(it->value.list(), nullptr);
    EXPECT_EQ(it->value.list()->count, 1);
    const HashVar other = make({{"x", "y"}});
    it->value = static_cast<const VarObj&>(other);  // a hash object leaves the value in place
    ASSERT_NE(it->value.list(), nullptr);
    it->value = static_cast<const VarObj&>(NullVar());
    ASSERT_NE(it->value.scalar(), nullptr);
    EXPECT_EQ(it->value.scalar()->type, DT_NIL);
    HashValue fromList(l);
    HashValue copy(fromList);
    EXPECT_EQ(copy.list()->count, 1);
    copy = copy;
    EXPECT_EQ(copy.list()->count, 1);
    HashValue fromHash(static_cast<const VarObj&>(other));
    EXPECT_EQ(fromHash.obj, nullptr);
    copy.clear();
    EXPECT_EQ(copy.obj, nullptr);
    copy.create(DataVar("c"));
    EXPECT_EQ(bytes(*copy.scalar()), "c");
}

}  // namespace

// Large hashes are found through an index that must agree with the chain: the first item of a key wins, removal
// passes the key on to a later item of the same text, and copies and moves keep finding every key.
TEST(HashVarIndex, AgreesWithTheChain) {
    HashVar h;
    for (int i = 0; i < 50; ++i) h.FindIt(DataVar(i))->value = DataVar(i * 2);
    HashItem* second = h.NewItem(DataVar(7));  // a second item of key "7"
    EXPECT_EQ(h.count, 51);
    EXPECT_STREQ(h.Exists(DataVar(7))->value.scalar()->text, "14");
    h.destroy(DataVar(7));
    EXPECT_EQ(h.Exists(DataVar(7)), second);
    h.destroy(DataVar(7));
    EXPECT_EQ(h.Exists(DataVar(7)), nullptr);
    h.destroy(DataVar(49));
    h.destroy(DataVar(0));
    EXPECT_EQ(h.count, 47);
    EXPECT_EQ(h.Exists(DataVar(49)), nullptr);
    EXPECT_EQ(h.FindIt(DataVar("new")), h.tail);
    HashVar copy(h);
    HashVar moved(std::move(h));
    for (int i = 1; i < 49; ++i) {
        if (i == 7) continue;
        ASSERT_NE(copy.Exists(DataVar(i)), nullptr) << i;
        EXPECT_STREQ(copy.Exists(DataVar(i))->value.scalar()->text, std::to_string(i * 2).c_str());
        EXPECT_STREQ(moved.Exists(DataVar(i))->value.scalar()->text, std::to_string(i * 2).c_str());
    }
    EXPECT_EQ(h.Exists(DataVar(3)), nullptr);
}

// Inserts, look-ups, removals and re-inserts in a mixed order, checked against a plain model of the chain: the item
// found for a key is the chain's first of that text, and every item keeps its address while it exists.
TEST(HashVarIndex, MatchesAModelOfTheChain) {
    struct Entry {
        std::string key;
        HashItem* item;
    };
    std::vector<Entry> model;  // the chain, in order
    HashVar h;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(next(400));
        const DataVar k(key.c_str());
        auto first = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.key == key; });
        const unsigned op = next(10);
        if (op < 4) {
            HashItem* it = h.FindIt(k);
            if (first == model.end()) {
                model.push_back({key, it});
                it->value = DataVar(step);
            } else {
                ASSERT_EQ(it, first->item) << key;
            }
        } else if (op < 7) {
            h.destroy(k);
            if (first != model.end()) model.erase(first);
        } else if (op < 8) {
            model.push_back({key, h.NewItem(k)});  // a second item of that key waits behind the first
        } else {
            ASSERT_EQ(h.Exists(k), first == model.end() ? nullptr : first->item) << key << " at step " << step;
        }
    }
    ASSERT_EQ(h.count, static_cast<int>(model.size()));
    const HashItem* it = h.head;
    for (const Entry& e : model) {
        ASSERT_EQ(it, e.item);
        EXPECT_EQ(bytes(*it), e.key);
        it = it->next;
    }
}

// Keys whose hashes agree in every bit the index keeps are still told apart by their texts.
TEST(HashVarIndex, KeysWithEqualHashes) {
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string a, b;
    for (int i = 0; a.empty(); ++i) {
        std::string key = "c" + std::to_string(i);
        auto [at, fresh] = seen.emplace(hashKeyTag(key.c_str()), key);
        if (!fresh) a = at->second, b = key;
    }
    HashVar h;
    for (int i = 0; i < 20; ++i) h.FindIt(DataVar(i));
    HashItem* first = h.FindIt(DataVar(a.c_str()));
    HashItem* second = h.FindIt(DataVar(b.c_str()));
    EXPECT_NE(first, second);
    EXPECT_EQ(h.Exists(DataVar(a.c_str())), first);
    EXPECT_EQ(h.Exists(DataVar(b.c_str())), second);
    h.destroy(DataVar(a.c_str()));
    EXPECT_EQ(h.Exists(DataVar(a.c_str())), nullptr);
    EXPECT_EQ(h.Exists(DataVar(b.c_str())), second);
}

// A key changed in place behind the index: look-ups follow the chain, and removing that item leaves nothing in the
// index that still names it.
TEST(HashVarIndex, KeyChangedInPlace) {
    HashVar h = make({{"a", "1"}, {"b", "2"}});
    for (int i = 0; i < 20; ++i) h.FindIt(DataVar(i));
    HashItem* renamed = h.head;
    *renamed = HashItem(DataVar("b"));  // the head now also has key "b", ahead of the first "b"
    EXPECT_EQ(h.Exists(DataVar("a")), nullptr);
    EXPECT_EQ(h.Exists(DataVar("b")), renamed);
    *renamed = HashItem(DataVar("zz"));
    h.destroy(DataVar("zz"));
    EXPECT_EQ(h.Exists(DataVar("zz")), nullptr);
    EXPECT_EQ(h.Exists(DataVar("a")), nullptr);
    EXPECT_EQ(bytes(*h.Exists(DataVar("b"))->value.scalar()), "2");
}
