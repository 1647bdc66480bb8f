#include "platform/plocale.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/pcp437.h"

namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

struct EnvCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* set;  // "" where only the locale's files can tell
};

// What a fresh process with this environment sees: the set the program takes
// for it, whether that loaded the locale, and what the C library itself says
// once asked to load it ("-" when it has no such locale).
struct ChildView {
    std::string ours;
    bool loaded = false;
    std::string library;
};

ChildView view_in_child(const EnvCase& k) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::setlocale(LC_CTYPE, "C");
        const auto put = [](const char* name, const char* value) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        put("LC_ALL", k.lc_all);
        put("LC_CTYPE", k.lc_ctype);
        put("LANG", k.lang);
        const std::string ours = platform::locale_codeset();
        const bool loaded = std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") != 0;
        const char* library = std::setlocale(LC_CTYPE, "") ? nl_langinfo(CODESET) : "-";
        const std::string out = ours + "\n" + (loaded ? "1" : "0") + "\n" + library + "\n";
        const bool sent =
            ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildView v;
    const std::size_t a = got.find('\n'), b = got.find('\n', a + 1), c = got.find('\n', b + 1);
    if (c == std::string::npos) return v;
    v.ours = got.substr(0, a);
    v.loaded = got[a + 1] == '1';
    v.library = got.substr(b + 1, c - b - 1);
    return v;
}

// The environment settles the set where it names UTF-8 or the C locale; the
// locale is loaded only where it does not, and then answers as the C library's.
TEST(LocaleCodeset, TheEnvironmentSettlesUtf8AndTheCLocale) {
    const EnvCase cases[] = {
        {nullptr, nullptr, nullptr, kAscii},
        {nullptr, nullptr, "C", kAscii},
        {nullptr, nullptr, "POSIX", kAscii},
        {"", "", "", kAscii},
        {nullptr, nullptr, "C.UTF-8", "UTF-8"},
        {nullptr, nullptr, "C.utf8", "UTF-8"},
        {"", "", "C.UTF-8", "UTF-8"},  // empty values do not count
        {"C", nullptr, "C.UTF-8", kAscii},
        {"POSIX", "C.UTF-8", "C.UTF-8", kAscii},
        {nullptr, "C.UTF-8", "C", "UTF-8"},
        {"C.UTF-8", "C", "C", "UTF-8"},
        {"", "C.utf8", "de_DE.ISO-8859-1", "UTF-8"},
        {nullptr, nullptr, "en_US.UTF-8", "UTF-8"},
        {nullptr, nullptr, "en_GB.UTF8", "UTF-8"},
        {nullptr, nullptr, "pt_BR.utf-8", "UTF-8"},
        {nullptr, nullptr, "de_DE.Utf_8@euro", "UTF-8"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "UTF-8"},
        // Only the locale's own files know these.
        {nullptr, nullptr, "de_DE", ""},
        {nullptr, nullptr, "de_DE@euro", ""},
        {nullptr, nullptr, "de_DE.ISO-8859-15@euro", ""},
        {nullptr, nullptr, "ru_RU.KOI8-R", ""},
        {nullptr, nullptr, "en_US.UTF-16", ""},
        {nullptr, nullptr, "en_US.UTF-8x", ""},
        {nullptr, nullptr, "UTF-8", ""},
        {nullptr, nullptr, ".UTF-8", ""},
        {nullptr, nullptr, "C@utf8", ""},
        {"/usr/lib/locale/C.utf8", nullptr, nullptr, ""},
        {"en_US.ISO-8859-1", "C.UTF-8", "C.UTF-8", ""},
    };
    for (const auto& k : cases) {
        const auto show = [](const char* v) { return v ? "\"" + std::string(v) + "\"" : "unset"; };
        SCOPED_TRACE("LC_ALL=" + show(k.lc_all) + " LC_CTYPE=" + show(k.lc_ctype) +
                     " LANG=" + show(k.lang));
        EXPECT_EQ(platform::codeset_from_environment(k.lc_all, k.lc_ctype, k.lang), k.set);
        const ChildView v = view_in_child(k);
        ASSERT_FALSE(v.ours.empty());
        if (*k.set) {
            EXPECT_EQ(v.ours, k.set);
            EXPECT_FALSE(v.loaded);
            // Where the C library has the locale, it agrees.
            if (v.library != "-") EXPECT_EQ(v.library, k.set);
        } else {
            // Loaded as before; without such a locale the C library stays in "C".
            EXPECT_EQ(v.ours, v.library == "-" ? kAscii : v.library);
        }
    }
}

// A caller that loaded a locale itself keeps it, whatever the environment says.
TEST(LocaleCodeset, ALocaleAlreadyLoadedAnswersForItself) {
    const std::string saved_locale = std::setlocale(LC_CTYPE, nullptr);
    const char* old_all = std::getenv("LC_ALL");
    const std::string saved_all = old_all ? old_all : "";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(platform::locale_codeset(), "UTF-8");
    EXPECT_EQ(platform::screen_to_locale("\xC9\xCD"), "\u2554\u2550");
    if (old_all)
        ::setenv("LC_ALL", saved_all.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, saved_locale.c_str());
}

// In a UTF-8 environment the program stays in the "C" locale: what it asks of
// single bytes must be answered as the user's UTF-8 locale would.
TEST(LocaleCodeset, AUtf8LocaleClassifiesAndFoldsBytesAsTheCLocale) {
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    ASSERT_TRUE(c);
    const auto classes = [](int b, locale_t l) {
        return std::string{char('0' + (isalpha_l(b, l) != 0)), char('0' + (isdigit_l(b, l) != 0)),
                           char('0' + (isupper_l(b, l) != 0)), char('0' + (islower_l(b, l) != 0)),
                           char('0' + (isspace_l(b, l) != 0)), char('0' + (isprint_l(b, l) != 0)),
                           char('0' + (ispunct_l(b, l) != 0)), char('0' + (iscntrl_l(b, l) != 0))};
    };
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(classes(b, utf8), classes(b, c)) << b;
        EXPECT_EQ(toupper_l(b, utf8), toupper_l(b, c)) << b;
        EXPECT_EQ(tolower_l(b, utf8), tolower_l(b, c)) << b;
        const char one[2] = {static_cast<char>(b), 0};
        for (const char* other : {"a", "A", "\xC9", "\xE9"})
            EXPECT_EQ(strcasecmp_l(one, other, utf8) == 0, strcasecmp_l(one, other, c) == 0) << b;
    }
    freelocale(c);
    freelocale(utf8);
}

// The screen decides without the locale whether a UTF-8 terminal shows a
// glyph in one column: its answers are the C library's in a UTF-8 locale for
// every byte of every code page the screen can take.
TEST(GlyphWidth, AgreesWithTheCLibraryOnEveryCodePageGlyph) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
    const locale_t before = uselocale(utf8);
    int pages = 0, wrong = 0, narrow = 0, not_narrow = 0;
    for (int cp = 1; cp <= 65535; ++cp) {
        // The pages the screen can take are those the C library converts.
        const iconv_t cd = iconv_open("UTF-32LE", ("CP" + std::to_string(cp)).c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        iconv_close(cd);
        ASSERT_TRUE(platform::set_screen_codepage(cp)) << cp;
        ++pages;
        for (int b = 0; b < 256; ++b) {
            const char32_t u = platform::screen_to_unicode(static_cast<std::uint8_t>(b));
            const bool want = wcwidth(static_cast<wchar_t>(u)) == 1;
            (want ? narrow : not_narrow)++;
            if (platform::glyph_is_narrow(u) != want && ++wrong <= 20)
                ADD_FAILURE() << "cp" << cp << " byte " << b << ": U+" << std::hex
                              << static_cast<unsigned>(u) << " narrow " << want;
        }
    }
    platform::set_screen_codepage(437);
    uselocale(before);
    freelocale(utf8);
    EXPECT_EQ(wrong, 0);
    // 437 and the DOS pages at least, and glyphs of both kinds among them.
    EXPECT_GE(pages, 10);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(not_narrow, 0);
}

TEST(GlyphWidth, ControlsMarksAndWideLettersAreNotNarrow) {
    const struct {
        char32_t ch;
        bool narrow;
    } cases[] = {
        {U'A', true},    {U'~', true},    {0x2554, true},   {0x263A, true},    {0x00E9, true},
        {0x0410, true},  {0x05D0, true},  {0x0E01, true},   {0xFF76, true},    {0x00, false},
        {0x1F, false},   {0x7F, false},   {0x85, false},    {0x0301, false},   {0x05B4, false},
        {0x0E31, false}, {0x200E, false}, {0x30A2, false},  {0x4E00, false},   {0xFF21, false},
        {0x2614, false}, {0x231A, false}, {0x1F600, false}, {0x110000, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(platform::glyph_is_narrow(k.ch), k.narrow)
            << std::hex << static_cast<unsigned>(k.ch);
}

}  // namespace
