# Shared by the terminal tests of character sets (sourced after e2e_kit.bash):
# the start of such a test, messages as a tosser leaves them, and opening an
# area from the area list.

# The kit's start with no code page from the environment, and the directories
# the program runs in.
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

# From the reader into the area named, on its first message.
open_area() {  # area name
    keys Escape
    wait_for "Pick New Area" 15 || keys Escape
    wait_for "Pick New Area" 10 && keys Home && keys -l "$1" && keys Enter && wait_for " Subj : " 15
}
