// Drives the JAM driver from interoperability scripts:
//   vrn_jamtool BASE TYPE new FROM TO SUBJECT TEXTFILE [REPLYTO [ATTR]]
//   vrn_jamtool BASE TYPE change NUMBER SUBJECT TEXTFILE
//   vrn_jamtool BASE TYPE delete NUMBER
//   vrn_jamtool BASE TYPE list
//   vrn_jamtool BASE TYPE show NUMBER
// TYPE is the area type bits (1 netmail, 4 echomail, 16 local). Text files use
// LF line ends; the message text gets CR. "show" prints the text with LF.
// ATTR names the attributes ("Snt Rcv"; REPLYTO 0 is no reply) instead of the
// local attribute a new message gets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "msgbase/jam/jam.h"

namespace {

std::string read_text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    for (char& c : t)
        if (c == '\n') c = '\r';
    return t;
}

void set_text(MessageRecord& m, const std::string& t) {
    std::memcpy(SetMsgText(m, t.size() + 1), t.data(), t.size());
}

std::uint32_t number(const char* s) {
    return static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
}

void show(JamArea& a, std::uint32_t n) {
    MessageRecord m;
    m.msgno = n;
    if (!a.load_msg(m)) {
        std::printf("absent %u\n", n);
        return;
    }
    std::printf("number: %u\nfrom: %s\nto: %s\nsubject: %s\n", m.msgno, m.from, m.to, m.subject);
    std::printf("orig: %s\norig_domain: %s\ndest: %s\n", m.orig.make_string().c_str(),
                m.orig_domain, m.dest.make_string().c_str());
    std::printf("written: %u\narrived: %u\nreceived: %u\n", m.written, m.arrived, m.received);
    std::printf("attr: %s\nmsgid: %s\nreply: %s\npid: %s\n", m.attr.make_string().c_str(), m.msgid,
                m.reply, m.pid);
    std::printf("replyto: %u\nreplies:", m.replyto);
    for (std::uint32_t r : m.replies)
        if (r) std::printf(" %u", r);
    std::printf("\nnextreply: %u\ntext:\n", m.nextreply);
    std::string t = m.text ? m.text : "";
    for (char& c : t) {
        if (c == '\r') c = '\n';
        if (c == '\x01') c = '@';
    }
    std::fputs(t.c_str(), stdout);
    std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vrn_jamtool BASE TYPE new|change|delete|list|show ...\n");
        return 2;
    }
    msgbase_cfg.usernames = {"Sysop"};
    JamInit(false);
    VTag nums, pm;
    JamArea a;
    a.strings.set("TEST.ECHO", "JAM test", argv[1]);
    a.cfg.type = number(argv[2]);
    a.cfg.msgbase = msgbase_format::jam;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    a.open();
    const std::string cmd = argv[3];
    int rc = 0;
    if (cmd == "new" && argc >= 8) {
        MessageRecord m;
        CopyField(m.from, argv[4]);
        CopyField(m.to, argv[5]);
        CopyField(m.subject, argv[6]);
        m.orig = {2, 5020, 1, 0};
        m.written = 1700000000;
        m.arrived = 1700000000;
        if (argc >= 10)
            m.attr.parse(argv[9]);
        else
            m.attr.word[0] = ftn_attr::w0::LOC;
        const std::uint32_t parent = argc >= 9 ? number(argv[8]) : 0;
        std::string text = read_text(argv[7]);
        MessageRecord p;
        if (parent) {
            p.msgno = parent;
            if (!a.load_hdr(p)) {
                std::fprintf(stderr, "no message %u\n", parent);
                return 1;
            }
            m.replyto = parent;
            if (p.msgid[0]) text = "\x01REPLY: " + std::string(p.msgid) + "\r" + text;
        }
        set_text(m, text);
        a.lock();
        a.save_msg(SAVE_NEW, m);
        if (parent) {
            // The new reply goes at the end of the parent's reply chain.
            if (!p.replies[0]) {
                p.replies[0] = m.msgno;
                a.save_hdr(SAVE_EXISTING, p);
            } else {
                MessageRecord last;
                last.msgno = p.replies[0];
                a.load_hdr(last);
                while (last.nextreply) {
                    const std::uint32_t next = last.nextreply;
                    ResetMsg(last);
                    last.msgno = next;
                    if (!a.load_hdr(last)) break;
                }
                last.nextreply = m.msgno;
                a.save_hdr(SAVE_EXISTING, last);
            }
        }
        a.unlock();
        std::printf("%u\n", m.msgno);
    } else if (cmd == "change" && argc >= 7) {
        MessageRecord m;
        m.msgno = number(argv[4]);
        if (!a.load_msg(m)) return 1;
        CopyField(m.subject, argv[5]);
        set_text(m, read_text(argv[6]));
        a.save_msg(SAVE_EXISTING, m);
    } else if (cmd == "delete" && argc >= 5) {
        MessageRecord m;
        m.msgno = number(argv[4]);
        if (!a.load_hdr(m)) return 1;
        m.attr.word[1] |= ftn_attr::w1::DEL;
        a.del_msg(m);
    } else if (cmd == "list") {
        a.scan();
        for (std::uint32_t n : nums.numbers()) {
            MessageRecord m;
            m.msgno = n;
            if (a.load_hdr(m) && !(m.attr.word[1] & ftn_attr::w1::DEL))
                std::printf("%u|%s|%s|%s\n", n, m.from, m.to, m.subject);
        }
    } else if (cmd == "show" && argc >= 5) {
        show(a, number(argv[4]));
    } else {
        rc = 2;
    }
    a.close();
    JamExit();
    return rc;
}
