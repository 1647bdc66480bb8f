// The interruption soak: random operations on a base of one format (or of
// each in turn). Most rounds run the operation in a program of its own, killed
// by vrn_killtrace before a random one of its file-changing system calls; then
// another writer (tests/msgbase/peer_kit.h: a plain appender that neither locks
// nor repairs) adds a message, our driver opens the base and saves one more,
// and a reader that shares no code with the drivers compares every message
// whole (header fields and text) with the base before and after the
// operation. The other rounds make a call fail (ENOSPC or EIO) instead.
// Edits change the lengths of the subject and the text, so that a message
// moves. Prints the counts; exit 1 when anything was lost or damaged.
//   vrn_soak FORMAT SECONDS [SEED]     FORMAT: squish, msg, jam or all
//   vrn_soak op FORMAT DIR OP TARGET TAG   (one operation: the traced program)
// With VRN_SOAK_KEEP=DIR the bases stay in DIR/<format>/ for a peer to read.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "msgbase/interrupt_kit.h"
#include "msgbase/peer_kit.h"

namespace {

namespace fs = std::filesystem;

enum class Op { save_new, edit, remove, header };
const char* op_name(Op o) {
    return o == Op::save_new ? "save"
           : o == Op::edit   ? "edit"
           : o == Op::remove ? "delete"
                             : "header";
}

// A text of `lines` lines that starts with its marker.
std::string text_for(const std::string& tag, std::size_t lines) {
    std::string t = "BODY-" + tag + "\r";
    for (std::size_t i = 0; i < lines; ++i) t += "line " + std::to_string(i) + " of " + tag + "\r";
    return t;
}

// One operation through the driver; the tag decides the lengths it writes.
int run_op(ikit::Format f, const fs::path& dir, Op op, std::uint32_t target,
           const std::string& tag) {
    ikit::Area ar(f, dir);
    ar.a->open();
    const std::size_t len = std::hash<std::string>{}(tag) % 60;
    const std::string subject = "subject " + std::string(len % 30, 's');
    auto m = std::make_unique<MessageRecord>();
    if (op == Op::save_new) {
        CopyField(m->from, "Sender");
        CopyField(m->to, "All");
        CopyField(m->subject, subject);
        m->written = 1700000000;
        m->attr.word[0] = ftn_attr::w0::LOC;
        const std::string t = text_for(tag, len);
        std::memcpy(SetMsgText(*m, t.size() + 1), t.c_str(), t.size() + 1);
        ar.a->save_msg(SAVE_NEW, *m);
    } else {
        m->msgno = target;
        if (ar.a->load_msg(*m) == 1) {
            if (op == Op::remove) {
                ar.a->del_msg(*m);
            } else if (op == Op::header) {
                header_change c;
                c.set.word[0] = ftn_attr::w0::RCV;
                c.received = 1700000100;
                ar.a->update_hdr(target, c);
            } else {
                CopyField(m->subject, subject);
                const std::string t = text_for(tag, len);
                std::memcpy(SetMsgText(*m, t.size() + 1), t.c_str(), t.size() + 1);
                ar.a->save_msg(SAVE_EXISTING, *m);
            }
        }
    }
    ar.a->close();
    return 0;
}

peer::Base read_files(ikit::Format f, const fs::path& dir) {
    if (f == ikit::Format::squish) return peer::squish_read(dir / "base");
    if (f == ikit::Format::jam) return peer::jam_read(dir / "base");
    return peer::msg_read(dir / "msgs");
}
std::uint32_t peer_append(ikit::Format f, const fs::path& dir, const std::string& body) {
    if (f == ikit::Format::squish) return peer::squish_append(dir / "base", body);
    if (f == ikit::Format::jam) return peer::jam_append(dir / "base", body);
    return peer::msg_append(dir / "msgs", body);
}

// Runs `vrn_soak op ...` under the tracer; its exit status (137: killed), and
// with `kill_at` 0 the number of file-changing calls it made.
int traced(const std::string& self, long kill_at, ikit::Format f, const fs::path& dir, Op op,
           std::uint32_t target, const std::string& tag, long* calls) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        const std::string k = std::to_string(kill_at), t = std::to_string(target),
                          o = std::to_string(static_cast<int>(op));
        ::execl(VRN_KILLTRACE, VRN_KILLTRACE, k.c_str(), self.c_str(), "op", ikit::format_name(f),
                dir.c_str(), o.c_str(), t.c_str(), tag.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (calls) {
        const auto at = err.rfind("calls ");
        *calls = at == std::string::npos ? 0 : std::atol(err.c_str() + at + 6);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Counts {
    long messages = 0, kills = 0, faults = 0, peer_writes = 0, lost = 0, damaged = 0;
};

std::string show(const peer::Message& m) {
    return "[" + m.from + "|" + m.to + "|" + m.subject + "|attr " + std::to_string(m.attr) + "|" +
           m.text.substr(0, 40) + "]";
}

}  // namespace

int main(int argc, char** argv) {
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop Name"};
    if (argc == 7 && std::string(argv[1]) == "op") {
        const auto f = ikit::parse_format(argv[2]);
        if (!f) return 2;
        ikit::start_formats();
        const int r =
            run_op(*f, argv[3], static_cast<Op>(std::atoi(argv[4])),
                   static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)), argv[6]);
        ikit::stop_formats();
        return r;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: vrn_soak squish|msg|jam|all SECONDS [SEED]\n");
        return 2;
    }
    const std::string which = argv[1];
    const double seconds = std::atof(argv[2]);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : static_cast<unsigned>(::getpid());
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<ikit::Format> formats;
    if (which == "all") {
        formats = {ikit::Format::squish, ikit::Format::msg, ikit::Format::jam};
    } else if (auto f = ikit::parse_format(which)) {
        formats = {*f};
    } else {
        std::fprintf(stderr, "vrn_soak: unknown format %s\n", which.c_str());
        return 2;
    }
    // VRN_SOAK_KEEP names a directory that keeps the bases for a peer to read.
    const char* keep = std::getenv("VRN_SOAK_KEEP");
    const auto root = keep && *keep
                          ? fs::path(keep)
                          : fs::temp_directory_path() / ("vrn_soak." + std::to_string(::getpid()));
    ikit::start_formats();
    std::mt19937 rng(seed);
    std::map<ikit::Format, Counts> counts;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::map<ikit::Format, int> rounds;
    long round = 0;
    while (std::chrono::steady_clock::now() < until) {
        ++round;
        const ikit::Format f = formats[rng() % formats.size()];
        Counts& c = counts[f];
        const auto dir = root / ikit::format_name(f);
        const auto scratch = root / "scratch";
        // A fresh base now and then keeps each round short.
        if (rounds[f]++ % 40 == 0) {
            ikit::make_base(f, dir);
            c.messages += 3;
        }
        const peer::Base before = read_files(f, dir);
        if (!before.problem.empty() || before.msgs.empty()) {
            ++c.damaged;
            std::fprintf(stderr, "DAMAGED %s before round %ld: %s\n", ikit::format_name(f), round,
                         before.problem.c_str());
            ikit::make_base(f, dir);
            continue;
        }
        auto it = before.msgs.begin();
        std::advance(it, static_cast<long>(rng() % before.msgs.size()));
        const std::uint32_t target = it->first;
        const Op op = static_cast<Op>(rng() % 4);
        const std::string tag = std::string(op_name(op)) + "-" + std::to_string(round);

        if (rng() % 10 < 3) {
            // A failing call in the process: the base reads as before or after.
            ikit::copy_base(dir, scratch);
            const auto kop = static_cast<ikit::Op>(static_cast<int>(op));
            const long steps = ikit::count_steps(f, scratch, kop, target);
            if (steps <= 0) continue;
            const long nth = 1 + static_cast<long>(rng() % static_cast<unsigned long>(steps));
            const auto o = ikit::stop_at(f, dir, kop, target, nth, false, rng() % 2 ? ENOSPC : EIO);
            ++c.faults;
            c.messages += 2;
            if (!((o.before || o.after) && o.next_ok && (!o.stored || o.after))) {
                ++c.lost;
                std::fprintf(stderr, "LOST %s %s step %ld/%ld fault: %s\n", ikit::format_name(f),
                             op_name(op), nth, steps, o.detail.c_str());
            }
            continue;
        }

        // The operation whole on a copy: the calls it makes and the base after it.
        ikit::copy_base(dir, scratch);
        long calls = 0;
        traced(self, 0, f, scratch, op, target, tag, &calls);
        const peer::Base after = read_files(f, scratch);
        if (calls <= 0) continue;
        const long k = 1 + static_cast<long>(rng() % static_cast<unsigned long>(calls));
        if (traced(self, k, f, dir, op, target, tag, nullptr) == 137) ++c.kills;
        // Another program writes before ours opens the base again.
        std::uint32_t theirs = 0;
        const std::string peer_body =
            "BODY-peer-" + std::to_string(round) + "\rfrom the other writer\r";
        if (rng() % 4 != 0) {
            theirs = peer_append(f, dir, peer_body);
            ++c.peer_writes;
            ++c.messages;
        }
        const std::string next_tag = "next-" + std::to_string(round);
        std::uint32_t next = 0;
        {
            ikit::Area ar(f, dir);
            ar.a->open();
            next = ikit::save_new(*ar.a, next_tag, 1);
            ar.a->close();
        }
        c.messages += 2;
        const peer::Base now = read_files(f, dir);
        std::string why;
        if (!now.problem.empty()) {
            ++c.damaged;
            why += " files: " + now.problem;
        }
        long lost = 0;
        // *.MSG numbers a message after the highest file: a deleted last
        // message's number is the next writer's.
        auto reused = [&](std::uint32_t n) {
            const auto got = now.msgs.find(n);
            return f == ikit::Format::msg && op == Op::remove && n == target &&
                   !after.msgs.count(n) && got != now.msgs.end() &&
                   (got->second.text == peer_body ||
                    got->second.text.rfind("BODY-" + next_tag + "\r", 0) == 0);
        };
        for (const auto& [n, m] : before.msgs) {
            const auto got = now.msgs.find(n);
            const auto want = after.msgs.find(n);
            const bool as_before = got != now.msgs.end() && got->second == m;
            const bool as_after = want == after.msgs.end()
                                      ? got == now.msgs.end() || reused(n)
                                      : got != now.msgs.end() && got->second == want->second;
            if (as_before || (n == target && as_after)) continue;
            ++lost;
            why += " message " + std::to_string(n) + " " +
                   (got == now.msgs.end() ? std::string("gone") : show(got->second)) + " was " +
                   show(m);
        }
        int peers_found = 0, nexts_found = 0;
        for (const auto& [n, m] : now.msgs) {
            if (before.msgs.count(n) && !reused(n)) continue;
            if (m.text == peer_body) {
                ++peers_found;
            } else if (m.text.rfind("BODY-" + next_tag + "\r", 0) == 0) {
                ++nexts_found;
            } else if (op != Op::save_new || m.text.rfind("BODY-" + tag + "\r", 0) != 0) {
                ++lost;
                why += " stray message " + std::to_string(n) + " " + show(m);
            } else {
                ++c.messages;
            }
        }
        if ((theirs != 0) != (peers_found == 1) || peers_found > 1) {
            ++lost;
            why += " the other writer's message " + std::to_string(theirs) + " found " +
                   std::to_string(peers_found) + " times";
        }
        if (next == 0 || nexts_found != 1) {
            ++lost;
            why += " the next message " + std::to_string(next) + " found " +
                   std::to_string(nexts_found) + " times";
        }
        c.lost += lost;
        if (lost || !now.problem.empty())
            std::fprintf(stderr, "LOST %s %s of %u killed at call %ld/%ld:%s\n",
                         ikit::format_name(f), op_name(op), target, k, calls, why.c_str());
    }
    ikit::stop_formats();
    std::filesystem::remove_all(root / "scratch");
    if (!keep || !*keep) std::filesystem::remove_all(root);
    long bad = 0;
    for (const auto& [f, c] : counts) {
        std::printf(
            "%s: messages %ld, kills %ld, faults %ld, peer writes between kill and reopen %ld, "
            "lost %ld, damaged %ld\n",
            ikit::format_name(f), c.messages, c.kills, c.faults, c.peer_writes, c.lost, c.damaged);
        bad += c.lost + c.damaged;
    }
    return bad ? 1 : 0;
}
