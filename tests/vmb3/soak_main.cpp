// The interruption soak: random operations on a base of one format (or of
// each in turn), each stopped at a random file-changing call by SIGKILL in a
// child or by a failing call, then the base checked (reads as before or after,
// takes the next message). Prints the counts; exit 1 when anything was lost.
//   vrn_soak FORMAT SECONDS [SEED]     FORMAT: squish, msg, jam or all
// With VRN_SOAK_KEEP=DIR the bases stay in DIR/<format>/ for a peer to read.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "vmb3/interrupt_kit.h"

namespace {

struct Counts {
    long messages = 0, kills = 0, faults = 0, lost = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vrn_soak squish|msg|jam|all SECONDS [SEED]\n");
        return 2;
    }
    const std::string which = argv[1];
    const double seconds = std::atof(argv[2]);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : static_cast<unsigned>(::getpid());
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
    const auto root = keep && *keep ? std::filesystem::path(keep)
                                    : std::filesystem::temp_directory_path() /
                                          ("vrn_soak." + std::to_string(::getpid()));
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop Name"};
    ikit::start_formats();
    std::mt19937 rng(seed);
    std::map<ikit::Format, Counts> counts;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::map<ikit::Format, int> rounds;
    while (std::chrono::steady_clock::now() < until) {
        const ikit::Format f = formats[rng() % formats.size()];
        Counts& c = counts[f];
        const auto dir = root / ikit::format_name(f);
        const auto scratch = root / "scratch";
        // A fresh base now and then keeps each round short.
        if (rounds[f]++ % 40 == 0) {
            ikit::make_base(f, dir);
            c.messages += 3;
        }
        const ikit::Contents now = ikit::read_all(f, dir);
        if (now.empty()) {
            ikit::make_base(f, dir);
            continue;
        }
        auto it = now.begin();
        std::advance(it, static_cast<long>(rng() % now.size()));
        const std::uint32_t target = it->first;
        const ikit::Op op = static_cast<ikit::Op>(rng() % 4);
        ikit::copy_base(dir, scratch);
        const long steps = ikit::count_steps(f, scratch, op, target);
        if (steps <= 0) continue;
        const long nth = 1 + static_cast<long>(rng() % static_cast<unsigned long>(steps));
        const bool kill = rng() % 10 < 7;
        const int error = rng() % 2 ? ENOSPC : EIO;
        const auto o = ikit::stop_at(f, dir, op, target, nth, kill, error);
        if (kill)
            ++c.kills;
        else
            ++c.faults;
        c.messages += 1 + (op == ikit::Op::save_new && o.after ? 1 : 0);
        const bool ok = (o.before || o.after) && o.next_ok && (!kill || o.killed) &&
                        (kill || !o.stored || o.after);
        if (!ok) {
            ++c.lost;
            std::fprintf(stderr, "LOST %s %s step %ld/%ld %s: %s\n", ikit::format_name(f),
                         ikit::op_name(op), nth, steps, kill ? "kill" : "fault", o.detail.c_str());
        }
    }
    ikit::stop_formats();
    std::filesystem::remove_all(root / "scratch");
    if (!keep || !*keep) std::filesystem::remove_all(root);
    long lost = 0;
    for (const auto& [f, c] : counts) {
        std::printf("%s: messages %ld, kills %ld, faults %ld, lost %ld\n", ikit::format_name(f),
                    c.messages, c.kills, c.faults, c.lost);
        lost += c.lost;
    }
    return lost ? 1 : 0;
}
