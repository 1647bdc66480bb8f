/*
 * Checks the steps of program start one at a time: switch words and an environment text are parsed
 * into StartupOptions, the options and a SearchEnvironment decide the configuration path, and key
 * text becomes key codes. Later tests cover the column layout of the area list, marking areas from
 * a list file, the lock probe, and the entry mode and palette. Several tests run the rows of a
 * table in a loop and print a text from the row when it fails. Some of the tested functions work
 * on globals such as cfg, Areas, the_keyboard and ScreenSettings, so their tests prepare that
 * state before the call.
 */
#include "app/start/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/screen_setup.h"
#include "app/ui/screen.h"
#include "winkit/keyboard.h"
#include "winkit/video_init.h"

namespace fs = std::filesystem;

namespace {

// Applies the words in order to one default StartupOptions and drops each SwitchResult, so it
// suits tests that judge the options alone.
StartupOptions Parse(std::initializer_list<const char*> words) {
    StartupOptions o;
    for (const char* w : words) ParseCmdLineSwitch(w, o);
    return o;
}

// The words of a row go in order into one fresh StartupOptions, and `holds` judges the state after
// the last of them. That is how a pair such as -M and -M- shows that the later word undoes the
// earlier one.
struct SwitchCase {
    std::vector<const char*> words;
    std::function<bool(const StartupOptions&)> holds;
    const char* what;
};

TEST(CmdLineSwitch, EachSwitchSetsItsOption) {
    // Several rows keep apart switches that share a first letter: -Efido.test names an area while
    // -exportsoup must leave start_area empty, and -NOSCAN must not end with the share_mode 0 of
    // -N. A word without a switch character goes to key_stack with a blank after it, so "abc" and
    // "^M" give "abc ^M ".
    const SwitchCase cases[] = {
        {{"-Cmy.cfg"}, [](auto& o) { return o.config_path == "my.cfg"; }, "-C glued"},
        {{"-C=x"}, [](auto& o) { return o.config_path == "x"; }, "-C with ="},
        {{"-c/etc/v.cfg"}, [](auto& o) { return o.config_path == "/etc/v.cfg"; }, "-c lower case"},
        {{"-D"}, [](auto& o) { return !o.old_keywords; }, "-D"},
        {{"-D", "-D-"}, [](auto& o) { return o.old_keywords; }, "-D-"},
        {{"-Efido.test"},
         [](auto& o) { return o.start_area == "fido.test" && !o.export_soup; },
         "-E"},
        {{"-exportsoup"},
         [](auto& o) { return o.export_soup && o.start_area.empty(); },
         "-EXPORTSOUP"},
        {{"-F"}, [](auto& o) { return o.force_recompile == 1; }, "-F"},
        {{"-FF"}, [](auto& o) { return o.force_recompile == 2; }, "-FF"},
        {{"-FF", "-F-"}, [](auto& o) { return o.force_recompile == 0; }, "-F-"},
        {{"-INSTALL"},
         [](auto& o) { return o.install && o.force_recompile == 1 && o.install_path.empty(); },
         "-INSTALL alone"},
        {{"-install=/srv/fido"},
         [](auto& o) { return o.install && o.install_path == "/srv/fido/"; },
         "-INSTALL=path"},
        {{"-IMPORTSOUP"}, [](auto& o) { return o.import_soup && !o.install; }, "-IMPORTSOUP"},
        {{"-M"}, [](auto& o) { return o.mute; }, "-M"},
        {{"-M", "-M-"}, [](auto& o) { return !o.mute; }, "-M-"},
        {{"-N"}, [](auto& o) { return o.share_mode == 0 && !o.no_scan; }, "-N"},
        {{"-NOSCAN"}, [](auto& o) { return o.no_scan && o.share_mode == 0x40; }, "-NOSCAN"},
        {{"-V", "/Q"}, [](auto& o) { return o.quiet; }, "/Q is a switch"},
        {{"-Sdgn"}, [](auto& o) { return o.sort_spec == "dgn"; }, "-S"},
        {{"-T30"}, [](auto& o) { return o.timeout == 30; }, "-T"},
        {{"-T=45"}, [](auto& o) { return o.timeout == 45; }, "-T="},
        {{"-V"}, [](auto& o) { return !o.quiet && !o.very_verbose; }, "-V"},
        {{"-VV"}, [](auto& o) { return !o.quiet && o.very_verbose; }, "-VV"},
        {{"-W"}, [](auto& o) { return o.write_area_file; }, "-W"},
        {{"-W", "-W-"}, [](auto& o) { return !o.write_area_file; }, "-W-"},
        {{"-X"}, [](auto& o) { return o.guard_pages; }, "-X"},
        {{"-Y"}, [](auto& o) { return o.debug_trace; }, "-Y"},
        {{"-?"}, [](auto& o) { return o.usage; }, "-?"},
        {{"-h"}, [](auto& o) { return o.usage; }, "-H"},
        {{"Q"}, [](auto& o) { return o.key_stack == "Q " && o.quiet; }, "bare word is keys"},
        {{"abc", "^M"}, [](auto& o) { return o.key_stack == "abc ^M "; }, "words stack in order"},
    };
    for (const auto& c : cases) {
        StartupOptions o;
        // Each word must return ok by itself, the ones that take a setting back included; the end
        // state is judged after the loop.
        for (const char* w : c.words)
            EXPECT_EQ(ParseCmdLineSwitch(w, o), SwitchResult::ok) << c.what;
        EXPECT_TRUE(c.holds(o)) << c.what;
    }
}

// Comparing with a default StartupOptions covers all that its equality looks at, so a reserved
// letter that starts to set an option fails here. The result code is not checked, because Parse
// drops it.
TEST(CmdLineSwitch, ReservedAndEmptySwitchesChangeNothing) {
    for (const char* w : {"-P", "-Z", "-2", "/z", "-", "/", ""})
        EXPECT_EQ(Parse({w}), StartupOptions{}) << w;
}

// Too much text has two outcomes: `cut` stores the part that fits, `refused` stores nothing of the
// word. Callers can tell them apart only by the returned SwitchResult.
TEST(CmdLineSwitch, OverLongInputIsCutOrRefused) {
    const std::string long_word = "-C" + std::string(300, 'x');
    StartupOptions o;
    // A refused path leaves config_path empty, just as if no -C had been given, so
    // config_path_refused is what keeps the two cases apart.
    EXPECT_EQ(ParseCmdLineSwitch(long_word, o), SwitchResult::refused);
    EXPECT_TRUE(o.config_path.empty());
    EXPECT_TRUE(o.config_path_refused);

    o = {};
    // Of 100 characters the first 80 are kept, and the result says so.
    EXPECT_EQ(ParseCmdLineSwitch("-E" + std::string(100, 'e'), o), SwitchResult::cut);
    EXPECT_EQ(o.start_area, std::string(80, 'e'));

    o = {};
    // The limit is 20 characters: 21 are refused whole, not shortened, and the same options object
    // then still takes 20.
    EXPECT_EQ(ParseCmdLineSwitch("-S" + std::string(21, 's'), o), SwitchResult::refused);
    EXPECT_TRUE(o.sort_spec.empty());
    EXPECT_EQ(ParseCmdLineSwitch("-S" + std::string(20, 's'), o), SwitchResult::ok);

    // Each key word takes its length plus a blank out of 80 characters.
    o = {};
    // Two words of 39 characters take 40 each and fill the 80 exactly. Even "z" would need two
    // more, so it is refused and the stack keeps its 80 characters.
    const std::string w39(39, 'k');
    EXPECT_EQ(ParseCmdLineSwitch(w39, o), SwitchResult::ok);
    EXPECT_EQ(ParseCmdLineSwitch(w39, o), SwitchResult::ok);
    EXPECT_EQ(ParseCmdLineSwitch("z", o), SwitchResult::refused);
    EXPECT_EQ(o.key_stack.size(), 80u);

    o = {};
    // The path is 271 characters long. Refusing it must also leave `install` off, or the install
    // procedure would start without the path that was asked for.
    EXPECT_EQ(ParseCmdLineSwitch("-INSTALL=/" + std::string(270, 'p'), o), SwitchResult::refused);
    EXPECT_FALSE(o.install);
}

TEST(CmdLineSwitch, EnvironmentWordsSplitAtControlsAndBlanks) {
    StartupOptions o;
    // The tab, the runs of blanks and the control character 1 all end a word, and none of them
    // yields an empty one. The hex escape \x01 stops at the '-', which is no hex digit, so -T5
    // arrives whole.
    EXPECT_TRUE(ParseCmdEnvironment("  -Cenv.cfg\t-M \x01-T5  keys", o));
    EXPECT_EQ(o.config_path, "env.cfg");
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.timeout, 5);
    EXPECT_EQ(o.key_stack, "keys ");

    // The command line comes after the environment and wins.
    const char* argv[] = {"vrn2", "-Ccli.cfg"};
    // The same options object goes on from the environment to the arguments, which is why the
    // later -C replaces env.cfg. The name in argv[0] is not parsed as a key word, and false is the
    // result for an ordinary command line.
    EXPECT_FALSE(ParseCmdLineArgs(2, argv, o));
    EXPECT_EQ(o.config_path, "cli.cfg");

    StartupOptions big;
    // The text is 303 characters long and is turned down as a whole: even the -M at its start,
    // which would fit by itself, must not be applied.
    EXPECT_FALSE(ParseCmdEnvironment("-M " + std::string(300, 'a'), big));
    EXPECT_EQ(big, StartupOptions{});
}

TEST(CmdLineSwitch, DBridgeEditorModeIgnoresArguments) {
    const char* argv[] = {"/opt/db/dbedit.exe", "-Cother.cfg", "Internal"};
    StartupOptions o;
    // With this program name and the word Internal the result is true and the options stay at
    // their defaults, so the -C in between has no effect.
    EXPECT_TRUE(ParseCmdLineArgs(3, argv, o));
    EXPECT_EQ(o, StartupOptions{});

    const char* plain[] = {"/opt/db/dbedit.exe", "-Cother.cfg"};
    // The program name alone is not enough: without Internal the result is false and -C counts as
    // usual. The options object can be used again because the call before left it at its defaults.
    EXPECT_FALSE(ParseCmdLineArgs(2, plain, o));
    EXPECT_EQ(o.config_path, "other.cfg");
}

TEST(Usage, TextIsExact) {
    BuildVersionTexts();
    EXPECT_EQ(LongVersionText, "Vireon/2 3.0.1");
    EXPECT_EQ(ShortVersionText, "VRN2 3.0.1");
    const std::string text = UsageText();
    const std::string first = text.substr(0, text.find('\n'));
    // The version text has 14 characters, and 27 blanks bring it to the 41 compared here.
    EXPECT_EQ(first.substr(0, 41), "Vireon/2 3.0.1" + std::string(27, ' '));
    // `__DATE__` has the form "Mmm dd yyyy", so what starts at index 7 is the year. It may stand
    // anywhere in the first line, whose remainder is not compared exactly.
    EXPECT_NE(first.find(std::string(__DATE__).substr(7)), std::string::npos);
    const std::string expected_rest =
        std::string(79, '-') +
        "\n\n"
        "Commandline syntax: VRN2 [-options] [keystacking]\n"
        "\n"
        "-C<configfile>  Use a different configuration file.\n"
        "-D              Disable old obsolete configuration keywords.\n"
        "-E<echoid>      Start directly in the specified mail area.\n"
        "-EXPORTSOUP     Export SOUP packets during startup.\n"
        "-F  or  -FF     Force recompile of most (or all with -FF) configuration files.\n"
        "-INSTALL[=path] Start the quick install procedure. Look in path, if given.\n"
        "-IMPORTSOUP     Import SOUP packets during startup.\n"
        "-M              Mute sounds. Disables all noises in Vireon.\n"
        "-N              Disable share-compatible file opens during startup.\n"
        "-NOSCAN         Temporarily disable area scan during startup.\n"
        "-S<sortspec>    Sorts all mail areas according to the sort specs.\n"
        "-T<seconds>     Set a timeout value. Vireon will auto-exit after timeout.\n"
        "-V  or  -VV     Verbose or Very verbose (-VV) config compile. Use -VV to debug.\n"
        "-W              Write a VIREAREA.INC file with AREADEF's of all mail areas.\n"
        "-X,  -Y,  -Z    Reserved for debugging purposes.\n"
        "\n"
        "Any non-option parameter is stuffed into the keyboard buffer.\n"
        "\n\n";
    // The +1 steps over the line break after the first line. From there on every character counts,
    // so a changed word or blank in the usage text needs the same change above.
    EXPECT_EQ(text.substr(first.size() + 1), expected_rest);
}

// A scratch tree: cwd/, env1/, env2/, prog/.
class ConfigSearch : public ::testing::Test {
  protected:
    // The process id and the test name in the path keep tests and parallel runs apart, and
    // remove_all clears what an earlier run with the same id may have left. The search gets its
    // directories and variables from `env`, which is filled by hand, so a test decides itself what
    // they hold.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vrn_cfgsearch_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* d : {"cwd", "env1", "env2", "prog"}) fs::create_directories(root / d);
        env.cwd = (root / "cwd").string();
        env.program_dir = (root / "prog").string();
    }
    void TearDown() override { fs::remove_all(root); }
    // The directory must exist already, since an ofstream creates none and its failure would go
    // unnoticed here.
    void Touch(const std::string& rel) { std::ofstream(root / rel) << "; cfg\n"; }
    std::string P(const std::string& rel) const { return (root / rel).string(); }
    // Without an argument this is a start with no -C and no -INSTALL, so the search order alone
    // decides.
    ConfigPaths Find(const StartupOptions& o = {}) const { return FindConfigFile(o, env); }

    fs::path root;
    SearchEnvironment env;
};

TEST_F(ConfigSearch, CommandLinePathIsCompleted) {
    StartupOptions o;
    o.config_path = "x";
    // Nothing has been created under cwd/, so a path given with -C is completed without the file
    // having to exist. "x" gains the current directory and .cfg, the compiled file takes the same
    // base name with .veo, and `home` is the directory with its closing slash.
    ConfigPaths p = Find(o);
    EXPECT_EQ(p.config, P("cwd/x.cfg"));
    EXPECT_EQ(p.compiled, P("cwd/x.veo"));
    EXPECT_EQ(p.home, P("cwd/"));

    // The backslash becomes a slash and the given extension stays, while the compiled name
    // replaces it: my.conf goes with my.veo.
    o.config_path = "sub\\my.conf";
    p = Find(o);
    EXPECT_EQ(p.config, P("cwd/sub/my.conf"));
    EXPECT_EQ(p.compiled, P("cwd/sub/my.veo"));

    // A path that ends in a slash is taken as a directory and gets the default name vireon.cfg.
    o.config_path = P("env1") + "/";
    EXPECT_EQ(Find(o).config, P("env1/vireon.cfg"));

    // -C skips the search even when a file lies in the searched places.
    Touch("cwd/vrn2.cfg");
    o.config_path = P("env2/none.cfg");
    EXPECT_EQ(Find(o).config, P("env2/none.cfg"));
}

TEST_F(ConfigSearch, SearchOrder) {
    // File names and `expect` are relative to the scratch root, while the three variables hold
    // full paths. An empty string stands for a variable that is not set.
    struct Case {
        std::vector<std::string> files;
        std::string vrn2, vireon, vrn;
        std::string expect;
        const char* what;
    };
    const std::string e1 = P("env1"), e2 = P("env2");
    // A variable that is set hides the ones after it even when its directory holds no
    // configuration: with vrn2 on the empty env1, the file in env2 is passed over and the one in
    // cwd wins. The last row has no file at all and still gets a path, the one in the program
    // directory.
    const Case cases[] = {
        {{"env1/vrn2.cfg", "env1/vireon.cfg", "cwd/vrn2.cfg"},
         e1,
         "",
         "",
         "env1/vrn2.cfg",
         "vrn2.cfg first"},
        {{"env1/vireon.cfg", "cwd/vrn2.cfg"}, e1, "", "", "env1/vireon.cfg", "then vireon.cfg"},
        {{"env2/vrn2.cfg"}, "", e2, e1, "env2/vrn2.cfg", "VIREON when VRN2 unset"},
        {{"env2/vrn2.cfg"}, "", "", e2, "env2/vrn2.cfg", "VRN last"},
        {{"env2/vrn2.cfg", "cwd/vrn2.cfg"},
         e1,
         e2,
         "",
         "cwd/vrn2.cfg",
         "only the first variable counts"},
        {{"cwd/vireon.cfg"}, "", "", "", "cwd/vireon.cfg", "current directory"},
        {{}, e1, "", "", "prog/vireon.cfg", "program directory"},
    };
    // A new configuration of -INSTALL, when none is found: in the directory
    // the variable names, else in the current directory; never the program's.
    {
        // This part relies on the scratch tree being empty so far. Once cwd/vrn2.cfg exists, the
        // file that is found wins over the path for a new one.
        StartupOptions install;
        install.install = true;
        env.vrn2 = e1;
        EXPECT_EQ(Find(install).config, P("env1/vireon.cfg"));
        env.vrn2.clear();
        EXPECT_EQ(Find(install).config, P("cwd/vireon.cfg"));
        Touch("cwd/vrn2.cfg");
        EXPECT_EQ(Find(install).config, P("cwd/vrn2.cfg"));
        fs::remove(root / "cwd/vrn2.cfg");
    }
    for (const auto& c : cases) {
        // The directories are made anew for each row, because a file left by an earlier row could
        // be found first and hide a wrong order.
        for (const char* d : {"cwd", "env1", "env2", "prog"}) {
            fs::remove_all(root / d);
            fs::create_directories(root / d);
        }
        for (const auto& f : c.files) Touch(f);
        env.vrn2 = c.vrn2;
        env.vireon = c.vireon;
        env.vrn = c.vrn;
        EXPECT_EQ(Find().config, P(c.expect)) << c.what;
    }
}

TEST_F(ConfigSearch, DirectoryNamedLikeTheFileIsNotFound) {
    // A check for mere existence would take this directory for the file; the search has to pass on
    // to vireon.cfg.
    fs::create_directories(root / "env1/vrn2.cfg");
    Touch("env1/vireon.cfg");
    env.vrn2 = P("env1");
    EXPECT_EQ(Find().config, P("env1/vireon.cfg"));

    // TryCfgFile changes its first argument only on success, when it appends the name and returns
    // 1. After a 0 the string is still the directory, so the next name can be tried with it.
    std::string dir = P("env1/");
    EXPECT_EQ(TryCfgFile(dir, "vrn2.cfg"), 0);
    EXPECT_EQ(dir, P("env1/"));
    EXPECT_EQ(TryCfgFile(dir, "vireon.cfg"), 1);
    EXPECT_EQ(dir, P("env1/vireon.cfg"));
}

TEST_F(ConfigSearch, BackslashesInVariableAndOverLongVariable) {
    Touch("env1/vrn2.cfg");
    std::string back = P("env1");
    // Every slash is turned, the leading one too, so the whole path has to be converted and not
    // just its last part.
    for (auto& ch : back) ch = ch == '/' ? '\\' : ch;
    env.vrn2 = back;
    EXPECT_EQ(Find().config, P("env1/vrn2.cfg"));

    Touch("cwd/vireon.cfg");
    // A value of 301 characters counts as no hit, and the search goes on to the current directory.
    env.vrn2 = "/" + std::string(300, 'd');
    EXPECT_EQ(Find().config, P("cwd/vireon.cfg"));
}

// The copy has to be made before the clearing, which empties the queue it reads. Calling this and
// ignoring the result just empties the keyboard.
std::vector<vkey> TakeStuffedKeys() {
    std::vector<vkey> keys(the_keyboard.stuffed.begin(), the_keyboard.stuffed.end());
    kbd_clear_stuffed();
    return keys;
}

TEST(DBridgeFlags, RemovedWhateverTheCaseOnDisk) {
    // mkdtemp writes the final name over the six X, so the template must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vrn_dbflags_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    for (const char* name : {"dbridge.nmw", "DBridge.Emw", "dbridge.prm"})
        std::ofstream(dir / name) << "x";
    RemoveDBridgeFlags(dir.string() + "/");
    EXPECT_FALSE(fs::exists(dir / "dbridge.nmw"));
    EXPECT_FALSE(fs::exists(dir / "DBridge.Emw"));
    EXPECT_TRUE(fs::exists(dir / "dbridge.prm"));
    // Flags already gone and a missing directory are no fault.
    RemoveDBridgeFlags(dir.string() + "/");
    RemoveDBridgeFlags(dir.string() + "/missing/");
    fs::remove_all(dir);
}

TEST(StuffKeys, TextBecomesKeyCodes) {
    struct Case {
        const char* text;
        std::vector<std::uint16_t> keys;
    };
    // A plain letter gives its character in the low byte and its key in the high one, so B and b
    // share 0x30. A word of digits is the code itself: 7181 is 0x1C0D, while 99999 does not fit 16
    // bits and is dropped without losing the q. After '@' the number goes to the high byte, 59
    // being 0x3B. A blank counts as a key only inside quotes, and an unclosed quote runs to the
    // end.
    const Case cases[] = {
        {"^M", {13}},
        {"~c", {3}},
        {"^@", {}},
        {"@59", {0x3B00}},
        {"@x", {0x2D00}},
        {"@59rest z", {0x3B00, 0x2C7A}},
        {"'ab'", {0x1E61, 0x3062}},
        {"\"a b\" c", {0x1E61, 0x3920, 0x3062, 0x2E63}},
        {"'unt", {0x1675, 0x316E, 0x1474}},
        {"7181 q", {0x1C0D, 0x1071}},
        {"99999 q", {0x1071}},
        {"aB", {0x1E61, 0x3042}},
        {"ab!c", {0x2E63}},
        {"\t5", {5}},
    };
    for (const auto& c : cases) {
        // Keys left by an earlier row or another test would otherwise be counted with this one.
        TakeStuffedKeys();
        StuffKeys(c.text);
        EXPECT_EQ(TakeStuffedKeys(), c.keys) << c.text;
    }
}

}  // namespace

// --- area-list column layout ---------------------------------------------------

namespace {

// The values serve as indexes into `start` and `width`, so their order must match the order of
// those arrays. The order of letters in a format is a separate matter.
enum Col { A, M, D, C, P, U, N, E, G };

TEST(AreaListColumns, FormatsGiveStartsAndWidths) {
    struct Case {
        const char* format;
        int echo_len, id_width_cfg, group_width;
        std::array<int, 9> start, width;
    };
    // In these rows a D column fills the line up to 78 of the 80 columns. In the default format
    // the other columns take 30 and the five separators 5, which leaves 43 for D; in "AMDE" it is
    // 78 - 4 - 1 - 12 = 61.
    const Case cases[] = {
        // The default: separators count one column each; D takes the rest.
        {"AM D CPUN E G ",
         10,
         0,
         1,
         {0, 4, 6, 50, 56, 57, 63, 65, 76},
         {4, 1, 43, 6, 1, 6, 1, 10, 1}},
        // Only A, M, D and E: the five others get width 0.
        {"AMDE", 12, 0, 0, {0, 4, 5, 0, 0, 0, 0, 66, 0}, {4, 1, 61, 0, 0, 0, 0, 12, 0}},
        // A digit after a letter sets that column's width.
        {"A5MD", 0, 0, 0, {0, 5, 6, 0, 0, 0, 0, 0, 0}, {5, 1, 72, 0, 0, 0, 0, 0, 0}},
        // Configured echo-id widths: cut to 80, negative added, positive replaces.
        {"E", 10, 200, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 80, 0}},
        {"E", 10, -3, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 7, 0}},
        {"E", 10, 4, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 4, 0}},
        // Other letters are skipped in the width count but take a place.
        {"aXd", 0, 0, 0, {0, 0, 5, 0, 0, 0, 0, 0, 0}, {4, 0, 74, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        AreaColumns got =
            LayoutAreaColumns(c.format, 80, c.echo_len, c.id_width_cfg, c.group_width);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(got.width[k], c.width[k]) << c.format << " width of column " << k;
            // A column of width 0 is not shown, so its start has no meaning and the 0 in the table
            // is only a filler.
            if (c.width[k] != 0) {
                EXPECT_EQ(got.start[k], c.start[k]) << c.format << " start " << k;
            }
        }
    }
}

TEST(AreaListColumns, HugeWidthsNeverOverflow) {
    // The number is far beyond an int. Its width has to be capped while it is read, and D, left
    // with less than nothing, must come out as 0 or more.
    AreaColumns got = LayoutAreaColumns("A99999999999999999D", 80, 0, 0, 0);
    EXPECT_GE(got.width[D], 0);
    EXPECT_LE(got.width[A], 1000);
}

// A name that is not found gives the size of the table, 2 here. For an empty table that is 0,
// which is also a valid first index, so callers must compare with the size.
TEST(NameTable, FindsWithoutRegardToCase) {
    const std::vector<std::string> table = {"FIDO.TEST", "LOCAL.ONE"};
    EXPECT_EQ(FindInNameTable(table, "fido.test"), 0u);
    EXPECT_EQ(FindInNameTable(table, "Local.One"), 1u);
    EXPECT_EQ(FindInNameTable(table, " LOCAL.ONE"), 2u);  // leading blanks are kept
    EXPECT_EQ(FindInNameTable(table, ""), 2u);
    EXPECT_EQ(FindInNameTable({}, "X"), 0u);
}

TEST(ListedAreas, EchoListMarksAreasByEchoId) {
    const fs::path dir = fs::temp_directory_path() / ("vrn_listed_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The configuration record has to exist before the lines below write to cfg.
    CreateGlobals();
    cfg->paths.area_path = dir.string() + "/";
    cfg->paths.semaphores[Sem::NewMailList] = "newmail.lst";
    // Other letter case and trailing blanks match; leading blanks do not.
    std::ofstream(dir / "newmail.lst") << "fido.test   \r\n\n   LOCAL.ONE\nNOT.THERE\n";
    Areas.Clear();
    for (const char* id : {"FIDO.TEST", "LOCAL.ONE", "OTHER"}) {
        auto a = AreaList::NewArea(kFmtJam);
        ASSERT_TRUE(a);
        a->set_texts(id, id, (dir / id).string());
        Areas.Append(std::move(a));
    }
    Areas.current_mark_set = 3;
    // The result tells whether a mark changed, not whether a listed area was found. Marks go into
    // the current set, 3, and set 0 stays clear.
    EXPECT_TRUE(MarkListedAreas());
    EXPECT_TRUE(Areas.at(0)->in_mark_set(3));
    EXPECT_FALSE(Areas.at(1)->in_mark_set(3));
    EXPECT_FALSE(Areas.at(2)->in_mark_set(3));
    EXPECT_FALSE(Areas.at(0)->in_mark_set(0));
    // Read again, the list changes no mark.
    EXPECT_FALSE(MarkListedAreas());

    // No list file: nothing is marked and nothing fails.
    Areas.at(0)->set_mark_set(3, false);
    // The mark was taken off just before, so a mark found afterwards could only come from this
    // call.
    cfg->paths.semaphores[Sem::NewMailList] = "missing.lst";
    EXPECT_FALSE(MarkListedAreas());
    EXPECT_FALSE(Areas.at(0)->in_mark_set(3));
    Areas.Clear();
    DeleteGlobals();
    fs::remove_all(dir);
}

}  // namespace

// Drivers lock their bases only where a test lock works: a writable directory
// passes; a missing directory or a path that is a file does not, and nothing
// is left behind.
TEST(LockingTest, LockingWorksOnlyWhereATestLockSucceeds) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vrn_locktest_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // This file plays two parts: it is the path that is no directory, and the one entry that may
    // remain at the end.
    std::ofstream(dir / "plain") << "x";
    EXPECT_TRUE(LockingWorksIn(dir.string()));
    EXPECT_FALSE(LockingWorksIn((dir / "missing").string()));
    EXPECT_FALSE(LockingWorksIn((dir / "plain").string()));
    // A count above 1 would mean that the probe left its own lock file in the directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
    fs::remove_all(dir);
}

TEST(ScreenStartTest, EntryModeAndPaletteFollowTheConfiguration) {
    EditorSettings editor;
    editor.set_flag(EditorSettings::ClearOnType, true);
    ApplyEntryMode(&editor);
    EXPECT_EQ(ScreenSettings.entry_mode, 2);
    editor.set_flag(EditorSettings::ClearOnType, false);
    ApplyEntryMode(&editor);
    EXPECT_EQ(ScreenSettings.entry_mode, 1);

    // Registers left at -1 keep the screen's own value.
    int before[16];
    // The palette belongs to the shared screen. This copy is both the expected value of the
    // untouched registers and what the last line puts back for later tests.
    vid_get_palette(before);
    ConfigRecord config;
    config.colours.palette_registers[3] = 0x2A;
    config.colours.palette_registers[15] = 0x07;
    ApplyConfiguredPalette(config);  // no PALETTEREGISTER line: nothing changes
    int now[16];
    vid_get_palette(now);
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(now)));
    // The registers were filled before the first call, so this switch alone makes the difference
    // between the two calls.
    config.screen.palette_set = 1;
    ApplyConfiguredPalette(config);
    vid_get_palette(now);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(now[i], i == 3 ? 0x2A : i == 15 ? 0x07 : before[i]) << i;
    vid_set_palette(before);
}
