// Writes the seed corpora of the message-base targets: small bases made by our
// own drivers, packed the way each target cuts its input.
//   vrn_fuzz_seeds CORPUS-DIRECTORY [CONFIG-SAMPLE]
// With a sample configuration text the seeds of the configuration readers and
// the compilers are written too.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/config/compiled_fields.h"
#include "app/config/help_compiler.h"
#include "app/config/language.h"
#include "ftn/user_files.h"
#include "fuzz_app.h"
#include "fuzz_files.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "msgbase/fido/fido.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/hudson/virebase.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"

namespace fs = std::filesystem;

namespace {

// One message as plain data. build() picks entries by index and post() turns each into a
// MessageRecord, so the same messages reach each of the message-base formats written here. The
// text separates its lines with \r, and attr0 is the whole first attribute word, not a flag to be
// merged.
struct sample {
    const char* from;
    const char* to;
    const char* subject;
    const char* text;
    std::uint32_t attr0;
};

// build() takes entry i % 3, so the literal 3 there has to follow the number of entries here. The
// texts mix control lines, a quoted line, a tearline and an origin line with ordinary body lines.
const sample kSamples[] = {
    {"Ann Sender", "All", "Hello", "\x01MSGID: 2:280/1 12345678\rFirst line\rSecond line\r", 0},
    {"Bob", "Joe Sysop", "Re: Hello", " AS> quoted\rA reply.\r--- \r * Origin: here (2:280/1)\r",
     ftn_attr::w0::PVT},
    {"Joe Sysop", "Ann Sender", "Third", "Short.\r\x01PATH: 280/1\r", ftn_attr::w0::LOC},
};

// Saves one sample in an area that is already open; build() does the opening and closing.
// new_msgno() runs on the record before save_msg() writes it as a new message.
void post(vmo_area& a, const sample& s) {
    MessageRecord m;
    CopyField(m.from, s.from);
    CopyField(m.to, s.to);
    CopyField(m.subject, s.subject);
    // A fixed time rather than the clock, so this field does not change from run to run.
    m.written = 1700000000;
    m.attr.word[0] = s.attr0;
    // strlen leaves out the terminator: room for n + 1 bytes is requested, but only the n text
    // bytes are copied.
    const std::size_t n = std::strlen(s.text);
    std::memcpy(SetMsgText(m, n + 1), s.text, n);
    a.new_msgno(m);
    a.save_msg(SAVE_NEW, m);
}

// Opens the area, saves `count` sample messages in it and closes it.
void build(vmo_area& a, int count) {
    // The area only borrows these two lists, and they die with this call while the area lives on
    // in the caller. They must be set before open(), and the pointers are cleared after close() so
    // the area is not left pointing at dead objects. A count of 0 still opens and closes the area,
    // which gives the empty-base seeds.
    VTag nums, pm;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    a.open();
    for (int i = 0; i < count; ++i) post(a, kSamples[i % 3]);
    a.close();
    a.msgno_list = nullptr;
    a.pm_list = nullptr;
}

// Packs each file as a chunk of its own and joins the results. The order of the names is the order
// in which the target cuts its input, so reordering a list puts file contents under the wrong
// names.
std::string pack_files(const fs::path& dir, std::initializer_list<const char*> names) {
    std::string out;
    for (const char* n : names) out += vrn_fuzz::pack_chunks({vrn_fuzz::read_whole(dir / n)});
    return out;
}

// Puts the option bytes in front as the first chunk. Empty options still take up a chunk, so the
// files after them keep their positions.
std::string pack(const fs::path& dir, std::string_view opts,
                 std::initializer_list<const char*> names) {
    return vrn_fuzz::pack_chunks({opts}) + pack_files(dir, names);
}

// Writes root/target/name. The target must be the registered name of the fuzz target, because the
// replay program's --all mode looks for seeds in CORPUS-ROOT/NAME.
void save(const fs::path& root, const char* target, const char* name, const std::string& bytes) {
    fs::create_directories(root / target);
    vrn_fuzz::write_whole(root / target / name, bytes);
    std::printf("%s/%s: %zu bytes\n", target, name, bytes.size());
}

// The compiled configuration of a configuration text, without the header and
// the checksum that the loader checks before it decodes the rest.
std::string compiled_body(const std::string& text) {
    // The guard is built on the directory and declared after it, so it is destroyed first, while
    // the directory object still exists.
    vrn_fuzz::temp_dir d;
    vrn_fuzz::app_guard guard(d);
    d.put("main.cfg", text);
    try {
        // A configuration error that would end the program arrives here as an exception and is
        // dropped; the image is then made from whatever was read up to that point.
        ReadConfigText("main.cfg");
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    const std::vector<std::uint8_t> image = CompiledConfigImage();
    // Cuts off the four checksum bytes at the end, then skips the eight header bytes. The span
    // only refers to image, so image must stay alive until the result has been copied into the
    // returned string.
    vbytes::ByteReader r(std::span<const std::uint8_t>(image).first(image.size() - 4));
    r.bytes(8);
    CfgIn in(r);
    std::uint32_t layout = 0, fingerprint = 0;
    std::int32_t share = 0;
    std::string date, time;
    CfgSourceRecord main_source;
    // These values are read only to move the reader past them. Their types and order must match
    // what CompiledConfigImage() writes; otherwise the returned body starts at the wrong byte.
    in(layout)(date)(time)(fingerprint)(share)(main_source);
    const std::span<const std::uint8_t> rest = r.bytes(r.remaining());
    return std::string(reinterpret_cast<const char*>(rest.data()), rest.size());
}

void app_seeds(const fs::path& root, const std::string& allkeys) {
    const std::string small =
        "ADDRESS 2:280/1\nORIGIN \"a;b\" ; note\nIF LINUX\nTAGLINE x\nELSE\nTAGLINE y\nENDIF\n"
        "AREADEF FIDO.TEST First 0 ECHO JAM /m/one\n"
        "AREADEF NET Netmail 0 NET OPUS /m/net\nAREAFILE AREAS.BBS areas.bbs\n";
    // The INCLUDE line is added only for this seed, whose second chunk supplies the included text.
    // compiled_body() puts nothing but main.cfg in its directory, so the compiled seed uses the
    // text without that line.
    save(root, "config", "small",
         vrn_fuzz::pack_chunks({small + "INCLUDE inc.cfg\n", "ORIGIN inc\nGROUP x\n",
                                "Origin ! Sysop\r\n/m/e ECHO.E 2:280/1\r\n"}));
    // Two files that include each other, to exercise a loop of includes.
    save(root, "config", "cycle",
         vrn_fuzz::pack_chunks({"INCLUDE inc.cfg\n", "INCLUDE main.cfg\n"}));
    save(root, "config", "allkeys", vrn_fuzz::pack_chunks({allkeys}));
    save(root, "cfgload", "small", compiled_body(small));
    save(root, "cfgload", "allkeys", compiled_body(allkeys));

    // Saved as raw bytes without chunks. It mixes CRLF and LF endings, a comment, a blank line,
    // keys given by code and by name, macros, and a key name meant to be unknown.
    save(root, "keyfile", "keys",
         "; my keys\r\n\r\n  $1E01 ReadPickAka\r\na ReadReply\n@Q MACRO \"hi you\" ENTER\n"
         "F3 ReadMacro \"x\"\nSTARTUP MACRO \"go\"\n@W ESC\nNOSUCHKEY ReadReply\n");

    const auto defaults = LanguageDefaults();
    std::string text = "\x00; language\r\n";
    std::string compiled = "\x01";
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        // The text form carries identifiers, so a selection is enough: entries 0, 40, 80 and so
        // on, plus the one just before kLanguageDateNames. The compiled form has no identifiers
        // and is positional, so it needs each entry in table order.
        if (i % 40 == 0 || i == kLanguageDateNames - 1)
            text += std::string(defaults[i].id) + " " + defaults[i].text + "\n";
        compiled += defaults[i].text;
        // Appending a C string drops its terminator, so it is added by hand. An empty text still
        // leaves one NUL, which keeps later entries at their positions.
        compiled += '\0';
    }
    save(root, "language", "text", text);
    save(root, "language", "compiled", compiled);

    // Besides a plain topic this has text outside topics, lower-case markers, an overlong title, a
    // topic without a number, surplus end markers, and topic 5, which is still open when topic 6
    // begins.
    save(root, "helpfile", "topics",
         "comment before\r\n*B 1000,  Area list help  \r\nFirst topic text\r\n*E\r\n"
         "between\r\n*b 2000,A title that is far longer than twenty-seven characters\nSecond\n"
         "*e\n*B nonsense\nlost\n*E\n*E\n*B 5,Five\nfive\n*B 6,Six\nsix\n");
    save(root, "helpfile", "image", [] {
        const auto img = BuildHelpImage("*B 1,One\nline\n*E\n*B 2,Two\n\nmore\n*E\n", "h");
        return std::string(img.begin(), img.end());
    }());
}

// Appends the low 16 bits of v, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, so
// a 32-bit value takes two calls, low half first.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

// Our own nodelist index over one raw nodelist, and a sorted user list.
void nodelist_seeds(const fs::path& root) {
    const std::string raw =
        ";A comment\r\n"
        ",1,My_BBS,Some_City,John_Smith,1-555-1234,9600,CM,XA\r\n"
        "Hub,3,Ann_BBS,Town,Ann_Adams,1-555,2400\r\n"
        ",9,Zoe_BBS,Place,Zoe_Zimmer,-Unpublished-,300,CM\r\n";
    // One index entry before packing. The offset is a byte position in raw, so editing a line
    // there shifts the offsets of the lines after it.
    struct rec {
        std::uint32_t file, offset;
        unsigned zone, net, node;
        const char* name;
    };
    // Sorted by name. The comment line in raw takes 12 bytes with its CRLF, so node 1 starts at
    // 12; its line takes 54, so node 3 starts at 66; that one takes 41, so node 9 starts at 107.
    // The other two entries do not point at a node line: one has file number 255, the other offset
    // 0, the comment.
    const rec recs[] = {{0, 66, 2, 280, 3, "Adams, Ann"},
                        {0, 12, 2, 280, 1, "Smith, John"},
                        {255, 0, 2, 280, 2, "Smith, John"},
                        {0, 0, 1, 100, 1, "Smith, John"},
                        {0, 107, 2, 280, 9, "Zimmer, Zoe"}};
    std::string vxn, vxa;
    for (const rec& r : recs) {
        // The file number fills the top byte and the offset the lower 24 bits, so an offset must
        // stay below 16777216.
        const std::uint32_t line = r.file << 24 | r.offset;
        put16(vxn, line & 0xFFFF);
        put16(vxn, line >> 16);
        for (unsigned v : {r.zone, r.net, r.node, 0u}) put16(vxn, v);
        std::string name(r.name);
        // Pads the name with NULs to a fixed width. Each record is then 4 + 8 + 36 = 48 bytes.
        name.resize(36, '\0');
        vxn += name;
    }
    // Record numbers in address order, while the records themselves are in name order: 3 is
    // 1:100/1, then 1, 2, 0 and 4 are 2:280/1, /2, /3 and /9. Changing recs means working this
    // list out again.
    for (unsigned r : {3, 1, 2, 0, 4}) put16(vxa, r);
    std::string users;
    for (const char* u : {"Adams, Ann", "Smith, John", "Young, Yan"}) {
        std::string line(u);
        // Pads with spaces so the address starts at column 53 in each line. All three lines come
        // out 62 bytes long, in name order.
        line.resize(53, ' ');
        users += line + "2:280/1\r\n";
    }
    // The two seeds differ in how the list file line is written and in the last chunk, which is a
    // name in one and an address in the other.
    save(root, "nodelist", "index",
         vrn_fuzz::pack_chunks({vxa, vxn, "nodelist.001 123456\r\n", raw, users, "john smith"}));
    save(root, "nodelist", "address",
         vrn_fuzz::pack_chunks({vxa, vxn, "\"nodelist.001\"\r\n", raw, users, "2:280/9"}));
}

// User files written by our own user-file code, packed as the user-file
// target cuts its input.
void userfile_seeds(const fs::path& root) {
    // The kind shows only in the seed's file name, not in its bytes: the userfile target tries
    // each of its user classes on any input. These numbers also differ from the ones that target
    // uses.
    for (int kind = 0; kind < 3; ++kind) {
        vrn_fuzz::temp_dir d;
        const auto name = [&](const char* n) { return (d.path() / n).string(); };
        const int mode = VO_RDWR | VO_CREAT | VO_BINARY;
        {
            // This inner block closes the files before they are read back below. The user object
            // is declared after the files it points to, so it is destroyed before them. All three
            // files are opened with VO_CREAT for each kind, though only the RA2 form is given the
            // index and extension files.
            vfile users(name("users.bbs"), mode, VSH_DENYNO);
            vfile idx(name("usersidx.bbs"), mode, VSH_DENYNO);
            vfile ext(name("usersxi.bbs"), mode, VSH_DENYNO);
            std::unique_ptr<VUser> u;
            if (kind == 0) u = std::make_unique<HudsonUser>();
            if (kind == 2) u = std::make_unique<MaximusUser>();
            if (kind == 1) {
                auto ra = std::make_unique<RA2User>();
                ra->set_index_file(&idx);
                ra->set_ext_file(&ext);
                u = std::move(ra);
            }
            u->set_file(&users);
            u->add("Ann Sender");
            u->add("Joe Sysop");
        }
        const char* names[] = {"hudson", "ra2", "maximus"};
        save(root, "userfile", names[kind],
             vrn_fuzz::pack_chunks({vrn_fuzz::read_whole(d.path() / "users.bbs"),
                                    vrn_fuzz::read_whole(d.path() / "usersidx.bbs"),
                                    vrn_fuzz::read_whole(d.path() / "usersxi.bbs")}));
    }
}

}  // namespace

// The order in which the files are packed. At namespace scope the list's backing array lasts as
// long as the program, so it can be passed around freely.
const std::initializer_list<const char*> kJamFiles = {"base.jhr", "base.jdx", "base.jdt",
                                                      "base.jlr"};

// Leaves a closed base of count messages in dir. The path has no extension; the driver adds those
// listed in kJamFiles. JamInit() and JamExit() bracket each base, so several can be built one
// after another.
void build_jam(const fs::path& dir, int count) {
    JamInit(false);
    JamArea a;
    a.cfg.type = area_type::echomail;
    a.cfg.msgbase = msgbase_format::jam;
    a.strings.set("FUZZ", "Fuzz", (dir / "base").c_str());
    build(a, count);
    JamExit();
}

// JAM bases whose files another program replaces while the area is open:
// renamed over by a base of its own, emptied whole, or written over with a
// header file that is no JAM base; in long runs and in runs of 16 bytes.
void jam_change_seeds(const fs::path& root) {
    vrn_fuzz::temp_dir three, one;
    build_jam(three.path(), 3);
    build_jam(one.path(), 1);
    const std::string none = vrn_fuzz::pack_chunks({"", "", "", ""});
    std::string lost = pack_files(three.path(), kJamFiles);
    // Passes over the first two bytes of the packed form and overwrites the next four, where a JAM
    // header file carries its signature. The length stays the same, so the chunks that follow are
    // still cut in the right places.
    lost.replace(2, 4, "XXXX");
    const struct {
        const char* name;
        char opts;
        std::string later;
    } seeds[] = {
        {"renamed", '\x04', pack_files(one.path(), kJamFiles)},
        {"renamed_short_runs", '\x84', pack_files(one.path(), kJamFiles)},
        {"emptied", '\x04', none},
        {"overwritten", '\x08', lost},
    };
    // Input layout: the options, the four files of the three-message base, then the four
    // replacement files.
    for (const auto& seed : seeds)
        save(root, "jam", seed.name,
             pack(three.path(), std::string(1, seed.opts), kJamFiles) + seed.later);
}

// Messages for the save target: its names, subject and text, in JAM (option
// 0) and Squish (1), in echomail and netmail (2).
void msgsave_seeds(const fs::path& root) {
    // One long line of 90 characters with two unbroken runs of 40.
    const std::string seen_by = "SEEN-BY: " + std::string(40, '1') + " " + std::string(40, '2');
    const struct {
        const char* name;
        char opts;
        const char* from;
        const char* to;
        const char* subject;
        std::string text;
    } seeds[] = {
        {"plain", 0, "Ann Sender", "All", "Hello", "First line\rSecond line\r"},
        {"control_lines", 0, "Bob", "Joe Sysop", "Re: Hello",
         "\x01MSGID: 2:280/1 12345678\r\x01REPLY: 2:280/2 87654321\r\x01PID: X 1\r"
         "\x01FLAGS DIR\rText\r--- \r * Origin: here (2:280/1)\r" +
             seen_by + "\r\x01PATH: 280/1\r"},
        {"squish_control_lines", 1, "Bob", "Joe Sysop", "Re: Hello",
         "\x01MSGID: 2:280/1 1\r\x01AREA:ECHO\rAREA:SHOWN\r\x01\rBody\x01inside\r\x01PATH: "
         "280/1\r"},
        {"netmail", 2, "Ann", "Bob", "Net", "\x01INTL 2:280/2 2:280/1\r\x01TOPT 3\rHi\n\rend"},
        {"squish_netmail", 3, "Ann", "Bob", "Net", "\x01FMPT 4\rsoft\x8d cr\rlast"},
        {"empty", 1, "", "", "", ""},
    };
    // The text goes last and unpacked, as the remainder of the input. Building the option string
    // with a count keeps option 0 as a one-byte chunk; taken as a C string it would be empty.
    for (const auto& seed : seeds)
        save(root, "msgsave", seed.name,
             vrn_fuzz::pack_chunks({std::string(1, seed.opts), seed.from, seed.to, seed.subject}) +
                 seed.text);
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vrn_fuzz_seeds CORPUS-DIRECTORY [CONFIG-SAMPLE]\n");
        return 2;
    }
    const fs::path root = argv[1];
    if (argc == 3) app_seeds(root, vrn_fuzz::read_whole(argv[2]));
    nodelist_seeds(root);
    userfile_seeds(root);
    // Stays in force until main returns, so it covers each message base built below.
    vrn_fuzz::driver_guard guard;
    jam_change_seeds(root);
    msgsave_seeds(root);

    // An empty base, a base with a single message, and one holding each sample once.
    for (int count : {0, 1, 3}) {
        const std::string name = "msgs" + std::to_string(count);
        {
            vrn_fuzz::temp_dir d;
            build_jam(d.path(), count);
            save(root, "jam", name.c_str(), pack(d.path(), "", kJamFiles));
        }
        {
            vrn_fuzz::temp_dir d;
            SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
            SquishArea a;
            a.cfg.type = area_type::echomail;
            a.cfg.msgbase = msgbase_format::squish;
            a.strings.set("FUZZ", "Fuzz", (d.path() / "base").c_str());
            build(a, count);
            SquishExit();
            // The squish target decodes \x08 as echomail, reuse value 2 (8 >> 2 & 3), last
            // SquishInit argument 2 (bit 1 clear) and the other settings 0. The base is read only
            // after SquishExit().
            save(root, "squish", name.c_str(),
                 pack(d.path(), std::string(1, '\x08'), {"base.sqd", "base.sqi", "base.sql"}));
        }
        {
            vrn_fuzz::temp_dir d;
            FidoInit("lastread", true, false, 0, "");
            FidoArea a;
            a.cfg.type = area_type::echomail;
            a.cfg.msgbase = msgbase_format::fts1;
            a.strings.set("FUZZ", "Fuzz", d.path().c_str());
            build(a, count);
            FidoExit();
            std::string out = vrn_fuzz::pack_chunks({std::string(1, '\x01')});
            // Here the base is the directory itself and the file names are not fixed in advance,
            // so each file is packed as a name and content pair. The iteration order is
            // unspecified, so the pairs may come in any order.
            for (const auto& e : fs::directory_iterator(d.path())) {
                const std::string n = e.path().filename().string();
                out += vrn_fuzz::pack_chunks({n, vrn_fuzz::read_whole(e.path())});
            }
            save(root, "fidomsg", name.c_str(), out);
        }
        for (bool vire : {false, true}) {
            vrn_fuzz::temp_dir d;
            if (vire)
                VireWideInit(d.path().string(), "", 0);
            else
                HudsWideInit(d.path().string(), "", 0, 16000000, 1);
            // Both boards go into the same set of files, board 1 as netmail and board 2 as
            // echomail, so a count of 3 gives a base of six messages. Init and Exit therefore
            // enclose the whole loop, and each area is destroyed before Exit runs.
            for (unsigned board : {1u, 2u}) {
                std::unique_ptr<HudsArea> a;
                if (vire)
                    a = std::make_unique<VireArea>();
                else
                    a = std::make_unique<HudsArea>();
                a->cfg.board = board;
                a->cfg.type = board == 1 ? area_type::netmail : area_type::echomail;
                a->cfg.msgbase = vire ? msgbase_format::virebase : msgbase_format::hudson;
                a->strings.set("FUZZ", "Fuzz", d.path().c_str());
                build(*a, count);
            }
            if (vire)
                VireExit();
            else
                HudsExit();
            const std::string ext = vire ? ".dat" : ".bbs";
            // The explicit length is needed: the first option byte is NUL, and without it the
            // string would end there and be empty.
            std::string out = vrn_fuzz::pack_chunks({std::string("\x00\x02", 2)});
            for (const char* stem :
                 {"msgtxt", "msghdr", "msgidx", "msginfo", "lastread", "msgtoidx", "users"})
                out += vrn_fuzz::pack_chunks({vrn_fuzz::read_whole(d.path() / (stem + ext))});
            save(root, vire ? "virebase" : "hudson", name.c_str(), out);
        }
    }
    return 0;
}
