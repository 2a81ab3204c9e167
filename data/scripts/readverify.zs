// Read-verify a range of the medium in the current drive: reads it with READ(10), some blocks at a time, and
// reads a failing stretch again block by block, so that every unreadable block is named once.
//   readverify [first [count [per-read]]]
// The range runs from LBA first (0) over count blocks (to the end of the medium); per-read blocks (16) go in one
// command. A progress line follows every tenth of the range. A run that finds unreadable blocks ends with exit
// code 1, one that cannot start with 2.
var first = 0;
var count = 0;
var per = 16;
var last;
var lba;
var n;
var k;
var errors = 0;
var done = 0;
var step;
var mark;
var ms;

// An argument as a number. A line typed into the console window is a statement, whose words reach the script
// evaluated, as numbers; the terminal console and -f pass them as words, read here as the language writes a
// number: decimal, 0x hexadecimal or 0 octal. Anything else ends the run with exit code 2.
func number(var value, var name) {
    var text = tolower(trim(str(value)));
    var digits = "0123456789";
    var from = 0;
    var k;
    if (is_int(value)) return value;
    if (substr(text, 0, 1) == "-") from = 1;
    if (substr(text, from, 2) == "0x" && length(text) > from + 2) {
        digits = "0123456789abcdef";
        from += 2;
    } else if (substr(text, from, 1) == "0") {
        digits = "01234567";
    }
    if (length(text) <= from) exit(2, name + " is not a number: " + str(value));
    for (k = from; k < length(text); k++)
        if (index(digits, substr(text, k, 1)) < 0) exit(2, name + " is not a number: " + str(value));
    return int(eval(text + ";"));
}

if (ARGC > 4) {
    exit(2, "usage: readverify [first [count [per-read]]]");
}
if (ARGC > 1) first = number(ARGV[1], "first");
if (ARGC > 2) count = number(ARGV[2], "count");
if (ARGC > 3) per = number(ARGV[3], "per-read");
if (rdcap() != 0) {
    println("READ CAPACITY failed: ", fmt("%x/", getsnskey()), fmt("%02x/", getsnsasc()), fmt("%02x", getsnsascq()));
    exit(2, "no medium to read");
}
last = getval(0, 4) & 0xffffffff;
if (ARGC < 3) count = last + 1 - first;
if (first < 0 || count <= 0 || first + count > last + 1 || per <= 0 || per > 0xffff || per * blksize > 4194304) {
    println(fmt("nothing to read: first %d, ", first), fmt("count %d, ", count), fmt("per read %d; ", per), \
            fmt("the medium ends at LBA %d", last));
    exit(2, "nothing read");
}

println(fmt("Read-verify of %d blocks", count), fmt(" from LBA %d", first), fmt(", %d blocks per read", per), \
        fmt(", %d bytes per block", blksize));
step = count / 10;
if (step == 0) step = count;
mark = step;
tick();
lba = first;
while (lba < first + count) {
    n = per;
    if (lba + n > first + count) n = first + count - lba;
    if (read(lba, n) != 0) {
        for (k = lba; k < lba + n; k++) {
            if (read(k, 1) != 0) {
                errors++;
                println(fmt("  LBA %d unreadable: ", k), fmt("%x/", getsnskey()), fmt("%02x/", getsnsasc()), \
                        fmt("%02x", getsnsascq()));
            }
        }
    }
    lba += n;
    done += n;
    if (done >= mark || done == count) {
        println(fmt("  %3d%% ", done * 100 / count), fmt("up to LBA %d, ", lba - 1), fmt("%d errors", errors));
        mark += step;
    }
}
ms = tock();
if (ms <= 0) ms = 1;
println(fmt("Read-verify done: %d blocks, ", count), fmt("%d errors, ", errors), fmt("%d ms, ", ms), \
        fmt("%d KiB/s", count * blksize / 1024 * 1000 / ms));
if (errors > 0) exit(1, fmt("%d blocks unreadable", errors));
