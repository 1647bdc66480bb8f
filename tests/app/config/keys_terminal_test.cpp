// Every default binding of every key set, typed as xterm sends it: the bytes
// go through the terminal decoder and the keyboard layer the program reads
// with, and the key that comes out must find its command in the key set. What
// a plain terminal cannot send must be named in the README, and must arrive
// with modifyOtherKeys and with CSI u.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "platform/pterm_in.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"

namespace {

// What xterm sends for a key: without protocols, with modifyOtherKeys (level
// 2) and with CSI u. The keys that are not "other" keys send the same bytes in
// all three.
struct Sends {
    std::string plain, mok, csiu;
};

std::string csi(const std::string& body) {
    return "\x1b[" + body;
}

// The xterm modifier parameter of a name's prefix, and the name without it.
int modifier(std::string& name) {
    static const struct {
        const char* prefix;
        int param;
    } kMods[] = {{"Shift-", 2}, {"Alt-", 3}, {"Ctrl-", 5}};
    for (const auto& m : kMods) {
        const std::string p = m.prefix;
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
            name.erase(0, p.size());
            return m.param;
        }
    }
    return 1;
}

// Function and cursor-block keys: "CSI n ~" or "CSI 1 ; m X" forms.
bool special_key(std::string name, Sends& out) {
    const int mod = modifier(name);
    const std::string m = mod > 1 ? ";" + std::to_string(mod) : "";
    static const std::map<std::string, std::string> kLetter = {
        {"Up", "A"}, {"Down", "B"}, {"Right", "C"}, {"Left", "D"}, {"Home", "H"}, {"End", "F"}};
    static const std::map<std::string, int> kTilde = {
        {"Ins", 2}, {"Del", 3}, {"PgUp", 5}, {"PgDn", 6}, {"F5", 15},  {"F6", 17},
        {"F7", 18}, {"F8", 19}, {"F9", 20},  {"F10", 21}, {"F11", 23}, {"F12", 24}};
    static const std::map<std::string, std::string> kSs3 = {
        {"F1", "P"}, {"F2", "Q"}, {"F3", "R"}, {"F4", "S"}};
    std::string s;
    if (auto l = kLetter.find(name); l != kLetter.end())
        s = mod > 1 ? csi("1" + m + l->second) : csi(l->second);
    else if (auto t = kTilde.find(name); t != kTilde.end())
        s = csi(std::to_string(t->second) + m + "~");
    else if (auto f = kSs3.find(name); f != kSs3.end())
        s = mod > 1 ? csi("1" + m + f->second) : "\x1bO" + f->second;
    else
        return false;
    out = {s, s, s};
    return true;
}

// "Other" keys: a character with a modifier. `plain` is what xterm sends
// without protocols, `code` the character's code for the protocols.
Sends other_key(const std::string& plain, int code, int mod) {
    const std::string c = std::to_string(code), m = std::to_string(mod);
    return {plain, csi("27;" + m + ";" + c + "~"), csi(c + ";" + m + "u")};
}

Sends xterm_sends(const std::string& key_name) {
    static const std::map<std::string, Sends> kFixed = {
        {"Esc", {"\x1b", "\x1b", "\x1b"}},
        {"Enter", {"\r", "\r", "\r"}},
        {"Tab", {"\t", "\t", "\t"}},
        {"Backspace", {"\x7f", "\x7f", "\x7f"}},
        {"Space", {" ", " ", " "}},
        {"Shift-Tab", {"\x1b[Z", "\x1b[Z", "\x1b[Z"}},
        {"Ctrl-Enter", other_key("\r", 13, 5)},
        {"Ctrl-Backspace", other_key("\x08", 127, 5)},
        {"Ctrl-Tab", other_key("\t", 9, 5)},
        {"Ctrl-Minus", other_key("\x1f", '-', 5)},
        {"Alt-Enter", other_key("\x1b\r", 13, 3)},
        {"Alt-Backspace", other_key("\x1b\x7f", 127, 3)},
        {"Alt-Tab", other_key("\x1b\t", 9, 3)},
        {"Alt-Esc", other_key("\x1b\x1b", 27, 3)},
    };
    if (auto f = kFixed.find(key_name); f != kFixed.end()) return f->second;
    Sends s;
    if (special_key(key_name, s)) return s;
    if (key_name.size() == 1) {
        const std::string c = key_name;
        return {c, c, c};
    }
    std::string base = key_name;
    const int mod = modifier(base);
    if (base.size() == 1) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
        if (mod == 5 && ch >= 'a' && ch <= 'z')
            return other_key(std::string(1, static_cast<char>(ch - 'a' + 1)), ch, 5);
        if (mod == 3) return other_key(std::string("\x1b") + ch, ch, 3);
    }
    ADD_FAILURE() << "no xterm bytes known for " << key_name;
    return {};
}

// The key the program reads for these bytes: the terminal decoder, then the
// keyboard layer's scan codes and grey-key translation.
std::uint16_t read_key(const std::string& bytes) {
    platform::term_in_reset();
    kbd_clear_stuffed();
    platform::term_in_inject(bytes);
    const std::uint16_t key = kbd_get_key(0);
    // A sequence that decodes to more than one key was not one key.
    platform::term_key rest;
    return platform::term_in_peek_key(rest) ? 0 : key;
}

// The key names of the README's table of keys a plain terminal cannot send.
std::set<std::string> readme_unreachable() {
    std::ifstream in(std::string(VRN_FIXTURES) + "/../../README.md");
    std::set<std::string> names;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inside = line == "## Keys a plain terminal cannot send";
        if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| Key ", 0) == 0) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        names.insert(cell.substr(0, cell.find(" (")));
    }
    return names;
}

class TerminalKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        cfg = new ConfigRecord();
        cfg->paths.keys_file.clear();
        kbd_free_onkey_list();
        ReadKeyBindings(0);
    }
    void TearDown() override {
        platform::term_in_reset();
        kbd_clear_stuffed();
        delete cfg;
        cfg = saved_cfg_;
    }
    ConfigRecord* saved_cfg_ = nullptr;
};

TEST_F(TerminalKeys, EveryDefaultBindingArrivesFromXtermBytes) {
    const std::uint32_t sets[] = {KeySet::AreaList, KeySet::Editor, KeySet::MsgList,
                                  KeySet::Nodelist, KeySet::Reader, KeySet::FilePicker};
    std::set<std::string> unreachable;
    int checked = 0;
    for (std::uint32_t set : sets) {
        for (const KeyBinding& b : KeySetBindings(set)) {
            const std::string name = KeyDisplayName(b.key);
            const Sends s = xterm_sends(name);
            if (s.plain.empty()) continue;
            ++checked;
            // What the set gives its own key code (a key bound twice keeps one command).
            const std::uint16_t want = KeySetCommand(b.key, set);
            const std::uint16_t plain = read_key(s.plain);
            if (KeySetCommand(plain, set) != want) unreachable.insert(name);
            for (const std::string& bytes : {s.mok, s.csiu}) {
                const std::uint16_t key = read_key(bytes);
                EXPECT_EQ(KeySetCommand(key, set), want)
                    << "set " << set << ": " << name << " with a keyboard protocol arrives as "
                    << KeyDisplayName(key);
            }
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_EQ(unreachable, readme_unreachable())
        << "the README's list of keys a plain terminal cannot send is not the keys that fail";
}

}  // namespace
