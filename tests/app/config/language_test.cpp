/*
 * Checks the language texts at three levels: the built-in table and its hash-sorted index, the
 * rule that a replacement text takes the same printf arguments as the built-in one, and the
 * reading of language files from disk. The first two need no set-up, while the file tests go
 * through a fixture that points the global configuration at a temporary directory. There a test
 * writes a text file, runs the start-up reader and looks at the texts, the error count and the
 * compiled copy left beside it. Calling InitLanguageTable again between two reads stands for a new
 * program start, so that texts seen afterwards must have come from disk.
 */
#include "app/config/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/start/startup.h"
#include "app/ui/screen.h"
#include "lib/crc.h"
#include "lib/date.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

// Slot numbers the tests use, by their built-in texts.
constexpr std::size_t kImportWhich = 39;    // " Import which file? "
constexpr std::size_t kImportingFrom = 49;  // "Importing from %s"
constexpr std::size_t kEditPos = 53;        // "Edit %i,%i. %s"
constexpr std::size_t kQuotePercent = 111;  // "Your Msg Contains %i%% Quotes%s"
constexpr std::size_t kDateTime = 311;      // "%d %b %y  %H:%M:%S"
constexpr std::size_t kLockRetry = 375;     // "%s retry (%lu). Press ESC to exit Vireon."

// Gives the id to write at the start of a language file line, so that the tests depend on slot
// numbers and not on how the ids are spelled.
std::string Id(std::size_t slot) {
    return LanguageDefaults()[slot].id;
}

TEST(LanguageDefaults, EverySlotHasItsTextAndAnIdWithAHashOfItsOwn) {
    const auto d = LanguageDefaults();
    ASSERT_EQ(d.size(), kLanguageSlots);
    std::set<std::uint16_t> hashes;
    for (std::size_t k = 0; k < d.size(); ++k) {
        // The insert fails on a hash that is already there. Lines are matched to slots by this
        // 16-bit hash alone, so two ids sharing one would make a slot unreachable.
        EXPECT_TRUE(hashes.insert(keyword_hash(d[k].id)).second) << d[k].id;
        // The end hash marks the closing record of the index, so an id with that hash could not be
        // told from the end.
        EXPECT_NE(keyword_hash(d[k].id), kLanguageEndHash) << d[k].id;
        // A line that does not start with a letter is passed over without an error, as "1notanid
        // text" is further down, so an id must start with one.
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(d[k].id[0]))) << d[k].id;
        // Every built-in text passes the rule that language files are held to.
        EXPECT_TRUE(LanguageFormatAgrees(k, d[k].text)) << k;
    }
    struct Case {
        std::size_t slot;
        const char* text;
    } cases[] = {
        {0, "Sun"},
        {13, "Saturday"},
        {37, "December"},
        {89, "Out of memory!"},
        {95, ""},
        {165, "\r"},
        {293, "Enter the command \"EXIT\" to return to Vireon.\r\n"},
        {317, "\r--- @longpid @version\r"},
        {374, " Wait: %s is locked "},
        {394, "N No Catch / ESC "},
    };
    for (const Case& c : cases) EXPECT_STREQ(d[c.slot].text, c.text) << c.slot;

    LanguageTable table;
    const auto records = table.records();
    // One record more than there are slots, for the end record. Since the order is by hash and the
    // end record comes last, no id may hash above kLanguageEndHash.
    ASSERT_EQ(records.size(), kLanguageSlots + 1);
    EXPECT_EQ(records.back().id_hash, kLanguageEndHash);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](auto& a, auto& b) { return a.id_hash < b.id_hash; }));
    for (std::size_t k = 0; k < kLanguageSlots; ++k) {
        const LanguageRecord* r = table.find(keyword_hash(d[k].id));
        ASSERT_NE(r, nullptr);
        // The records lie in hash order and not in slot order, so each must carry the slot it
        // stands for.
        EXPECT_EQ(r->slot, k);
    }
}

// A slot reads as the text last set, whether that is its built-in text (also
// an empty one), another slot's or a text of its own.
TEST(LanguageTableTexts, ASlotReadsAsTheTextLastSet) {
    constexpr std::size_t kEmpty = 95;  // built-in text ""
    LanguageTable table;
    EXPECT_FALSE(table.has_text(0));
    EXPECT_EQ(table.text(0), nullptr);
    // The steps build on each other. Slot 0 leaves its built-in text and returns to it, slot 1
    // takes the built-in text of slot 0, and the empty slot shows that a text set to "" still
    // counts as set.
    struct Step {
        std::size_t slot;
        const char* text;
    } steps[] = {
        {0, "Sun"}, {0, "So"}, {0, "Sun"}, {1, "Sun"}, {kEmpty, ""}, {kEmpty, " "}, {kEmpty, ""},
    };
    for (const Step& s : steps) {
        table.set_text(s.slot, s.text);
        ASSERT_TRUE(table.has_text(s.slot)) << s.slot << " " << s.text;
        EXPECT_STREQ(table.text(s.slot), s.text) << s.slot;
    }
    // The copy must hold its own state: the later change of slot 0 to "Dim" may not show in it.
    const LanguageTable copy = table;
    table.set_text(0, "Dim");
    EXPECT_STREQ(copy.text(0), "Sun");
    EXPECT_STREQ(copy.text(1), "Sun");
    // Slots 0 and 1 were both set to "Sun" before, so clearing one must not take the text from the
    // other.
    table.clear_text(0);
    EXPECT_FALSE(table.has_text(0));
    EXPECT_STREQ(table.text(1), "Sun");
    table.clear_all();
    for (std::size_t k = 0; k < kLanguageSlots; ++k) EXPECT_FALSE(table.has_text(k)) << k;
    // One past the last slot is a permitted question and answers false.
    EXPECT_FALSE(table.has_text(kLanguageSlots));
}

// The text is compared with the built-in text of its slot, conversion by conversion and in order.
// "Edit %i,%i. %s" takes int, int, text: "%d %u: %s" fits, while "%s %i %i" would read an int as a
// pointer. "%*i" fails because the star takes an int more, "%n" because it writes through its
// argument, and a lone "%" because it is no complete conversion. "%u" for "%lu" fails on the
// argument's size.
TEST(LanguageFormats, ConversionsMustTakeTheSameArguments) {
    struct Case {
        std::size_t slot;
        const char* text;
        bool ok;
    } cases[] = {
        {kImportingFrom, "Importiere %s", true},
        {kImportingFrom, "Importiere aus %-20.20s!", true},
        {kImportingFrom, "Importing", false},     // one argument left over is harmless, but
        {kImportingFrom, "Importing %d", false},  // a number for a text crashes
        {kImportingFrom, "Importing %s %s", false},
        {kImportingFrom, "Importing %s%n", false},
        {kImportingFrom, "Importing %s %", false},
        {kImportWhich, " 100% sure? ", false},
        {kImportWhich, " 100%% sure? ", true},
        {kEditPos, "Zeile %d, Spalte %u: %s", true},  // int-sized conversions agree
        {kEditPos, "%s %i %i", false},
        {kEditPos, "%*i,%i. %s", false},
        {kQuotePercent, "%i%% Zitate%s", true},
        {kLockRetry, "%s: Versuch %lu", true},
        {kLockRetry, "%s: Versuch %u", false},
        {kDateTime, "%Y-%m-%d %H:%M", true},  // date formats may be reordered
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageFormatAgrees(c.slot, c.text), c.ok) << c.text;
}

// A text that agrees on its arguments may still pad each use to a gigabyte;
// widths and precisions stop at three digits.
TEST(LanguageFormats, WidthsAndPrecisionsStopAtThreeDigits) {
    // It is the digits that count, not the value: "%-5.0001s" has a precision of 1 but is refused
    // for its four digits. The flag 0 in "%0999lu" is not part of the width, so three digits
    // remain.
    struct Case {
        std::size_t slot;
        const char* text;
        bool ok;
    } cases[] = {
        {kLockRetry, "%s retry (%999lu)", true},
        {kLockRetry, "%-999.999s retry (%lu)", true},
        {kLockRetry, "%s retry (%0999lu)", true},
        {kLockRetry, "%s retry (%999999999lu)", false},
        {kLockRetry, "%s retry (%1000lu)", false},
        {kLockRetry, "%.1000s retry (%lu)", false},
        {kLockRetry, "%-5.0001s retry (%lu)", false},
        {kImportingFrom, "100%% %9999s", false},
        {kImportingFrom, "10000%% sure: %s", true},  // digits after %% are plain text
    };
    for (const Case& c : cases) {
        // The arguments agree in each of these rows, so the width alone decides and both functions
        // must give the same answer.
        EXPECT_EQ(FormatWidthsFit(c.text), c.ok) << c.text;
        EXPECT_EQ(LanguageFormatAgrees(c.slot, c.text), c.ok) << c.text;
    }
}

// Gives each test its own directory, configuration and language table. The code under test works
// on globals, so SetUp replaces cfg and the start options and TearDown puts the options back. The
// process id and test name in the directory name keep tests running side by side apart.
class LanguageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_opts_ = StartOpts;
        StartOpts.quiet = true;
        StartOpts.mute = true;
        CfgParse.mute = true;
        CfgErrorCount = 0;
        dir_ = fs::temp_directory_path() /
               ("vclang_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        cfg = new ConfigRecord();
        // The slash at the end is the form in which the HOMEPATH keyword stores a directory.
        cfg->paths.home_path = dir_.string() + "/";
        cfg->paths.lang_file = "virelang.cfg";
        cfg->paths.lang_compiled = "virelang.veo";
        InitLanguageTable();
    }
    void TearDown() override {
        FreeLanguageTable();
        delete cfg;
        cfg = nullptr;
        StartOpts = saved_opts_;
        CfgErrorCount = 0;
        fs::remove_all(dir_);
    }
    // Binary mode keeps "\r\n" and the NUL bytes of a compiled image as they are. An existing file
    // is replaced.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadBack(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the start-up reader, returning what it printed.
    std::string Read(int force = 0) {
        ::testing::internal::CaptureStdout();
        result_ = ReadLanguageFile(force);
        return ::testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
    StartupOptions saved_opts_;
    // What the last Read returned: 0 when the texts came from the compiled file, 1 when they were
    // built from the text file, or from the defaults if there is none.
    int result_ = 0;
};

// A slot that is not set still reads as its built-in text, and a slot number out of range reads as
// "" and not as a null pointer, so callers can print the result directly.
TEST_F(LanguageFile, BeforeAnyFileOnlyTheOutOfMemoryTextIsSet) {
    EXPECT_TRUE(language_table->has_text(kLanguageOutOfMemory));
    EXPECT_FALSE(language_table->has_text(0));
    EXPECT_STREQ(LanguageText(0), "Sun");
    EXPECT_STREQ(LanguageText(kLanguageSlots), "");
}

TEST_F(LanguageFile, LinesSetTheirTexts) {
    const ProgramWiring wired;  // the screen texts reach the language through it
    // Blanks before the id and around a bare text are dropped, and quotes keep the blanks inside
    // them. The doubled backslashes put a backslash and a letter into the file, which the reader
    // turns into the control character. For slot 42 the later line wins. An id without a text, as
    // for slot 43, sets an empty text and does not fall back to the default.
    Write("virelang.cfg",
          "; comment\r\n"
          "\r\n"
          "   " +
              Id(kImportWhich) + "   \"  word  \"\r\n" + Id(40) + "     word     \t\r\n" + Id(41) +
              " a\\nb\\rc \\\"q\\\"\n" + Id(42) + " first\n" + Id(42) + " second\n" +
              "1notanid text\n" + "shortdaymon Mo\n" + Id(43) + "\n");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(CfgErrorCount, 0);
    EXPECT_STREQ(LanguageText(kImportWhich), "  word  ");
    EXPECT_STREQ(LanguageText(40), "word");
    EXPECT_STREQ(LanguageText(41), "a\nb\rc \"q\"");
    EXPECT_STREQ(LanguageText(42), "second");
    EXPECT_STREQ(LanguageText(1), "Mo");
    EXPECT_STREQ(LanguageText(43), "");
    EXPECT_STREQ(LanguageText(44), "U Binary as UUE  ");  // untouched slots keep their defaults
    // Reading fills the whole table, so slots the file does not name are now set to their defaults
    // and no longer merely read that way.
    for (std::size_t k = 0; k < kLanguageSlots; ++k) EXPECT_TRUE(language_table->has_text(k)) << k;
    EXPECT_STREQ(time_name(1), "Mo");
    EXPECT_STREQ(ScreenText(static_cast<int>(kImportWhich), "unused"), "  word  ");
}

TEST_F(LanguageFile, BadLinesAreReportedWithFileAndLineAndReadingGoesOn) {
    Write("virelang.cfg", "BogusTextId something\n" + Id(kImportingFrom) + " Importing %d\n" +
                              Id(kLockRetry) + " %s%n\n" + Id(40) + " still read\n");
    const std::string out = Read();
    EXPECT_EQ(CfgErrorCount, 3);
    EXPECT_NE(out.find("* virelang.cfg line 1: \"BOGUSTEXTID\" is obsolete or unknown."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("* virelang.cfg line 2: \"" +
                       [] {
                           // The message shows the id in capitals, whatever its spelling in the
                           // file. The cast is needed because toupper is undefined for negative
                           // char values.
                           std::string u = Id(kImportingFrom);
                           for (char& c : u)
                               c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                           return u;
                       }() +
                       "\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("virelang.cfg line 3:"), std::string::npos);
    // A refused line leaves the slot at its built-in text, which still fits the arguments its
    // callers pass.
    EXPECT_STREQ(LanguageText(kImportingFrom), "Importing from %s");
    EXPECT_STREQ(LanguageText(kLockRetry), LanguageDefaults()[kLockRetry].text);
    EXPECT_STREQ(LanguageText(40), "still read");
}

TEST_F(LanguageFile, AWidthOfMoreThanThreeDigitsIsReportedAndTheBuiltInTextKept) {
    // Both texts agree on their arguments. Only the nine-digit width in the first is refused, and
    // the message names that reason.
    Write("virelang.cfg", Id(kLockRetry) + " \"%s retry (%999999999lu)\"\n" + Id(kImportingFrom) +
                              " Importiere %-40.40s\n");
    const std::string out = Read();
    EXPECT_EQ(CfgErrorCount, 1);
    EXPECT_NE(out.find("virelang.cfg line 1:"), std::string::npos) << out;
    EXPECT_NE(out.find("more than 3 digits"), std::string::npos) << out;
    EXPECT_STREQ(LanguageText(kLockRetry), LanguageDefaults()[kLockRetry].text);
    EXPECT_STREQ(LanguageText(kImportingFrom), "Importiere %-40.40s");
}

TEST_F(LanguageFile, CompiledFileIsUsedUntilTextOrBuildChanges) {
    Write("virelang.cfg", Id(0) + " So\n");
    Read();
    EXPECT_EQ(result_, 1);
    const std::string image = ReadBack("virelang.veo");
    ASSERT_EQ(image.substr(0, image.find('\0')), LanguageCompiledStamp());
    // The image is the stamp followed by one text for each slot, each ended by a NUL, hence one
    // NUL more than there are slots.
    EXPECT_EQ(std::count(image.begin(), image.end(), '\0'), static_cast<long>(kLanguageSlots + 1));

    // The next start takes the texts from the compiled file.
    InitLanguageTable();
    Read();
    EXPECT_EQ(result_, 0);
    EXPECT_STREQ(LanguageText(0), "So");
    EXPECT_STREQ(time_name(0), "So");

    // Each case spoils the compiled file in another way while the text file stays the same. The
    // first swaps only the stamp and keeps the texts, so the stamp alone must be enough to refuse
    // the file.
    struct Case {
        const char* what;
        std::string compiled;
    } cases[] = {
        {"other build", "VRNLANG Jan  1 1990 00:00:00 395" + image.substr(image.find('\0'))},
        {"short", image.substr(0, image.size() / 2)},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        if (c.compiled.empty())
            fs::remove(dir_ / "virelang.veo");
        else
            Write("virelang.veo", c.compiled);
        InitLanguageTable();
        Read();
        EXPECT_EQ(result_, 1) << c.what;
        EXPECT_STREQ(LanguageText(0), "So") << c.what;
        // Building again from the same text must give the same bytes, so the loop can go on
        // comparing with the first image.
        EXPECT_EQ(ReadBack("virelang.veo"), image) << c.what;
    }

    // A changed text is read again although the configuration is current.
    Write("virelang.cfg", Id(0) + " Son\n");
    InitLanguageTable();
    Read();
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(LanguageText(0), "Son");
    EXPECT_STREQ(LanguageText(1), "Mon");
}

TEST_F(LanguageFile, CompiledFileWithABadFormatIsNotTrusted) {
    Read();
    std::string image = ReadBack("virelang.veo");
    const std::string from = "Importing from %s";
    const auto p = image.find(from);
    ASSERT_NE(p, std::string::npos);
    // The replacement has the same length, and stamp and count of texts stay right, so that only
    // the format check can refuse this image.
    image.replace(p, from.size(), "Importing from %d");
    Write("virelang.veo", image);
    InitLanguageTable();
    Read();
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(LanguageText(kImportingFrom), "Importing from %s");
}

// Defaults are compiled too. Without that, a set-up that has no language file would do the work
// again at each start.
TEST_F(LanguageFile, MissingTextFileLeavesTheDefaultsAndIsRemembered) {
    Read();
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(LanguageText(kImportWhich), " Import which file? ");
    EXPECT_TRUE(fs::exists(dir_ / "virelang.veo"));
    InitLanguageTable();
    Read();
    EXPECT_EQ(result_, 0);
}

// LoadLanguage lays a file over the table already read, so slots it does not name keep their
// texts. It returns the table, or null if the file is not found.
TEST_F(LanguageFile, LoadLanguageOverridesOnlyWhatItNames) {
    Read();
    Write("months.lng", Id(26) + " Januar\n" + Id(27) + " \"Februar\"\nUnknownId x\n");
    ASSERT_EQ(LoadLanguage("months.lng"), language_table);
    EXPECT_EQ(CfgErrorCount, 0);  // unknown ids are only reported with "-D"
    EXPECT_STREQ(LanguageText(26), "Januar");
    EXPECT_STREQ(LanguageText(27), "Februar");
    EXPECT_STREQ(LanguageText(28), "March");
    EXPECT_STREQ(LanguageText(kImportWhich), " Import which file? ");
    EXPECT_STREQ(time_name(26), "Januar");
    // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2000. "%B" must take the
    // month from the language table and not from the C library.
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 0;
    t.tm_mday = 2;
    char buf[64];
    format_time(buf, sizeof buf, "%B", t);
    EXPECT_STREQ(buf, "Januar");

    EXPECT_EQ(LoadLanguage("nosuch.lng"), nullptr);

    // Static, so that the lambda can write to it without a capture.
    static std::string notice;
    language_notice = [](std::string_view text) { notice = std::string(text); };
    // With old_keywords off, the same unknown id that passed silently above is counted and sent to
    // language_notice.
    StartOpts.old_keywords = false;
    LoadLanguage("months.lng");
    language_notice = nullptr;
    EXPECT_EQ(CfgErrorCount, 1);
    EXPECT_EQ(notice, " months.lng line 3: \"UNKNOWNID\" is obsolete or unknown ");
}

}  // namespace
