// Pointers to list elements and hash item values: they follow the element while it exists, and are refused with a
// value error, never reaching freed memory, once it was removed, replaced or freed with its container.
#include "script_cases.h"

namespace scripttest {
namespace {

// Each parameter is a ScriptCase pairing a script with the exact output it must produce.
class ElementPointers : public ScriptCaseTest {};

TEST_P(ElementPointers, PrintsExpected) { expectOutput(); }

// The output every case in Ended must end with once the pointer is used.
constexpr char const* kGone = "\nVariable error: Pointer to a value that no longer exists\n";

// Each case drops the element under the pointer in a different way: reassigning the list or hash,
// returning from the function that owned a local list, replacing a hash value, or reading through
// a copy of the pointer after the first was cleared.
INSTANTIATE_TEST_SUITE_P(Ended, ElementPointers, ::testing::Values(
    ScriptCase{R"(list l = {1, 2, 3}; var p = &l[1]; l = {4}; println(*p);)", kGone},
    ScriptCase{R"(list l = {1, 2, 3}; list m = {4}; var p = &l[1]; l = m; *p = 7;)", kGone},
    ScriptCase{R"(list l = {1, 2, 3}; var p = &l[1]; var q = p; l = {}; p = 0; println(*q);)", kGone},
    ScriptCase{R"(var p; func f() { list l = {1, 2}; p = &l[0]; } f(); println(*p);)", kGone},
    ScriptCase{R"(func f() { list l = {1, 2}; return &l[1]; } var p; p = f(); *p = 3;)", kGone},
    ScriptCase{R"(func g(var *x) { println(*x); } list l = {1, 2, 3}; var p = &l[1]; l = {}; g(p);)", kGone},
    ScriptCase{R"(hash h = {"a" => 1}; var p = &h["a"]; h = {"b" => 2}; println(*p);)", kGone},
    ScriptCase{R"(hash h = {"a" => {1, 2}}; var p = &h["a"][1]; h["a"] = {3}; println(*p);)", kGone},
    ScriptCase{R"(hash h = {"a" => {1, 2}}; var p = &h["a"][1]; h = {"a" => {1, 2}}; println((*p)[0]);)", kGone},
    ScriptCase{R"(hash h; var p; h["a"] = 1; p = &h["a"]; h["a"] = 2; println(*p);)", kGone},
    ScriptCase{R"(hash h = {"a" => 1}; var p = &h["a"]; h = {"b" => 2}; push(p, 3);)", kGone}));

// The element survives changes in place, a push onto its list, clearing another pointer to it, and
// reassigning a copy of its list, so each pointer still reads or writes it.
INSTANTIATE_TEST_SUITE_P(Alive, ElementPointers, ::testing::Values(
    ScriptCase{R"(list l = {1, 2, 3}; var p = &l[1]; l[1] = 5; push(&l, 4); println(*p, " ", l);)", "5 [1,5,3,4]\n"},
    ScriptCase{R"(list l = {1, 2}; var p = &l[1]; var q = &l[1]; p = 0; *q = 9; println(l);)", "[1,9]\n"},
    ScriptCase{R"(list l = {1, 2}; var p = &l[0]; p = 0; p = &l[0]; l[0] = 8; println(*p);)", "8\n"},
    ScriptCase{R"(list l = {1, 2}; list m; var p = &l[1]; m = l; m = {}; println(*p);)", "2\n"},
    ScriptCase{R"(hash h = {"a" => {1, 2}}; var p = &h["a"]; push(p, 3); println(h);)", "{a=>[1,2,3]}\n"}));

} // namespace
} // namespace scripttest
