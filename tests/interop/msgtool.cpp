// Drives the *.MSG driver from scripts through the common driver interface.
//
//   vrn_msgtool list DIR [options]            numbers of the messages, one a line
//   vrn_msgtool dump DIR N [options]          header fields as key=value, then the
//                                             text lines ("^A" for the 0x01 byte)
//   vrn_msgtool save DIR [options] KEY=VALUE... a new message; prints its number
//       keys: from, to, subject, orig, dest, attr (keywords), text (file; LF
//       becomes CR)
//       --ctrl: control lines, tearline and origin made as the writer makes
//       them (keys also: reply, charset, origin, tearline)
//   vrn_msgtool renumber DIR [options]
// options: --type=net|echo|local  --opus  --highwater
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/text/control_lines.h"
#include "app/text/line_model.h"
#include "app/text/text_utils.h"
#include "lib/date.h"
#include "msgbase/fido/fido.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vrn_msgtool list|subjects|dump|save|renumber DIR [N] [options]\n");
    return 2;
}

void print_text(const char* text) {
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            std::printf("%s\n", line.c_str());
            line.clear();
        } else if (*p == '\n') {
            continue;
        } else if (*p == 1) {
            line += "^A";
        } else {
            line += *p;
        }
    }
    if (!line.empty()) std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    std::string dir = argv[2];
    std::uint32_t type = area_type::local, format = msgbase_format::fts1;
    bool highwater = false;
    bool ctrl = false;
    std::vector<std::string> rest;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--type=net")
            type = area_type::netmail;
        else if (a == "--type=echo")
            type = area_type::echomail;
        else if (a == "--type=local")
            type = area_type::local;
        else if (a == "--opus")
            format = msgbase_format::opus;
        else if (a == "--highwater")
            highwater = true;
        else if (a == "--ctrl")
            ctrl = true;
        else
            rest.push_back(a);
    }
    msgbase_cfg.usernames = {"Test Sysop"};
    FidoInit("lastread", highwater, false, 0, "");

    FidoArea area;
    VTag numbers, pm;
    area.cfg.type = type;
    area.cfg.msgbase = format;
    if (dir.empty() || dir.back() != '/') dir += '/';
    area.strings.set("AREA", "", dir.c_str());
    area.msgno_list = &numbers;
    area.pm_list = &pm;
    area.open();
    int rc = 0;
    if (cmd == "list") {
        for (std::uint32_t n : numbers.numbers()) std::printf("%u\n", n);
    } else if (cmd == "subjects") {
        // One process for what a dump of each message would say of its subject.
        for (std::uint32_t n : numbers.numbers()) {
            MessageRecord m;
            m.msgno = n;
            if (area.load_msg(m)) std::printf("subject=%s\n", m.subject);
        }
    } else if (cmd == "dump") {
        if (rest.empty()) return usage();
        MessageRecord m;
        m.msgno = static_cast<std::uint32_t>(std::stoul(rest[0]));
        if (!area.load_msg(m)) {
            std::fprintf(stderr, "message %u not found\n", m.msgno);
            rc = 1;
        } else {
            std::printf("from=%s\nto=%s\nsubject=%s\n", m.from, m.to, m.subject);
            std::printf("orig=%s\ndest=%s\n", m.orig.make_string().c_str(),
                        m.dest.make_string().c_str());
            std::printf("written=%s\n", format_time_iso(m.written).c_str());
            std::printf("attr=%s\n", m.attr.make_string().c_str());
            std::printf("replyto=%u\nreplynext=%u\n", m.replyto, m.replies[0]);
            std::printf("text:\n");
            print_text(m.text ? m.text : "");
        }
    } else if (cmd == "save") {
        MessageRecord m;
        std::string text;
        std::string origin = "Vireon test", tearline;
        for (const auto& kv : rest) {
            auto eq = kv.find('=');
            if (eq == std::string::npos) return usage();
            std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            if (k == "from")
                CopyField(m.from, v);
            else if (k == "to")
                CopyField(m.to, v);
            else if (k == "subject")
                CopyField(m.subject, v);
            else if (k == "orig")
                m.orig_stored.reset_parse(v);
            else if (k == "dest")
                m.dest_stored.reset_parse(v);
            else if (k == "attr")
                m.attr.parse(v);
            else if (k == "reply")
                CopyField(m.reply, v);
            else if (k == "charset")
                CopyField(m.charset, v);
            else if (k == "origin")
                origin = v;
            else if (k == "tearline")
                tearline = v;
            else if (k == "text") {
                std::ifstream in(v, std::ios::binary);
                for (char c : std::string(std::istreambuf_iterator<char>(in), {}))
                    text += c == '\n' ? '\r' : c;
            } else {
                return usage();
            }
        }
        m.orig = m.orig_stored;
        m.dest = m.dest_stored;
        m.written = time_now();
        char* t = SetMsgText(m, text.size() + 1);
        std::memcpy(t, text.data(), text.size());
        if (ctrl) {
            // As the writer saves: lines, control lines, tearline and origin, raw text.
            CtrlSettings s;
            s.area_type = type;
            s.area_address = m.orig;
            s.short_id = "VRN2 3.0.1";
            s.long_id = "Vireon/2 3.0.1";
            TearlineSettings ts;
            ts.origin = origin;
            ts.tagline = false;
            ts.control_info = type == area_type::echomail ? 3 : 1;
            TextToLines(m, 79, 0);
            CopyField(m.tearline, tearline);
            AddTearlineOrigin(0, m, ts, s);
            MakeCtrlLines(0, m, false, s);
            LinesToText(m, TextSettings{});
        }
        area.save_msg(SAVE_NEW, m);
        std::printf("%u\n", m.msgno);
    } else if (cmd == "renumber") {
        area.renumber();
        for (std::uint32_t n : numbers.numbers()) std::printf("%u\n", n);
    } else {
        rc = usage();
    }
    area.close();
    return rc;
}
