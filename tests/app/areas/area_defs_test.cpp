/*
 * Runs area lines of the configuration and area files of other programs through the real parsers
 * and checks the entries that come out in the global list Areas. A test hands a line to a handler
 * such as CfgAreaDefLine, or a temporary file to ReadConfigText or ReadAreaFile, and then looks
 * the areas up by echo id or position. The parsers take their settings from the globals cfg and
 * importer, which the fixture points at its own objects, so a test prepares rec_ or imp_ before
 * the line that depends on them. The order of lines matters too: own addresses come before the
 * areas that inherit them, and later lines may replace areas defined by earlier ones.
 */
#include "app/areas/area_defs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "arealists/importer.h"
#include "tests/support/import_env.h"

namespace {

// The parsers work on globals, so the fixture swaps in a fresh configuration and importer for each
// test. Tests that count errors take CfgErrorCount beforehand and compare the difference, which
// keeps them independent of its starting value.
class AreaDefTest : public ::testing::Test {
  protected:
    // The globals are pointed at rec_ and imp_ before the reader and the area counters are reset,
    // so what the resets touch through them belongs to this test.
    void SetUp() override {
        saved_cfg_ = cfg;
        saved_importer_ = importer;
        cfg = &rec_;
        importer = &imp_;
        ResetCfgReader();
        Areas.Clear();
        // The format bits pile up as areas are added, and one test checks them, so they start from
        // nothing here.
        Areas.formats_in_use = 0;
        ResetAreaDefCounters();
    }
    // The old pointers have to come back here: rec_ and imp_ die with the fixture, and cfg and
    // importer would otherwise dangle.
    void TearDown() override {
        Areas.Clear();
        cfg = saved_cfg_;
        importer = saved_importer_;
    }
    // Adds an own address. The first one added is the main address, which areas naming none take
    // over.
    void own(const char* addr) { CfgAddress(addr); }
    // Compares the id with its case exactly as stored, although redefinition ignores case. With a
    // repeated id the entry nearest the front is returned; the pointer stays the property of
    // Areas, and a missing id gives null.
    Area* find(std::string_view echo) {
        for (std::size_t i = 0; i < Areas.count(); ++i)
            if (Areas.at(i)->echo_id() == echo) return Areas.at(i);
        return nullptr;
    }

    ConfigRecord rec_;
    area_importer imp_;
    ConfigRecord* saved_cfg_ = nullptr;
    area_importer* saved_importer_ = nullptr;
};

// One good line among four bad ones: a bad line costs its own area and one error, and reading goes
// on to the next.
TEST_F(AreaDefTest, MistypedWordsOfAreaLinesAreReportedWithFileAndLine) {
    // A mistyped type or format word (or a board past the base's range) drops
    // the area, and the user is told which word on which line.
    const auto dir = std::filesystem::temp_directory_path() / "vrn_areaword_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "vrn2.cfg";
    {
        // The inner block closes the stream, so the text is on disk before ReadConfigText opens
        // the file.
        std::ofstream out(file);
        out << "ADDRESS 2:5020/1\n"
            << "AREADEF GOOD Good 0 ECHO JAM /m/good\n"
            << "AREADEF TYPO1 Typo 0 ECH0 JAM /m/t1\n"
            << "AREADEF TYPO2 Typo 0 ECHO OPSU /m/t2\n"
            << "AREASEP SEP1 Sep 0 L0CAL\n"
            << "AREADEF H999 Hud 0 ECHO HUDSON 999\n";
    }
    const int errors = CfgErrorCount;
    CfgParse.mute = true;
    // The messages are checked as text on stdout, so the capture has to start before the file is
    // read.
    testing::internal::CaptureStdout();
    ReadConfigText(file.string());
    const std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(dir);

    EXPECT_EQ(CfgErrorCount - errors, 4) << out;
    EXPECT_NE(find("GOOD"), nullptr);
    for (const char* echo : {"TYPO1", "TYPO2", "SEP1", "H999"}) EXPECT_EQ(find(echo), nullptr);
    for (const char* msg :
         {"Unknown area type \"ECH0\" at line 3.",
          "Unknown message base format \"OPSU\" at line 4.",
          "Unknown area type \"L0CAL\" at line 5.", "Board number out of range \"999\" at line 6."})
        EXPECT_NE(out.find(std::string("vrn2.cfg: ") + msg), std::string::npos) << msg << "\n"
                                                                                << out;
}

// The rows fix the board limits (Hudson takes 200 but neither 0 nor 201, Virebase takes 500 but
// not 501) and the path forms: *.MSG directories end in a slash, while JAM and Squish base names
// lose or lack one. An empty path is refused for JAM but accepted for PCB.
TEST_F(AreaDefTest, AreaDefLinesAreCheckedAndNormalisedPerFormat) {
    // For a row with added set to false the loop stops after the lookup, so its format, path and
    // type are mere fillers.
    struct Case {
        const char* line;
        bool added;
        std::uint32_t format;
        const char* path;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"NETMAIL Netmail 0 NET OPUS C:\\MAIL\\NET", true, kFmtOpus, "C:/MAIL/NET/", kTypeNet},
        {"H200 Hud 0 ECHO HUDSON 200", true, kFmtHudson, "200", kTypeEcho},
        {"H201 Hud 0 ECHO HUDSON 201", false, 0, "", 0},
        {"H0 Hud 0 ECHO QBBS 0", false, 0, "", 0},
        {"V500 Vire 0 LOCAL VIRE 500", true, kFmtVire, "500", kTypeLocal},
        {"V501 Vire 0 LOCAL VIREBASE 501", false, 0, "", 0},
        {"EZ1537 Ezy 0 ECHO EZYCOM 1537", false, 0, "", 0},
        {"J1 Jam 0 ECHO JAM /var/fido/jam/j1/", true, kFmtJam, "/var/fido/jam/j1", kTypeEcho},
        {"J2 Jam 0 ECHO JAM \"\"", false, 0, "", 0},
        {"P1 Pcb 0 ECHO PCB \"\"", true, kFmtPcb, "", kTypeEcho},
        {"F1 Fts 0 EMAIL FTSC /m/f1", true, kFmtFts1, "/m/f1/", kTypeNet | kTypeEmail},
        {"N1 News 0 NEWS SQUISH /m/n1", true, kFmtSquish, "/m/n1", kTypeEcho | kTypeNews},
        {"X1 Bad 0 BOGUS JAM /m/x1", false, 0, "", 0},
        {"X2 Bad 0 ECHO BOGUS /m/x2", false, 0, "", 0},
    };
    // Comes before the lines because none of them names an address, and the loop expects 2:5020/1
    // in each accepted area.
    own("2:5020/1");
    for (const Case& c : cases) {
        // The echo id is the text before the first blank; the second argument is that length, so
        // "H200 Hud 0 ..." gives "H200".
        const std::string echo(c.line, std::string_view(c.line).find(' '));
        CfgAreaDefLine(c.line);
        Area* a = find(echo);
        ASSERT_EQ(a != nullptr, c.added) << c.line;
        if (!a) continue;
        EXPECT_EQ(a->format(), c.format) << c.line;
        EXPECT_EQ(a->path(), c.path) << c.line;
        EXPECT_EQ(a->cfg().type, c.type) << c.line;
        EXPECT_EQ(a->cfg().aka, ftn_addr(2, 5020, 1, 0)) << c.line;
        // No row gives attributes, so the local bit comes from the defaults.
        EXPECT_TRUE(a->cfg().attr.word[0] & ftn_attr::w0::LOC) << c.line;
    }
    // The first netmail area is the default reply and file-request area.
    EXPECT_EQ(rec_.areas.other_reply_target, "NETMAIL");
    EXPECT_EQ(rec_.areas.freq_target, "NETMAIL");
    // Other rows add bits of their own, such as Squish and PCB; the mask confines the check to
    // three formats.
    EXPECT_EQ(Areas.formats_in_use & (kFmtOpus | kFmtHudson | kFmtJam),
              kFmtOpus | kFmtHudson | kFmtJam);
}

// An area line replaces an existing entry when either the echo id or the base matches, and the
// entry keeps its position in the list.
TEST_F(AreaDefTest, RedefinitionsReplaceTheFirstMatchInPlace) {
    CfgAreaDefLine("FIDO.TEST First 0 ECHO JAM /m/one");
    CfgAreaDefLine("OTHER Other 0 ECHO JAM /m/other");
    CfgAreaDefLine("fido.test Second 0 ECHO JAM /m/two");
    ASSERT_EQ(Areas.count(), 2u);
    EXPECT_EQ(Areas.at(0)->echo_id(), "fido.test");
    EXPECT_EQ(Areas.at(0)->description(), "Second");
    EXPECT_EQ(Areas.at(0)->path(), "/m/two");
    // The replaced entry stands at index 0 but carries the number 2, so areano must not be used as
    // a position in the list.
    EXPECT_EQ(Areas.at(0)->cfg().areano, 2u);

    // The two *.MSG kinds with the same path are one area.
    CfgAreaDefLine("MSG.A A 0 ECHO OPUS /m/msg");
    // Matches the line before although the format word, the letter case and the closing slash
    // differ, so the count rises from 2 to 3 and not to 4.
    CfgAreaDefLine("MSG.B B 0 ECHO FTS1 /M/MSG/");
    ASSERT_EQ(Areas.count(), 3u);
    EXPECT_EQ(Areas.at(2)->echo_id(), "MSG.B");
    EXPECT_EQ(Areas.at(2)->format(), kFmtFts1);

    // The same path in another format, or another board, is another area.
    CfgAreaDefLine("MSG.C C 0 ECHO JAM /m/msg");
    CfgAreaDefLine("H1 H 0 ECHO HUDSON 1");
    // For board formats the path is the board number, so "1" and "2" are different bases.
    CfgAreaDefLine("H2 H 0 ECHO HUDSON 2");
    EXPECT_EQ(Areas.count(), 6u);

    // A path matching one area and an echo id matching an earlier one: the earlier wins.
    CfgAreaDefLine("OTHER Moved 0 ECHO JAM /m/two");
    // Entry 0 held /m/two and entry 1 the id OTHER, so the line matched both. Taking entry 0
    // leaves two entries with the same id, which means an echo id is not a unique key here.
    ASSERT_EQ(Areas.count(), 6u);
    EXPECT_EQ(Areas.at(0)->echo_id(), "OTHER");
    EXPECT_EQ(Areas.at(1)->echo_id(), "OTHER");  // untouched: only the first match is redefined

    // A heading never takes an area's place.
    CfgAreaSepLine("H1 \"--- Heading ---\" 0 LOCAL");
    // The heading reuses the id H1 of the area at index 4, yet it is appended at index 6 and the
    // entries before it do not move.
    EXPECT_EQ(Areas.count(), 7u);
    EXPECT_TRUE(Areas.at(6)->is_separator());
    EXPECT_EQ(Areas.at(3)->echo_id(), "MSG.C");
}

// The exclude mask "*" would drop everything, so an area survives here because an include mask
// brings it back. The type lists then override the type word of the line.
TEST_F(AreaDefTest, RenamesFiltersAndTypeLists) {
    rec_.areas.area_exclude = {"*"};
    rec_.areas.area_include = {"FIDO*", "NEW.ECHO"};
    rec_.areas.area_id_replace = {{"OLD.ECHO", "NEW.ECHO"}};
    rec_.areas.area_type_email = {"FIDO.MAIL*", "BOTH"};
    rec_.areas.area_type_news = {"FIDO.NEWS", "BOTH"};
    CfgAreaDefLine("FIDO.TEST t 0 ECHO JAM /m/a");
    CfgAreaDefLine("NET.TEST t 0 ECHO JAM /m/b");
    // The include list holds the new name but not the old one, so the area can pass only if it is
    // renamed before the filter runs. The rename ignores case.
    CfgAreaDefLine("old.echo t 0 ECHO JAM /m/c");
    CfgAreaDefLine("FIDO.MAILBOX t 0 ECHO JAM /m/d");
    CfgAreaDefLine("FIDO.NEWS t 0 LOCAL JAM /m/e");
    ASSERT_NE(find("FIDO.TEST"), nullptr);
    EXPECT_EQ(find("NET.TEST"), nullptr);
    EXPECT_NE(find("NEW.ECHO"), nullptr);
    // The line said ECHO, but FIDO.MAIL* matches FIDO.MAILBOX and turns it into netmail with the
    // e-mail bit.
    EXPECT_EQ(find("FIDO.MAILBOX")->cfg().type, kTypeNet | kTypeEmail);
    EXPECT_EQ(find("FIDO.NEWS")->cfg().type, kTypeEcho | kTypeNews);
    // Without this entry BOTH would fall to the "*" exclude, and find() would return null on the
    // line that reads the type.
    rec_.areas.area_include.push_back("BOTH");
    CfgAreaDefLine("BOTH t 0 ECHO JAM /m/f");
    EXPECT_EQ(find("BOTH")->cfg().type, kTypeEcho | kTypeNews);  // news is tested last
}

// An area without a usable id gets a base word chosen by scheme and type plus a three-digit
// number: scheme 2 with netmail gives NETMAIL001, scheme 1 gives NET001.
TEST_F(AreaDefTest, GeneratedEchoIdsFollowTheScheme) {
    struct Case {
        int scheme;
        std::uint32_t type;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {2, kTypeNet, "NETMAIL001", "NETMAIL002"},
        {2, kTypeEcho, "ECHOMAIL001", "ECHOMAIL002"},
        {1, kTypeNet, "NET001", "NET002"},
        {1, kTypeLocal, "LOCAL001", "LOCAL002"},
    };
    for (const Case& c : cases) {
        // Numbering has to begin again at 001 for each case, and the list is emptied so that paths
        // of an earlier case cannot match.
        ResetAreaDefCounters();
        Areas.Clear();
        rec_.areas.area_id_scheme = c.scheme;
        for (const char* want : {c.first, c.second}) {
            AreaDef def;
            def.SetFixedEchoId("NETMAIL");  // dropped: the scheme generates one
            def.format = kFmtJam;
            def.type = c.type;
            // The wanted id makes the path differ between the two areas; with one shared path the
            // second would replace the first.
            def.SetPath(std::string("/m/") + want);
            ASSERT_TRUE(AddAreaDef(def));
            EXPECT_EQ(Areas.at(Areas.count() - 1)->echo_id(), want);
            // No description was set, so the generated id stands in for it.
            EXPECT_EQ(Areas.at(Areas.count() - 1)->description(), want);
        }
    }
}

// An area that comes with a path but no id is looked up in the importer's echo list. The path
// "\m\LISTED\" finds "/m/listed", so slash direction, case and a closing slash do not count.
TEST_F(AreaDefTest, EchoListGivesIdAndDescriptionByPath) {
    imp_.echoes.add("FROM.LIST", "Listed area", "/m/listed");
    AreaDef def;
    def.format = kFmtSquish;
    def.type = kTypeEcho;
    def.SetPath("\\m\\LISTED\\");
    ASSERT_TRUE(AddAreaDef(def));
    EXPECT_EQ(Areas.at(0)->echo_id(), "FROM.LIST");
    EXPECT_EQ(Areas.at(0)->description(), "Listed area");
}

// An address named on an area line joins the own addresses unless it is there already.
TEST_F(AreaDefTest, AddressesOfAreasBecomeOwnAddresses) {
    CfgAreaDefLine("NOAKA t 0 ECHO JAM /m/a");  // no own address yet: stays empty
    EXPECT_EQ(find("NOAKA")->cfg().aka.net, 0);
    own("2:5020/1");
    CfgAreaDefLine("OTHERNET t 0 ECHO JAM /m/b 2:5/0");
    // A bare node number is completed from the main address: 99 with 2:5020/1 gives 2:5020/99.
    CfgAreaDefLine("PARTIAL t 0 ECHO JAM /m/c 99");
    CfgAreaDefLine("MAIN t 0 ECHO JAM /m/d .");
    // The three are 2:5020/1 from own(), 2:5/0 and 2:5020/99. The "." of the MAIN line means the
    // main address and adds nothing.
    ASSERT_EQ(rec_.ident.akas.size(), 3u);
    EXPECT_EQ(rec_.ident.akas[1].addr, ftn_addr(2, 5, 0, 0));
    EXPECT_EQ(find("PARTIAL")->cfg().aka, ftn_addr(2, 5020, 99, 0));
    EXPECT_EQ(find("MAIN")->cfg().aka, ftn_addr(2, 5020, 1, 0));
    CfgAreaDefLine("AGAIN t 0 ECHO JAM /m/e 2:5/0");
    EXPECT_EQ(rec_.ident.akas.size(), 3u);
}

// After the path come address, attributes in parentheses and origin, in that order. The "." and
// the "()" hold the places of the first two, so that an origin can be given without them.
TEST_F(AreaDefTest, AttributesAndOriginsOfAreaDefLines) {
    rec_.ident.origins = {"First origin"};
    CfgAreaDefLine("A t 0 NET JAM /m/a . (Pvt Cra) \"Second origin\"");
    CfgAreaDefLine("B t 0 NET JAM /m/b . () First origin");
    Area* a = find("A");
    EXPECT_TRUE(a->cfg().attr.word[0] & ftn_attr::w0::PVT);
    EXPECT_TRUE(a->cfg().attr.word[0] & ftn_attr::w0::CRA);
    // The line names Pvt and Cra but not Loc: attributes written on an area line are added to the
    // defaults and do not replace them.
    EXPECT_TRUE(a->cfg().attr.word[0] & ftn_attr::w0::LOC);
    ASSERT_EQ(rec_.ident.origins.size(), 2u);
    EXPECT_EQ(rec_.ident.origins[1], "Second origin");
    // originno is an index into the list of origins. An unknown text is appended and gets the next
    // index, here 1; a known one, quoted or not, gets the index it has.
    EXPECT_EQ(a->cfg().originno, 1u);
    EXPECT_EQ(find("B")->cfg().originno, 0u);
}

TEST_F(AreaDefTest, AreasOfOneOriginShareItsEntry) {
    // An AREAS.BBS system line leaves a blank before its "!"; an AREADEF
    // line may quote the text. Each is kept once, however many areas name it.
    for (int i = 0; i < 3; ++i) {
        AreaDef def;
        // The call itself registers the origin, even though def is never added as an area. The
        // trailing blank is dropped, so the second and third pass find the entry of the first and
        // get 0 again.
        EXPECT_EQ(def.SetOriginIndex("Bench Origin "), 0u) << i;
        CfgAreaDefLine("Q" + std::to_string(i) + " t 0 ECHO JAM /m/q" + std::to_string(i) +
                       " . () \"Quoted origin\"");
        EXPECT_EQ(find("Q" + std::to_string(i))->cfg().originno, 1u) << i;
    }
    EXPECT_EQ(rec_.ident.origins, (std::vector<std::string>{"Bench Origin", "Quoted origin"}));
}

// The attribute defaults of the configuration (netmail, echomail and local;
// news and e-mail for the importers) are what each kind of area starts from,
// whichever line defines it; -W writes them back.
TEST_F(AreaDefTest, ConfiguredAttributeDefaultsReachEveryKindOfArea) {
    // The areas come from three kinds of line, AREADEF, the short AREA and an AREAFILE that reads
    // the Squish file written here, because all three must start from the same defaults.
    const auto dir = std::filesystem::temp_directory_path() / "vrn_attr_defaults_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "SQUISH.CFG") << "NetArea SQ.NET /m/sqnet\r\n"
                                         "EchoArea SQ.ECHO /m/sqecho -$\r\n"
                                         "LocalArea SQ.LOCAL /m/sqlocal -$\r\n";
    const auto file = dir / "vrn2.cfg";
    std::ofstream(file) << "ADDRESS 2:5020/1\n"
                           "ATTRNETMAIL PVT LOC K/S\n"
                           "ATTRECHO HLD\n"
                           "ATTRLOCAL LOC CRA\n"
                           "ATTRNEWS DIR\n"
                           "ATTREMAIL IMM\n"
                           "AREADEF NET.A n 0 NET JAM /m/net\n"
                           "AREADEF MAIL.A m 0 EMAIL JAM /m/mail\n"
                           "AREADEF ECHO.A e 0 ECHO JAM /m/echo . (Rrq)\n"
                           "AREADEF NEWS.A n 0 NEWS JAM /m/news\n"
                           "AREADEF LOCAL.A l 0 LOCAL JAM /m/local\n"
                           "AREA OLD.NET 'Old net' JN /m/oldnet\n"
                           "AREA OLD.ECHO 'Old echo' J /m/oldecho\n"
                        << "AREAFILE Squish " << dir.string() << "/ -NOCHK\n";
    CfgParse.mute = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ReadConfigText(file.string()));
    testing::internal::GetCapturedStdout();

    using A = ftn_attr::w0;
    // MAIL.A is expected with the netmail set and NEWS.A with the echomail set, not with ATTREMAIL
    // and ATTRNEWS. ECHO.A gets HLD from the default plus RRQ from its own line.
    const std::uint32_t net = A::PVT | A::LOC | A::KS, echo = A::HLD, local = A::LOC | A::CRA;
    const struct {
        const char* echo_id;
        std::uint32_t attr;
    } cases[] = {
        {"NET.A", net},     {"MAIL.A", net},     {"ECHO.A", echo | A::RRQ}, {"NEWS.A", echo},
        {"LOCAL.A", local}, {"OLD.NET", net},    {"OLD.ECHO", echo},        {"SQ.NET", net},
        {"SQ.ECHO", echo},  {"SQ.LOCAL", local},
    };
    for (const auto& c : cases) {
        const Area* a = find(c.echo_id);
        ASSERT_NE(a, nullptr) << c.echo_id;
        EXPECT_EQ(a->cfg().attr.word[0], c.attr) << c.echo_id;
    }
    // News and e-mail areas of the other programs' lists take their own.
    EXPECT_EQ(imp_.attr_news.word[0], A::DIR);
    EXPECT_EQ(imp_.attr_email.word[0], A::IMM);

    const std::string text = AreaDefListText(Areas);
    // The blank after the id keeps the search from stopping at a longer id that begins the same
    // way.
    const auto line = text.find("AREADEF NET.A ");
    ASSERT_NE(line, std::string::npos) << text;
    // The search is cut at the end of that line, so attributes written for another area cannot
    // satisfy it.
    EXPECT_NE(text.substr(line, text.find('\n', line) - line).find("(Pvt Loc K/s)"),
              std::string::npos)
        << text;
    std::filesystem::remove_all(dir);
}

// The short form packs base and type into one word: J is JAM, H is Hudson, and an added N makes
// the area netmail. The refused lines leave nothing behind, so two areas remain.
TEST_F(AreaDefTest, ShortAreaLines) {
    own("2:5020/1");
    own("2:5020/2");
    CfgAreaLine("EZY 'Ezy area' EN /m/ezy");  // Ezycom reads a board: 0, refused
    CfgAreaLine("JAMNET 'Jam net' JN /m/jn");
    // For Hudson the path place holds the board, 12. The final 1 picks an own address counted from
    // 0, which gives 2:5020/2.
    CfgAreaLine("HUD Hudson H 12 Pvt 1");
    CfgAreaLine("SEPX Heading -");  // too few words
    CfgAreaLine("BAD 'unclosed -  /m/x");
    EXPECT_EQ(find("EZY"), nullptr);
    Area* j = find("JAMNET");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->format(), kFmtJam);
    EXPECT_EQ(j->cfg().type, kTypeNet);
    EXPECT_EQ(j->description(), "Jam net");
    Area* h = find("HUD");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->cfg().board, 12u);
    EXPECT_EQ(h->cfg().aka, ftn_addr(2, 5020, 2, 0));
    EXPECT_TRUE(h->cfg().attr.word[0] & ftn_attr::w0::PVT);
    EXPECT_EQ(Areas.count(), 2u);
}

// Fields absent from the line, or given as "-", keep their old value.
TEST_F(AreaDefTest, AreaDescChangesOnlyWhatItGives) {
    own("2:5020/1");
    CfgAreaDefLine("A.ECHO old 0 ECHO JAM /m/a . (Pvt)");
    CfgAreaDescLine("a.echo \"New description\"");
    Area* a = find("A.ECHO");
    EXPECT_EQ(a->description(), "New description");
    EXPECT_TRUE(a->cfg().attr.word[0] & ftn_attr::w0::PVT);
    CfgAreaDescLine("A.ECHO Desc2 #7 - (Cra)");
    // A group given by number is stored with the bit 0x8000 set, so #7 becomes 0x8007.
    EXPECT_EQ(a->cfg().groupid, 0x8007u);
    EXPECT_EQ(a->cfg().aka, ftn_addr(2, 5020, 1, 0));
    // Here the attributes replace the old set completely: Pvt is gone, unlike on an area line,
    // where they add to the defaults.
    EXPECT_EQ(a->cfg().attr.word[0], ftn_attr::w0::CRA);
    CfgAreaDescLine("NO.SUCH whatever");  // ignored
    EXPECT_EQ(Areas.count(), 1u);
}

// Direction 0 turns the first path of a pair into the second, and 1 goes back. The match ignores
// case and slash direction, and the rest of the path takes the slashes of the target side. Without
// a match the path stays as it was, backslashes included. "/var/fidonet/x" is no match because the
// prefix "/var/fido/" ends in a slash.
TEST_F(AreaDefTest, RewritePathPrefixBothWays) {
    rec_.paths.path_prefixes = {{"D:\\FIDO\\", "/var/fido/"}, {"E:\\", "/srv/e/"}};
    struct Case {
        const char* in;
        int direction;
        const char* out;
    };
    const Case cases[] = {
        {"d:\\fido\\jam\\area1", 0, "/var/fido/jam/area1"},
        {"D:/FIDO/jam/area1", 0, "/var/fido/jam/area1"},
        {"/var/fido/jam/area1", 1, "D:\\FIDO\\jam\\area1"},
        {"e:\\x\\y", 0, "/srv/e/x/y"},
        {"C:\\OTHER\\x", 0, "C:\\OTHER\\x"},
        {"/var/fidonet/x", 1, "/var/fidonet/x"},
    };
    for (const Case& c : cases) {
        std::string p = c.in;
        RewritePathPrefix(p, c.direction);
        EXPECT_EQ(p, c.out) << c.in << " dir " << c.direction;
    }
    // An area from another program's DOS configuration lands in the Linux directory.
    CfgAreaDefLine("DOS.AREA t 0 ECHO SQUISH D:\\FIDO\\SQ\\DOSAREA");
    EXPECT_EQ(find("DOS.AREA")->path(), "/var/fido/SQ/DOSAREA");
}

// The "-S" inside "/srv/x-S/areas.bbs" belongs to a path and must not switch sorting on. An option
// may stand before or after the file name.
TEST_F(AreaDefTest, AreaFileOptionsAreWholeWordsStartingWithDash) {
    struct Case {
        const char* rest;
        bool sorted;
        const char* spec;
    };
    const Case cases[] = {
        {"/home/fido/s/areas.bbs", false, ""},
        {"/srv/x-S/areas.bbs", false, ""},
        {"/srv/areas.bbs -S", true, ""},
        {"/srv/areas.bbs -s=fytue -NOCHK", true, "fytue"},
        {"-SFYTUE /srv/areas.bbs", true, "FYTUE"},
    };
    for (const Case& c : cases) {
        auto got = AreaFileSortOption(c.rest);
        // An empty result means no sorting, while an empty text means sorting without an order of
        // its own, so the two have to be told apart.
        EXPECT_EQ(got.has_value(), c.sorted) << c.rest;
        if (got) {
            EXPECT_EQ(*got, c.spec) << c.rest;
        }
    }
}

TEST_F(AreaDefTest, UnknownAreaFileProgramIsSaidButNotCounted) {
    const int before = CfgErrorCount;
    // No configuration file is being read here, so the position that the message quotes is set by
    // hand.
    CfgParse.file = "main.cfg";
    CfgParse.line = 7;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadAreaFile(Areas, "NOSUCHPROGRAM /m/x.cfg"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(CfgErrorCount, before);
    EXPECT_NE(out.find("\n* main.cfg: line 7: Unknown AREAFILE program \"NOSUCHPROGRAM\""),
              std::string::npos)
        << out;
}

// The sort option of an AREAFILE line is confined to the areas that line brings in, and paths
// found by a reader fill gaps in the configuration without overriding it.
TEST_F(AreaDefTest, AreaFileSortsOnlyItsOwnAreasAndHandsBackBasePaths) {
    const auto dir = std::filesystem::temp_directory_path() / "vrn_areafile_sort_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "DUTCHIE.ARE") << "/m/c C C.AREA\r\n/m/a A A.AREA\r\n/m/b B B.AREA\r\n";
    // The values carry no keywords, so the blank lines are part of the test data: they hold the
    // path and the address in their places.
    std::ofstream(dir / "DBRIDGE.PRM") << "\r\nX\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                          "D:\\DB\\HUDSON\r\n\r\n\r\n\r\n2:280/7\r\n";
    rec_.paths.path_prefixes = {{"D:\\DB\\", "/var/db/"}};
    const std::string d = dir.string() + "/";
    auto order = [&] {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < Areas.count(); ++i) ids.emplace_back(Areas.at(i)->echo_id());
        return ids;
    };

    // By echo id this area would sort last, so finding it still in front shows that the sort left
    // earlier areas alone.
    CfgAreaDefLine("ZZZ.FIRST z 0 ECHO JAM /m/z");
    Areas.sort_spec = "FYTUE";
    ASSERT_TRUE(ReadAreaFile(Areas, "Dutchie " + d + " -S=E"));
    EXPECT_EQ(order(), (std::vector<std::string>{"ZZZ.FIRST", "A.AREA", "B.AREA", "C.AREA"}));
    // The "E" order applied to that one line; the general sort order must survive it.
    EXPECT_EQ(Areas.sort_spec, "FYTUE");
    Areas.Clear();
    ASSERT_TRUE(ReadAreaFile(Areas, "Dutchie " + d));
    // Without the option the areas keep the order of the file: C, A, B.
    EXPECT_EQ(order(), (std::vector<std::string>{"C.AREA", "A.AREA", "B.AREA"}));

    ASSERT_TRUE(ReadAreaFile(Areas, "D'Bridge " + d));
    // The path in the file, D:\DB\HUDSON, has gone through path_prefixes and gained a closing
    // slash.
    EXPECT_EQ(rec_.paths.hudson_path, "/var/db/HUDSON/");
    ASSERT_EQ(rec_.ident.akas.size(), 1u);
    EXPECT_EQ(rec_.ident.akas[0].addr, ftn_addr(2, 280, 7, 0));
    // A path already set must win over the one in the file, so a second read leaves it alone.
    rec_.paths.hudson_path = "/mine/";
    ASSERT_TRUE(ReadAreaFile(Areas, "D'Bridge " + d));
    EXPECT_EQ(rec_.paths.hudson_path, "/mine/");
    std::filesystem::remove_all(dir);
}

// The folder file has no echo tags, so they come from the area list named after the directory: by
// board number for the Hudson folder, by path for the other.
TEST_F(AreaDefTest, FrontDoorFoldersTakeTheirTagsFromTheAreaListsOnTheLine) {
    using namespace testsupport;
    const auto dir = std::filesystem::temp_directory_path() / "vrn_areafile_fd_test";
    std::filesystem::create_directories(dir);
    const std::string d = dir.string() + "/";
    write_file(dir / "areas.bbs", "Sys ! Op\r\n17 HUDSON.SEVENTEEN\r\n" + d +
                                      "msg/chat FD.CHAT 2:280/2 ; Chat echo\r\n");
    // Builds one folder record of 122 bytes. Numbers are little-endian, the board fills the last
    // two bytes, and bytes not written stay zero.
    auto folder = [](const std::string& path, const char* title, std::uint32_t flags,
                     unsigned board) {
        std::string r(122, '\0');
        put(r, 0, zstr(path, 65));
        put(r, 65, zstr(title, 41));
        put(r, 107, le32(flags));
        put(r, 120, le16(board));
        return r;
    };
    // Two records share the path msg/chat, the first without a title. Together they must yield one
    // area, described by the record that has a title.
    write_file(dir / "FOLDER.FD", folder("", "Local board", 1u << 28, 17) +
                                      folder(d + "msg/chat", "", 1u << 31, 0) +
                                      folder(d + "msg/chat", "Chat folder", 1u << 31, 0));
    ::unsetenv("FD");
    // The list was written as areas.bbs but is named AREAS.BBS here, so the file has to be found
    // regardless of case.
    ASSERT_TRUE(ReadAreaFile(Areas, "FrontDoor " + d + " " + d + "AREAS.BBS -NOCHK"));
    ASSERT_EQ(Areas.count(), 2u);
    ASSERT_NE(find("HUDSON.SEVENTEEN"), nullptr);
    EXPECT_EQ(find("HUDSON.SEVENTEEN")->cfg().board, 17u);
    EXPECT_EQ(find("HUDSON.SEVENTEEN")->cfg().type, kTypeLocal);
    ASSERT_NE(find("FD.CHAT"), nullptr);
    EXPECT_EQ(find("FD.CHAT")->description(), "Chat folder");
    std::filesystem::remove_all(dir);
}

// Trailing blanks of a description are cut, a line starting with ";" is skipped and "fido.b"
// reaches FIDO.B. An id that no area has does not make the read fail.
TEST_F(AreaDefTest, EchoListFileSetsDescriptionsAndRegistersTheFile) {
    const auto dir = std::filesystem::temp_directory_path() / "vrn_echolist_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "echo.lst";
    std::ofstream(file) << "FIDO.A   Area A description   \r\n; comment\r\n"
                           "fido.b Area B\r\nNOT.THERE nothing\r\n";
    CfgAreaDefLine("FIDO.A a 0 ECHO JAM /m/a");
    CfgAreaDefLine("FIDO.B b 0 ECHO JAM /m/b");
    // CfgSources is emptied so that the size checked below counts this read alone.
    CfgSources.clear();
    ASSERT_TRUE(ReadAreaFile(Areas, "ECHOLIST " + file.string()));
    EXPECT_EQ(find("FIDO.A")->description(), "Area A description");
    EXPECT_EQ(find("FIDO.B")->description(), "Area B");
    ASSERT_EQ(CfgSources.size(), 1u);
    EXPECT_EQ(CfgSources[0].path, file.string());
    CfgSources.clear();
    // With -NOCHK the file is read but not entered in CfgSources.
    ReadAreaFile(Areas, "ECHOLIST -NOCHK " + file.string());
    EXPECT_TRUE(CfgSources.empty());
    ReadAreaFile(Areas, "ECHOLIST " + (dir / "missing.lst").string());  // skipped silently
    std::filesystem::remove_all(dir);
}

// "*" stands for any run of characters, even an empty one, and "?" for exactly one. The mask must
// cover the whole text: "*A*B" fails on "xxAyyBzz" because "zz" is left over.
TEST(AreaMask, WildcardsIgnoreCase) {
    struct Case {
        const char* mask;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*", "ANY", true},           {"NET*", "netmail", true},   {"NET*", "FIDONET", false},
        {"*.TEST", "a.b.test", true}, {"F?DO", "FIDO", true},      {"F?DO", "FDO", false},
        {"*A*B*", "xxAyyBzz", true},  {"*A*B", "xxAyyBzz", false}, {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchAreaMask(c.mask, c.text), c.match) << c.mask << " " << c.text;
}

}  // namespace

TEST_F(AreaDefTest, TwoAreasOverOneBaseAreReportedAndTheLaterStands) {
    // A redefinition by echo id is the usual way to change an area; a second
    // echo id over the same base is a slip the user is told about.
    const auto dir = std::filesystem::temp_directory_path() / "vrn_samebase_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "vrn2.cfg";
    {
        std::ofstream out(file);
        out << "ADDRESS 2:5020/1\n"
            << "AREADEF FIRST First 0 ECHO JAM /m/same\n"
            << "AREADEF OTHER Other 0 ECHO JAM /m/other\n"
            << "AREADEF SECOND Second 0 ECHO JAM /m/same\n"
            << "AREADEF OTHER Again 0 ECHO JAM /m/other\n";
    }
    const int errors = CfgErrorCount;
    CfgParse.mute = true;
    testing::internal::CaptureStdout();
    ReadConfigText(file.string());
    const std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(dir);

    // Only the shared base counts as an error, although two of the lines replace an earlier area.
    EXPECT_EQ(CfgErrorCount - errors, 1) << out;
    // SECOND took over the entry of FIRST, so the old id can no longer be found.
    EXPECT_EQ(find("FIRST"), nullptr);
    EXPECT_NE(find("SECOND"), nullptr);
    EXPECT_NE(find("OTHER"), nullptr);
    EXPECT_NE(out.find("vrn2.cfg: The area SECOND names the msgbase of FIRST again (/m/same) at "
                       "line 4; the later definition is used."),
              std::string::npos)
        << out;
}
