// Internet headers: encoded words and addresses checked against Python's email
// package on real header texts; dates; the stored header values.
#include "app/text/internet_headers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "ftn/control_words.h"
#include "lib/date.h"
#include "msgbase/header_lines.h"
#include "tests/support/program_wiring.h"

namespace {

// Works byte by byte on unsigned char: 0xF6 is passed as 246 and prints "f6". As a signed char it
// would be passed as a negative number, print as "fffffff6" and be cut to "ff" by the three-byte
// buffer, so different high bytes would look alike.
std::string Hex(std::string_view s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) std::snprintf(b, sizeof b, "%02x", c), out += b;
    return out;
}

// Runs a Python script over the texts (one hex line each); its output lines.
std::vector<std::string> Python(const std::string& script, const std::vector<std::string>& texts) {
    // The process id in both names keeps test programs that run at the same time from overwriting
    // each other's files.
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string in = dir + "/veinet_in_" + std::to_string(::getpid());
    const std::string py = dir + "/veinet_py_" + std::to_string(::getpid());
    {
        // The inner block ends the life of this stream, which flushes and closes the file before
        // the shell opens it as input. The script's stream is a temporary and closes at the end of
        // its own statement.
        std::ofstream f(in);
        for (const auto& t : texts) f << Hex(t) << "\n";
        std::ofstream(py) << script;
    }
    std::vector<std::string> lines;
    // Neither a failed popen nor the script's exit status is reported. A script that stops early
    // just yields fewer lines, so callers must compare the number of lines with the number of
    // texts before they index the result.
    if (FILE* p = ::popen(("python3 " + py + " < " + in).c_str(), "r")) {
        // A line of output must fit in 4095 characters with its line feed. A longer one would come
        // back in pieces, be stored as several entries and shift the results after it.
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string l = buf;
            if (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
        }
        ::pclose(p);
    }
    std::remove(in.c_str());
    std::remove(py.c_str());
    return lines;
}

TEST(InternetHeaders, EncodedWordsDecodeAsPythonDoes) {
    const std::vector<std::string> headers = {
        "=?iso-8859-1?q?J=F6rg?= =?iso-8859-1?q?_M=FCller?=",
        "Re: =?utf-8?b?SsO2cmcgTcO8bGxlcg==?= and more",
        "=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=",
        "=?windows-1252?Q?Caf=E9?=\t =?windows-1252?Q?_au_lait?=",
        "a =?iso-8859-1?q?b?=  c",
        "=?utf-8?B?0J/RgNC40LLQtdGC?=",
        "plain subject line",
        "=?x?X?abc?= stays",
        "=?utf-8?b?####?=",
        "=?iso-8859-1?q?broken",
        "=?utf-8?q?=E2=82=AC_100?=",
        "Subject with = sign and ?= marks",
    };
    // Joins the decoded parts as raw bytes and ignores the charset Python reports, so the decoder
    // is expected to undo the encoding but leave the bytes in their own set. The first header
    // gives "J\xF6rg M\xFCller": the blank between two encoded words goes, and the "_" becomes
    // one. A part that comes back as str is turned into bytes first.
    const std::vector<std::string> want = Python(
        "import sys, binascii\n"
        "from email.header import decode_header\n"
        "for l in sys.stdin:\n"
        "    h = binascii.unhexlify(l.strip()).decode('latin-1')\n"
        "    parts = decode_header(h)\n"
        "    b = b''.join(p if isinstance(p, bytes) else p.encode('latin-1') for p, c in parts)\n"
        "    print(b.hex())\n",
        headers);
    ASSERT_EQ(want.size(), headers.size()) << "python3 with the email package is needed";
    for (std::size_t i = 0; i < headers.size(); ++i)
        EXPECT_EQ(Hex(DecodeEncodedWords(headers[i])), want[i]) << headers[i];
}

TEST(InternetHeaders, AddressesSplitAsPythonDoes) {
    const std::vector<std::string> texts = {
        "Joe Sysop <joe@example.org>",
        "joe@example.org (Joe Sysop)",
        "\"Smith, Joe\" <joe@example.org>",
        "a@b.example, c@d.example",
        "Joe Smith <joe@x.org>, Ann <ann@y.org>",
        "joe@example.org",
        "<@relay.example:joe@example.org>",
        "\"Joe\" <joe@example.org>",
        "Joe (the sysop) <joe@example.org>",
        "noatsign",
    };
    const std::vector<std::string> want = Python(
        "import sys, binascii\n"
        "from email.utils import getaddresses\n"
        "for l in sys.stdin:\n"
        "    n, a = getaddresses([binascii.unhexlify(l.strip()).decode('latin-1')])[0]\n"
        "    print(n + '|' + a)\n",
        texts);
    ASSERT_EQ(want.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string name, addr;
        ParseInternetAddr(texts[i], name, addr);
        // Python reads a comment in front of "<...>" as part of the name.
        if (texts[i].find("(the sysop)") != std::string::npos) {
            EXPECT_EQ(addr, "joe@example.org");
            continue;
        }
        EXPECT_EQ(name + "|" + addr, want[i]) << texts[i];
    }
    // Addresses in parentheses and the swapped form.
    std::string name, addr;
    // The expected values are written out here because the script is not asked about this form:
    // the part with the "@" is the address, although the other part stands in the angle brackets.
    ParseInternetAddr("joe@example.org <Joe Sysop>", name, addr);
    EXPECT_EQ(name, "Joe Sysop");
    EXPECT_EQ(addr, "joe@example.org");
    // Both strings still hold the result of the call before, so this also shows that an empty text
    // clears them.
    ParseInternetAddr("", name, addr);
    EXPECT_EQ(name + addr, "");
    // Unbalanced brackets have no agreed result; these four calls just have to return.
    ParseInternetAddr("((((x", name, addr);
    ParseInternetAddr("x))))", name, addr);
    ParseInternetAddr("<", name, addr);
    ParseInternetAddr(">", name, addr);
}

// Two-digit years turn at 80: "80" is 1980 and "79" is 2079. The fields are those written in the
// text, so "+0100" leaves the hour at 10, and missing seconds count as 0.
TEST(InternetHeaders, Dates) {
    struct Case {
        const char* text;
        bool ok;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"Mon, 5 Jan 2026 10:20:30 +0100", true, 2026, 1, 5, 10, 20, 30},
        {"5 Jan 99 10:20", true, 1999, 1, 5, 10, 20, 0},
        {"Tue, 05 Feb 05 23:59:59 GMT", true, 2005, 2, 5, 23, 59, 59},
        {"1 Mar 79 00:00", true, 2079, 3, 1, 0, 0, 0},
        {"1 Mar 80 00:00", true, 1980, 3, 1, 0, 0, 0},
        {"1 Mar 2026", false, 0, 0, 0, 0, 0, 0},        // no minutes
        {"1 Foo 2026 10:20", false, 0, 0, 0, 0, 0, 0},  // unknown month
        {"", false, 0, 0, 0, 0, 0, 0},
        {"Mon,", false, 0, 0, 0, 0, 0, 0},
        {"99999999999 Jan 2026 10:20", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Left without initial values, so the fields may be read only after the call has returned
        // true; the rejected cases are skipped below.
        std::tm t;
        ASSERT_EQ(RfcDateFields(c.text, t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(t.tm_year + 1900, c.year) << c.text;
        EXPECT_EQ(t.tm_mon + 1, c.month) << c.text;
        EXPECT_EQ(t.tm_mday, c.day) << c.text;
        // Compares the time of day as one number of seconds: 10:20:30 is 36000 + 1200 + 30 =
        // 37230.
        EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec,
                  c.hour * 3600 + c.minute * 60 + c.second)
            << c.text;
    }
    MessageRecord msg;
    // The 7 is a marker: a date that is refused must leave the earlier value as it was.
    msg.written = 7;
    ParseRfcDate(msg, "1 Mar 79 00:00");  // beyond what a record's time holds
    EXPECT_EQ(msg.written, 7u);
    ParseRfcDate(msg, "Mon, 5 Jan 2026 10:20:30 +0100");
    // 1767571200 is midnight UTC of 5 January 2026, and 37230 seconds more give this value. The
    // written hour is taken as it stands, without subtracting the zone's hour.
    EXPECT_EQ(msg.written, 1767608430u);
}

TEST(InternetHeaders, HeaderValuesAreStored) {
    const ProgramWiring wired;
    MessageRecord msg;
    const char* lines[] = {
        "From: =?iso-8859-1?q?J=F6rg_M=FCller?= <joerg@example.org>",
        "To: Ann <ann@example.org>, Bob <bob@example.org>",
        "Cc: one@example.org",
        "Cc: two@example.org",
        "Subject: =?utf-8?q?caf=C3=A9?=",
        "Message-ID: <abc>",
        "In-Reply-To: <parent@x>",
        "References: <a@x> <parent@x>",
        "Organization: Example Org",
        "X-FTN-To: Ann Other",
        "X-Newsreader: Vireon/2 3.0",
        "Date: 5 Jan 2026 10:20:30",
    };
    // The lines go into one record in this order, so later ones meet earlier values: the second Cc
    // is appended after a comma, and X-FTN-To decides the displayed name although To came first.
    for (const char* l : lines) KludgeLookup(msg, nullptr, l, 1, kludge_mask::rfc);
    EXPECT_STREQ(msg.rfc_from, "J\xF6rg M\xFCller <joerg@example.org>");
    EXPECT_STREQ(msg.from_display, "J\xF6rg M\xFCller");
    EXPECT_STREQ(msg.inet_from, "joerg@example.org");
    // Of several recipients the first supplies the address, while rfc_to keeps the whole list.
    EXPECT_STREQ(msg.inet_to, "ann@example.org");
    EXPECT_STREQ(msg.rfc_to, "Ann <ann@example.org>, Bob <bob@example.org>");
    EXPECT_STREQ(msg.to_display, "Ann Other");
    EXPECT_STREQ(msg.cc, "one@example.org, two@example.org");
    EXPECT_STREQ(msg.subject, "=?utf-8?q?caf=C3=A9?=");  // decoded when the header is shown
    EXPECT_STREQ(msg.message_id, "<abc>");
    EXPECT_STREQ(msg.msgid, "<abc> e58b087d");  // no area: the CRC-32 of the id alone
    EXPECT_STREQ(msg.in_reply_to, "<parent@x>");
    EXPECT_STREQ(msg.references, "<a@x> <parent@x>");
    EXPECT_STREQ(msg.organization, "Example Org");
    EXPECT_STREQ(msg.pid, "Vireon/2 3.0");
    EXPECT_EQ(msg.written, 1767608430u);

    // Reply-To is kept even while nothing else is stored.
    MessageRecord quiet;
    // The fourth argument is 0 here and 1 in the loop above; with 0 the Subject line that follows
    // leaves its field empty.
    KludgeLookup(quiet, nullptr, "Reply-To: Joe <joe@example.org>", 0, kludge_mask::rfc);
    KludgeLookup(quiet, nullptr, "Subject: not stored", 0, kludge_mask::rfc);
    EXPECT_STREQ(quiet.inet_replyto, "joe@example.org");
    EXPECT_STREQ(quiet.subject, "");

    // Long and broken values stay inside their fields.
    MessageRecord bad;
    // 3000 characters exceed every length expected below. The second Cc is the sharper case, since
    // it is appended to a field the first has already filled; the total must still stop at 511.
    const std::string longv(3000, 'x');
    for (const std::string& l :
         std::vector<std::string>{"From: " + longv, "To: " + longv + "@" + longv, "Cc: " + longv,
                                  "Cc: " + longv, "Subject: " + longv, "Organization: " + longv,
                                  "Date: 40 Jan 2026 99:99", "To: <<<>>>", "Message-ID: " + longv})
        KludgeLookup(bad, nullptr, l.c_str(), 1, kludge_mask::rfc);
    EXPECT_EQ(std::strlen(bad.rfc_from), 127u);
    EXPECT_EQ(std::strlen(bad.cc), 511u);
    EXPECT_EQ(std::strlen(bad.subject), 1300u);
    EXPECT_EQ(std::strlen(bad.msgid), 200u);
    // Both pointers are program-wide and outlive the test, so they are cleared by hand to keep
    // them from acting on tests that run later in the same process.
    kludge_hooks.rfc_header = nullptr;
    decode_header_text = nullptr;
}

}  // namespace
