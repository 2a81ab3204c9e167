// Write and verify a recordable or rewritable disc with tagged blocks: tagwrite writes count blocks, each holding
// its own LBA, and tagread reads them back and compares them with the same pattern.
//   tagverify count [first [packet]]
// count blocks are written in packets of packet blocks (the pktsize setting, 32 at start). On a disc recorded
// in sequence (CD-R, CD-RW) the blocks go to the next writable address of its open track, and the track stays
// open; on a random-writable disc (DVD-RAM) they go to LBA first (0). A closed disc is left alone. This script
// overwrites the blocks it names: nothing is written unless count is given. A run whose write or verify fails
// ends with exit code 1, one that cannot start with 2.
var count;
var first = 0;
var packet = pktsize;
var status;
var track;
var result;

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

if (ARGC < 2 || ARGC > 4) exit(2, "usage: tagverify count [first [packet]]");
count = number(ARGV[1], "count");
if (ARGC > 2) first = number(ARGV[2], "first");
if (ARGC > 3) packet = number(ARGV[3], "packet");
if (count <= 0 || first < 0 || packet <= 0 || packet > 0xffff || packet * blksize > 4194304)
    exit(2, fmt("nothing written: count %d, ", count) + fmt("first %d, ", first) + fmt("packet %d", packet));

if (rdi() != 0) exit(2, fmt("READ DISC INFORMATION failed: %x/", getsnskey()) + fmt("%02x/", getsnsasc()) + fmt("%02x", getsnsascq()));
status = getval(2, 1) & 3;
if (status == 2) exit(2, "the disc is closed: nothing can be written");
if (status != 3) {
    // A sequential disc: write at the next writable address of the last track, the open one.
    track = getval(6, 1) & 0xff;
    if (rti(track) != 0 || (getval(7, 1) & 1) == 0) exit(2, fmt("track %d has no next writable address", track));
    if (ARGC > 2 && first != (getval(12, 4) & 0xffffffff))
        exit(2, fmt("this disc is written in sequence: the next writable address is %d", getval(12, 4) & 0xffffffff));
    first = getval(12, 4) & 0xffffffff;
    if (count > (getval(16, 4) & 0xffffffff)) exit(2, fmt("track %d has ", track) + fmt("only %d free blocks", getval(16, 4) & 0xffffffff));
    println(fmt("Track %d is open", track), fmt(", next writable address %d", first));
}

println(fmt("Tagged write of %d blocks", count), fmt(" from LBA %d", first), fmt(", %d blocks per packet", packet));
result = tagwrite(first, count, packet);
if (result != 0) exit(1, "the tagged write failed");
println("Verifying");
result = tagread(first, count, packet);
if (result != 0) exit(1, "the verify found a difference or a read error");
println(fmt("Tagged write and verify done: %d blocks", count), fmt(" from LBA %d, no differences", first));
