# Shared by the character-set terminal tests (sourced, with e2e_kit.bash):
# their start, messages as a tosser leaves them, moving between areas and the
# forward, copy and write-out commands, each driven from the reader.

# shellcheck source=e2e_kit.bash
. "$(dirname "${BASH_SOURCE[0]}")/e2e_kit.bash"

# The start of a test: the screen's code page is the configuration's.
charset_begin() {
    kit_begin VIREON_CODEPAGE
    mkdir -p "$tmp/run" "$tmp/home"
}

# A *.MSG message from Jorg to All: names, subject and lines in the codec's
# bytes, a CHRS line first when one is given, every line ended by CR.
fido_msg() {  # file, codec, CHRS value or "", sender, subject, lines...
    python3 - "$@" <<'PY'
import struct, sys
path, codec, chrs, name, subj = sys.argv[1:6]
enc = lambda s: s.encode(codec, "surrogateescape")
head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                ((enc(name), 36), (b"All", 36), (enc(subj), 72), (b"01 Jan 26  12:00:00", 20)))
head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
body = (b"\x01CHRS: " + chrs.encode() + b"\r" if chrs else b"") + b"".join(enc(l) + b"\r" for l in sys.argv[6:])
open(path, "wb").write(head + body + b"\0")
PY
}

# Opens an area from the area list on its first message; false when it did not.
open_area() {  # area name
    keys Escape
    wait_for "Pick New Area" 15 || keys Escape
    wait_for "Pick New Area" 10 && keys Home && keys -l "$1" && keys Enter && wait_for " Subj : " 15
}
# Forwards the message shown into an area to "Anna Boss"; false when a step
# did not show.
forward_to() {  # area name
    keys m
    wait_for "Forward Msg" 10 && keys f && wait_for "To Area:" 10 &&
        keys Home && keys -l "$1" && keys Enter && wait_for "F10: Addressbook" 15 &&
        keys -l "Anna Boss" && keys Enter && wait_cursor "* 4" 10 && keys Enter &&
        wait_for "Save Message" 15 && keys Down Enter && wait_for "Save these" 15 && keys Enter
}
# Copies the message shown into an area.
copy_to() {  # area name
    keys m
    wait_for "Forward Msg" 10 && keys c && wait_for "To Area:" 10 &&
        keys Home && keys -l "$1" && keys Enter
}
# Writes the message shown to the file WRITETOFILE names; true once it is there.
write_to_file() {  # that file
    rm -f "$1"
    keys w
    wait_for "Disk File" 10 && keys d && wait_for "$1" 10 && keys Enter &&
        wait_until 10 test -s "$1"
}
