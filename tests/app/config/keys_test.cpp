/*
 * Checks the tables of key names, commands and default bindings, and the reader that turns a key
 * file into the bindings and macros of the global cfg. The table tests need no setup. The others
 * work in a directory of their own, run the reader and look at what it left: a sorted run of
 * bindings for each set, an error count with printed messages, and macros. Keys typed by a macro
 * land in the keyboard's stuffed queue, which is global like cfg and so is emptied around each of
 * these tests.
 */
#include "app/config/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/switches.h"
#include "app/start/startup.h"
#include "lib/bytes.h"
#include "lib/crc.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// Bound command of a key in a set's sorted run (exact key only).
std::uint16_t Bound(std::uint32_t set, std::uint16_t key) {
    // Zero stands for no binding, so a test can also use the result to show that a key is free.
    for (const KeyBinding& b : KeySetBindings(set))
        if (b.key == key) return b.command;
    return 0;
}

std::vector<std::uint16_t> Stuffed() {
    return {the_keyboard.stuffed.begin(), the_keyboard.stuffed.end()};
}

class KeyFile : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_opts_ = StartOpts;
        StartOpts.quiet = true;
        StartOpts.mute = true;
        CfgParse.mute = true;
        CfgErrorCount = 0;
        dir_ = fs::temp_directory_path() /
               ("vckeys_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        cfg = new ConfigRecord();
        cfg->paths.home_path = dir_.string() + "/";
        cfg->paths.keys_file = "virekeys.cfg";
        kbd_clear_stuffed();
        kbd_free_onkey_list();
    }
    void TearDown() override {
        kbd_clear_stuffed();
        // Global macros are registered in the keyboard layer as well as in cfg, so deleting the
        // record alone would not remove them.
        kbd_free_onkey_list();
        delete cfg;
        cfg = nullptr;
        StartOpts = saved_opts_;
        CfgErrorCount = 0;
        fs::remove_all(dir_);
    }
    void Write(const std::string& text) {
        std::ofstream out(dir_ / "virekeys.cfg", std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Reads the key file, returning what it printed.
    std::string Read(int force = 1) {
        ::testing::internal::CaptureStdout();
        // The result tells whether a file was read, not whether bindings exist: without a file it
        // is false and the defaults are loaded all the same.
        read_ = ReadKeyBindings(force);
        return ::testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
    StartupOptions saved_opts_;
    bool read_ = false;
};

TEST(KeyTables, EveryWordHasItsOwnHashAndIsFoundByIt) {
    const auto names = KeyCommandNames();
    ASSERT_EQ(names.size(), 399u);
    std::map<std::uint16_t, int> per_set;
    std::set<std::uint16_t> hashes;
    std::set<std::pair<std::uint16_t, std::uint16_t>> values;  // (set, value)
    for (const KeyCommandName& n : names) {
        ++per_set[n.key_set];
        // insert().second is false for a value already present, so two words with one hash fail
        // here. A lookup is given only the hash and could not tell them apart.
        EXPECT_TRUE(hashes.insert(keyword_hash(n.name)).second) << n.name;
        EXPECT_TRUE(values.insert({n.key_set, n.value}).second) << "value twice: " << n.name;
        KeyCommand kc = LookupKeyCommand(keyword_hash(n.name));
        EXPECT_EQ(kc.value, n.value) << n.name;
        EXPECT_EQ(kc.key_set, n.key_set) << n.name;
        if (n.key_set != KeySet::Global) {
            EXPECT_GE(n.value, 0xFE01) << n.name;
            EXPECT_LE(n.value, 0xFFA5) << n.name;
        }
    }
    const std::map<std::uint16_t, int> want{{0, 156}, {1, 27},   {2, 60}, {8, 18},
                                            {16, 13}, {32, 108}, {64, 17}};
    EXPECT_EQ(per_set, want);

    const auto table = KeyCommandTable();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](auto& a, auto& b) { return a.hash < b.hash; }));
    // A one-character key word must never be taken for a name.
    for (int c = 33; c < 127; ++c) {
        const char w[2] = {static_cast<char>(c), 0};
        EXPECT_EQ(LookupKeyCommand(keyword_hash(w)).value, 0) << w;
    }
    // The two ends of the hash range must give no match instead of running past the table.
    EXPECT_EQ(LookupKeyCommand(0).value, 0);
    EXPECT_EQ(LookupKeyCommand(0xFFFF).value, 0);
}

// A key code has the scan code in its high byte and the character in its low one: ESC is scan code
// 0x01 with character 0x1B, while @Q is 0x1000 because Alt with a letter gives no character. Case
// does not matter in a word, as enter shows.
TEST(KeyTables, NamedKeysAndCommandsHaveTheirCodes) {
    struct Case {
        const char* name;
        std::uint16_t value;
        std::uint16_t set;
    } cases[] = {
        {"ESC", 0x011B, 0},
        {"enter", 0x1C0D, 0},
        {"@Q", 0x1000, 0},
        {"@0", 0x8100, 0},
        {"^-", 0x0C1F, 0},
        {"^E", 0x1205, 0},
        {"MACRO", 0xFE00, 0},
        {"F10", 0x4400, 0},
        {"AreaScan", 0xFEB1, 1},
        {"EditLoadFile", 0xFEE5, 2},
        {"ZapQuoteBelow", 0xFEFA, 2},
        {"ReadIgnore", 0xFFA5, 32},
        {"ReadUtility24", 0xFE98, 32},
        {"ReadPickAka", 0xFF42, 32},
        {"AreaIgnore", 0xFFA0, 1},
    };
    for (const Case& c : cases) {
        KeyCommand kc = LookupKeyCommand(keyword_hash(c.name));
        EXPECT_EQ(kc.value, c.value) << c.name;
        EXPECT_EQ(kc.key_set, c.set) << c.name;
    }
}

TEST(KeyTables, DefaultsUseCommandsOfTheirOwnSet) {
    const auto defaults = DefaultKeyBindings();
    ASSERT_EQ(defaults.size(), 255u);
    std::set<std::pair<std::uint32_t, std::uint16_t>> commands;
    // Set and command are compared as a pair, so a default naming a command of another set fails
    // even though that command exists.
    for (const KeyCommandName& n : KeyCommandNames()) commands.insert({n.key_set, n.value});
    std::map<std::uint32_t, int> per_set;
    for (const KeyBinding& b : defaults) {
        ++per_set[b.key_set];
        EXPECT_TRUE(commands.count({b.key_set, b.command}))
            << std::hex << b.key << " -> " << b.command << " set " << std::dec << b.key_set;
    }
    const std::map<std::uint32_t, int> want{{1, 25}, {2, 68},   {8, 14},
                                            {16, 6}, {32, 127}, {64, 15}};
    EXPECT_EQ(per_set, want);
}

TEST_F(KeyFile, WithoutAFileTheDefaultsAreSortedIntoTheirRuns) {
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(read_);
    struct Case {
        std::uint32_t set;
        std::uint16_t key, command;
    } cases[] = {
        {KeySet::AreaList, 0x1F00, 0xFEB1},                                    // Alt-S AreaScan
        {KeySet::AreaList, 0x011B, 0xFEA1}, {KeySet::Editor, 0x3C00, 0xFEF0},  // F2 EditSaveMsg
        {KeySet::Reader, 0x0D2B, 0xFF60},  // '+' got its scan code
        {KeySet::Reader, 0x333C, 0xFF57},  // '<'
        {KeySet::Reader, 0x0423, 0xFF7F},   {KeySet::MsgList, 0x3920, 0xFF1F},
        {KeySet::Nodelist, 0x1C0D, 0xFF3A}, {KeySet::FilePicker, 0x0C2D, 0xFF0E},  // '-'
    };
    for (const Case& c : cases) EXPECT_EQ(Bound(c.set, c.key), c.command) << std::hex << c.key;
    std::size_t total = 0;
    for (std::uint32_t s : {1u, 2u, 8u, 16u, 32u, 64u}) {
        auto run = KeySetBindings(s);
        total += run.size();
        EXPECT_TRUE(
            std::is_sorted(run.begin(), run.end(), [](auto& a, auto& b) { return a.key < b.key; }));
        for (const KeyBinding& b : run) EXPECT_EQ(b.key_set, s);
    }
    EXPECT_EQ(total, 255u);  // no two defaults share a key within a set
    EXPECT_TRUE(KeySetBindings(KeySet::Global).empty());
}

TEST_F(KeyFile, LinesRebindKeys) {
    // Mixes both line ends, a comment, an empty line and leading blanks, none of which may count
    // as an error. A key can be a hex code such as $1E01, a name, or a single character, which
    // gets its scan code: a becomes 0x1E61.
    Write(
        "; my keys\r\n"
        "\r\n"
        "  $1E01 ReadPickAka\r\n"
        "a ReadReply\n"
        "F3 readquotereply\n"
        "@Q AreaIgnore\n"
        "+ EditTab\n");
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(read_);
    EXPECT_EQ(CfgErrorCount, 0);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E01), 0xFF42);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E61), 0xFF7B);
    EXPECT_EQ(Bound(KeySet::Reader, 0x3D00), 0xFF7A);  // default ReadReply replaced
    EXPECT_EQ(Bound(KeySet::AreaList, 0x1000), 0xFFA0);
    EXPECT_EQ(Bound(KeySet::Editor, 0x0D2B), 0xFEF3);
    // q keeps its default command although F3 was given the same one: binding a command to a new
    // key does not free the old key.
    EXPECT_EQ(Bound(KeySet::Reader, 0x1071), 0xFF7A);  // defaults still in place
}

TEST_F(KeyFile, UpperCaseCharacterKeyBindsTheSameKey) {
    Write("A ReadReply\n");
    Read();
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E61), 0xFF7B);
    // The letter is folded to lower case, character 0x61 and not 0x41, so no second binding for
    // the capital may appear.
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E41), 0);
}

TEST_F(KeyFile, BadWordsAreReportedWithFileAndLineAndReadingGoesOn) {
    Write(
        "@Q NoSuchCommand\n"
        "NOSUCHKEY ReadReply\n"
        "ReadReply ReadReply\n"
        "@W ESC\n"
        "@E MACRO \"ok\" NOTAKEY\n"
        "@R ReadShell\n");
    const std::string out = Read();
    EXPECT_EQ(CfgErrorCount, 5);
    EXPECT_NE(out.find("* virekeys.cfg: Invalid key command \"NoSuchCommand\" in line 1."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("* virekeys.cfg: Invalid key \"NOSUCHKEY\" in line 2."), std::string::npos);
    EXPECT_NE(out.find("* virekeys.cfg: Invalid key \"ReadReply\" in line 3."), std::string::npos);
    EXPECT_NE(out.find("* virekeys.cfg: Invalid key command \"ESC\" in line 4."),
              std::string::npos);
    EXPECT_NE(out.find("* virekeys.cfg: Invalid key command \"NOTAKEY\" in line 5."),
              std::string::npos);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1300), 0xFF50);
    // One bad word drops the whole macro, including the text before it.
    EXPECT_EQ(IsKeyMacro(0x1200, KeySet::Global), 0);
}

TEST_F(KeyFile, GlobalMacroTypesItsKeysFromAnyScreen) {
    Write("@Q MACRO \"hi you\" ENTER\n");
    Read();
    ASSERT_EQ(IsKeyMacro(0x1000, KeySet::Global), 1);
    auto it = std::find_if(the_keyboard.onkeys.begin(), the_keyboard.onkeys.end(),
                           [](const kbd_onkey& n) { return n.key == 0x1000; });
    ASSERT_NE(it, the_keyboard.onkeys.end());
    // The handler takes no argument, so the entry being run is named in current_onkey before the
    // call. It is cleared afterwards because it points into the list.
    the_keyboard.current_onkey = &*it;
    it->handler();
    the_keyboard.current_onkey = nullptr;
    const std::vector<std::uint16_t> want{0x2368, 0x1769, 0x3920, 0x1579, 0x186F, 0x1675, 0x1C0D};
    EXPECT_EQ(Stuffed(), want);
}

TEST_F(KeyFile, SetMacroDisablesTheBindingOfItsKey) {
    Write("F3 ReadMacro \"x\"\n");
    Read();
    // The macro takes the key over, so F3 loses its command, but in the Reader set only.
    EXPECT_EQ(Bound(KeySet::Reader, 0x3D00), 0);
    EXPECT_EQ(IsKeyMacro(0x3D00, KeySet::Reader), 1);
    EXPECT_EQ(Bound(KeySet::Editor, 0x3D00), 0xFEE3);  // other sets keep theirs
    EXPECT_EQ(PlayKeyMacro(0x3D00, KeySet::MsgList), 0);
    EXPECT_TRUE(Stuffed().empty());
    EXPECT_EQ(PlayKeyMacro(0x3D00, KeySet::Reader), 1);
    EXPECT_EQ(Stuffed(), std::vector<std::uint16_t>{0x2D78});
}

TEST_F(KeyFile, LongMacroKeepsItsFirst79KeysAndStartupMacroPlaysAtOnce) {
    Write("@Z MACRO \"" + std::string(100, 'k') + "\"\nSTARTUP MACRO \"go\"\n");
    Read();
    ASSERT_EQ(cfg->keys.macros.size(), 2u);
    const KeyMacro& m = cfg->keys.macros[0];
    EXPECT_EQ(std::count(m.keys.begin(), m.keys.end(), 0x256B), 79);
    // The slot after the last key holds 0, so a macro of 79 keys needs 80 slots.
    EXPECT_EQ(m.keys[79], 0);
    // The queue holds only the two keys of the startup macro, g as 0x2267 and o as 0x186F: the @Z
    // macro was stored without being played.
    EXPECT_EQ(Stuffed(), (std::vector<std::uint16_t>{0x2267, 0x186F}));
}

TEST_F(KeyFile, CommentsOnlyGiveTheDefaultsWithTheSwitchOnOrOff) {
    for (int on : {1, 0}) {
        // The file binds nothing, so the defaults are loaded even with this switch at 0.
        cfg->switches[Sw::DefaultKeys] = on;
        Write("; nothing here\n");
        Read();
        std::size_t total = 0;
        for (std::uint32_t s : {1u, 2u, 8u, 16u, 32u, 64u}) total += KeySetBindings(s).size();
        EXPECT_EQ(total, 255u) << on;
    }
}

TEST_F(KeyFile, WithoutDefaultsOnlyTheFileBindsKeys) {
    cfg->switches[Sw::DefaultKeys] = 0;
    Write("ESC ReadExitAsk\nq ReadReply\n");
    Read();
    // Once the file does bind keys the switch counts: two lines give two bindings, and the Editor
    // set is left with none.
    EXPECT_EQ(cfg->keys.bindings.size(), 2u);
    EXPECT_EQ(Bound(KeySet::Reader, 0x011B), 0xFF41);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1071), 0xFF7B);
    EXPECT_TRUE(KeySetBindings(KeySet::Editor).empty());
}

TEST_F(KeyFile, FileIsReadAgainOnlyWhenItChanged) {
    Write("a ReadReply\n");
    // Zero leaves the choice to the reader. A new record knows no key file, so the first call
    // reads it and the second does not.
    Read(0);
    EXPECT_TRUE(read_);
    Read(0);
    EXPECT_FALSE(read_);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E61), 0xFF7B);
    // One byte longer than the first text, so the file differs in size even if both writes get the
    // same time stamp.
    Write("a ReadDelete\n");
    Read(0);
    EXPECT_TRUE(read_);
    EXPECT_EQ(Bound(KeySet::Reader, 0x1E61), 0xFF4F);
    // A configuration read from its text has no record of the key file yet.
    cfg->keys_source = {};
    Read(0);
    EXPECT_TRUE(read_);
}

TEST_F(KeyFile, BindingsAndMacrosSurviveTheCompiledConfiguration) {
    Write("a ReadReply\n@Q MACRO \"x\"\n");
    Read();
    std::vector<std::uint8_t> bytes;
    CfgOut out(bytes);
    out(cfg->keys);
    vbytes::ByteReader r(bytes);
    CfgIn in(r);
    // Starts out empty, so a match below can come only from the bytes and not from values still in
    // cfg.
    CfgKeys back;
    in(back);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(back.bindings, cfg->keys.bindings);
    EXPECT_EQ(back.macros, cfg->keys.macros);
}

}  // namespace
