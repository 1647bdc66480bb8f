// Writes the seed corpora of the message-base targets: small bases made by our
// own drivers, packed the way each target cuts its input.
//   vrn_fuzz_seeds CORPUS-DIRECTORY
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "vmb3/vmofido1.h"
#include "vmb3/vmohuds1.h"
#include "vmb3/vmojamm1.h"
#include "vmb3/vmosqsh1.h"
#include "vmb3/vmovire1.h"

namespace fs = std::filesystem;

namespace {

struct sample {
    const char* from;
    const char* to;
    const char* subject;
    const char* text;
    std::uint32_t attr0;
};

const sample kSamples[] = {
    {"Ann Sender", "All", "Hello", "\x01MSGID: 2:280/1 12345678\rFirst line\rSecond line\r", 0},
    {"Bob", "Joe Sysop", "Re: Hello", " AS> quoted\rA reply.\r--- \r * Origin: here (2:280/1)\r",
     ftn_attr::w0::PVT},
    {"Joe Sysop", "Ann Sender", "Third", "Short.\r\x01PATH: 280/1\r", ftn_attr::w0::LOC},
};

void post(vmo_area& a, const sample& s) {
    MessageRecord m;
    CopyField(m.from, s.from);
    CopyField(m.to, s.to);
    CopyField(m.subject, s.subject);
    m.written = 1700000000;
    m.attr.word[0] = s.attr0;
    const std::size_t n = std::strlen(s.text);
    std::memcpy(SetMsgText(m, n + 1), s.text, n);
    a.new_msgno(m);
    a.save_msg(SAVE_NEW, m);
}

// Opens the area, saves `count` sample messages in it and closes it.
void build(vmo_area& a, int count) {
    VTag nums, pm;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    a.open();
    for (int i = 0; i < count; ++i) post(a, kSamples[i % 3]);
    a.close();
    a.msgno_list = nullptr;
    a.pm_list = nullptr;
}

std::string pack(const fs::path& dir, std::string_view opts,
                 std::initializer_list<const char*> names) {
    std::string out = vrn_fuzz::pack_chunks({opts});
    for (const char* n : names) out += vrn_fuzz::pack_chunks({vrn_fuzz::read_whole(dir / n)});
    return out;
}

void save(const fs::path& root, const char* target, const char* name, const std::string& bytes) {
    fs::create_directories(root / target);
    vrn_fuzz::write_whole(root / target / name, bytes);
    std::printf("%s/%s: %zu bytes\n", target, name, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vrn_fuzz_seeds CORPUS-DIRECTORY\n");
        return 2;
    }
    const fs::path root = argv[1];
    vrn_fuzz::driver_guard guard;

    for (int count : {0, 1, 3}) {
        const std::string name = "msgs" + std::to_string(count);
        {
            vrn_fuzz::temp_dir d;
            JamInit(false);
            JamArea a;
            a.cfg.type = area_type::echomail;
            a.cfg.msgbase = msgbase_format::jam;
            a.strings.set("FUZZ", "Fuzz", (d.path() / "base").c_str());
            build(a, count);
            JamExit();
            save(root, "jam", name.c_str(),
                 pack(d.path(), "", {"base.jhr", "base.jdt", "base.jdx", "base.jlr"}));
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
            std::string out = vrn_fuzz::pack_chunks({std::string("\x00\x02", 2)});
            for (const char* stem :
                 {"msgtxt", "msghdr", "msgidx", "msginfo", "lastread", "msgtoidx", "users"})
                out += vrn_fuzz::pack_chunks({vrn_fuzz::read_whole(d.path() / (stem + ext))});
            save(root, vire ? "virebase" : "hudson", name.c_str(), out);
        }
    }
    return 0;
}
