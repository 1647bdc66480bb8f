// Key bindings and key macros: the command ids and key names of the key file,
// the built-in default bindings, the key-file reader, and the binding and
// macro tables that the screens search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Key-set codes of bindings, macros and key-file words.
namespace KeySet {
inline constexpr std::uint32_t Global = 0;  // key names and global macros
inline constexpr std::uint32_t AreaList = 1;
inline constexpr std::uint32_t Editor = 2;
inline constexpr std::uint32_t Spare = 4;  // accepted, but no screen has a table
inline constexpr std::uint32_t MsgList = 8;
inline constexpr std::uint32_t Nodelist = 16;
inline constexpr std::uint32_t Reader = 32;
inline constexpr std::uint32_t FilePicker = 64;
inline constexpr std::uint32_t Disabled = 255;  // a binding a macro took over
}  // namespace KeySet

// Pseudo-keys of set 0: the global macro command, and the key of a macro
// played once at start-up (0x0300 does the same).
inline constexpr std::uint16_t kKeyMacroCommand = 0xFE00;
inline constexpr std::uint16_t kKeyStartupMacro = 0xFD00;
inline constexpr std::uint16_t kKeyStartupMacroAlt = 0x0300;

struct KeyBinding {
    std::uint16_t key = 0;      // scan code high, character low
    std::uint16_t command = 0;  // command id of its key set
    std::uint32_t key_set = 0;

    template <class Io>
    void io(Io& io) {
        io(key)(command)(key_set);
    }
    bool operator==(const KeyBinding&) const = default;
};

// Keys a macro stores at most; the record has room for kMacroKeyRoom with a 0 after the last.
inline constexpr std::size_t kMacroKeyRoom = 128;
inline constexpr std::size_t kMacroMaxKeys = 79;

struct KeyMacro {
    std::uint32_t key_set = 0;
    std::uint16_t key = 0;
    std::array<std::uint16_t, kMacroKeyRoom> keys{};  // up to the first 0

    template <class Io>
    void io(Io& io) {
        io(key_set)(key)(keys);
    }
    bool operator==(const KeyMacro&) const = default;
};

// First binding and count of one key set's run in the sorted binding table.
struct KeyRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The bindings and macros as the configuration keeps them. The runs are
// worked out again by ReadKeyBindings on every start, so they are not stored.
struct CfgKeys {
    std::vector<KeyBinding> bindings;
    std::vector<KeyMacro> macros;
    std::array<KeyRun, 6> runs{};  // area list, editor, lists, nodelist, reader, file picker

    template <class Io>
    void io(Io& io) {
        io(bindings)(macros);
    }
};

// One word of the key file: a key name (set 0, value a key code) or a
// command (value a command id of its set).
struct KeyCommandName {
    const char* name;
    std::uint16_t value;
    std::uint16_t key_set;
};
// Every key name and command word, in table order (key names first).
std::span<const KeyCommandName> KeyCommandNames();

// The lookup table of the key file: keyword hash of the upper-cased word,
// value and key set, sorted by hash.
struct KeyCommandRecord {
    std::uint16_t hash;
    std::uint16_t value;
    std::uint16_t key_set;
};
std::span<const KeyCommandRecord> KeyCommandTable();

struct KeyCommand {
    std::uint16_t value = 0;  // 0 when the hash names nothing
    std::uint16_t key_set = 0;
};
KeyCommand LookupKeyCommand(std::uint16_t hash);

// The built-in bindings, in the order they are added; character keys carry
// no scan code here.
std::span<const KeyBinding> DefaultKeyBindings();

// The name of a key as the help text and the documentation write it: "Alt-A",
// "Ctrl-Q", "Shift-F3", "Ctrl-Enter", "PgDn", "Space", a typed character as
// itself ("+", "a"); "0x1234" for a code without a name.
std::string KeyDisplayName(std::uint16_t key);

// Adds a binding; a character key (below 0x0100) gets its scan code first.
// With DEFAULTKEYS on, a binding of the same key and set has its command
// replaced instead.
void AddKeyBinding(std::uint16_t command, std::uint16_t key, std::uint32_t key_set);
void LoadDefaultKeyBindings();

// Reads the key file when force is set, when it changed since the compiled
// configuration was made, or when no binding is loaded; true when it was
// read (the compiled configuration is then to be written). In every case the
// bindings are sorted, the per-set runs set and the global macros installed.
bool ReadKeyBindings(int force);

// The sorted bindings of one key set (empty for set 0, 4 and unknown sets).
std::span<const KeyBinding> KeySetBindings(std::uint32_t key_set);

// How a key is matched against the built-in bindings: the whole key first
// and then its character alone, the first binding that has either, or the
// whole key only.
enum class KeyMatch { ExactThenChar, ExactOrChar, Exact };

// The command a key has in a key set: the read bindings, or before they are
// read the built-in ones (a character key also by its character alone, as
// `match` says); 0 when the key has none.
std::uint16_t KeySetCommand(std::uint16_t key, std::uint32_t key_set,
                            KeyMatch match = KeyMatch::ExactThenChar);

// A list's key with a capital letter as its character made small (the lists
// bind the small letters).
std::uint16_t LowerListKey(std::uint16_t key);

// 1 when a macro exists for the key in that set, else 0.
int IsKeyMacro(std::uint16_t key, std::uint32_t key_set);
// Stuffs the macro's keys into the keyboard buffer; 1 when there was one.
int PlayKeyMacro(std::uint16_t key, std::uint32_t key_set);
