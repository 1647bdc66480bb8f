# Shared by the character-set terminal tests (sourced, with e2e_kit.bash):
# their start, moving between areas and the forward, copy and write-out
# commands, each driven from the reader.

# shellcheck source=e2e_kit.bash
. "$(dirname "${BASH_SOURCE[0]}")/e2e_kit.bash"

# The start of a test: the screen's code page is the configuration's.
charset_begin() {
    kit_begin VIREON_CODEPAGE
    mkdir -p "$tmp/run" "$tmp/home"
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
