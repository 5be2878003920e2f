# Phone directory records for the tests, byte for byte: a header of 108 bytes whose
# first four hold the count (little-endian), and 108-byte entries of fixed fields.
# Sourced by the orvanec tests.

# field TEXT SIZE: the text, zero-padded to the field's size.
field() {
    printf '%s' "$1"
    head -c $(($2 - ${#1})) /dev/zero
}
# header COUNT
header() {
    local c=$1
    printf "\\x$(printf %02x $((c & 255)))\\x$(printf %02x $(((c >> 8) & 255)))\\x$(printf %02x $(((c >> 16) & 255)))\\x$(printf %02x $(((c >> 24) & 255)))"
    head -c 104 /dev/zero
}
# entry NAME PHONE SETTINGS EMULATION PROTOCOL DUPLEX [SCRIPT]
entry() {
    head -c 4 /dev/zero
    field "$1" 25
    field "$2" 25
    field "$3" 13
    field "$4" 7
    field "$5" 16
    field "$6" 5
    field "${7:-}" 13
}
# The count a directory's header holds.
stored_count() { od -An -t d4 -N 4 "$1" | tr -d ' '; }
# Entry K's service name.
entry_name() { dd if="$1" bs=1 skip=$(($2 * 108 + 4)) count=25 2>/dev/null | tr -d '\0'; }
