// Handlers of the general built-ins that work on values: strings, lists and hashes, conversions and printing.
#pragma once

#include "interp/zarn.h"

// Strings.
Variant bi_chop(Stak* args, int selector);
// Each handler takes the call's argument stack and a selector, and gives its result as a Variant.
// The selector lets one handler serve several built-ins, as the case-change codes noted on
// bi_casechg show.
Variant bi_chomp(Stak* args, int selector);
Variant bi_trim(Stak* args, int selector);
Variant bi_casechg(Stak* args, int selector);  // 1 tolower, 2 toupper, 3 tocaps, 4 narrow
Variant bi_index(Stak* args, int selector);
Variant bi_rindex(Stak* args, int selector);
Variant bi_substr(Stak* args, int selector);
Variant bi_fill(Stak* args, int selector);
Variant bi_char(Stak* args, int selector);
Variant bi_fmt(Stak* args, int selector);
Variant bi_format(Stak* args, int selector);

// Lists and hashes.
Variant bi_combine(Stak* args, int selector);
Variant bi_push(Stak* args, int selector);
Variant bi_pop(Stak* args, int selector);
Variant bi_front(Stak* args, int selector);
Variant bi_rear(Stak* args, int selector);
Variant bi_sort(Stak* args, int selector);
Variant bi_join(Stak* args, int selector);
Variant bi_split(Stak* args, int selector);
Variant bi_clear(Stak* args, int selector);
Variant bi_keys(Stak* args, int selector);
Variant bi_length(Stak* args, int selector);
Variant bi_size(Stak* args, int selector);

// Type tests, conversions and arithmetic.
Variant bi_isChr(Stak* args, int selector);
Variant bi_isInt(Stak* args, int selector);
Variant bi_isFlt(Stak* args, int selector);
Variant bi_isStr(Stak* args, int selector);
Variant bi_isPtr(Stak* args, int selector);
Variant bi_isPtrtoChr(Stak* args, int selector);
Variant bi_isPtrtoInt(Stak* args, int selector);
Variant bi_isPtrtoFlt(Stak* args, int selector);
Variant bi_isPtrtoStr(Stak* args, int selector);
Variant bi_int(Stak* args, int selector);
Variant bi_flt(Stak* args, int selector);
Variant bi_str(Stak* args, int selector);
Variant bi_hex(Stak* args, int selector);
Variant bi_btoi(Stak* args, int selector);
Variant bi_sqrt(Stak* args, int selector);

// Printing.
Variant bi_print(Stak* args, int selector);
Variant bi_println(Stak* args, int selector);
Variant bi_show(Stak* args, int selector);
