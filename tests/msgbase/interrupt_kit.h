// Interrupted writes of the message-base drivers: a base of one format, the
// operations of the writer (save, change, delete) through the driver, a stop
// at the Nth file-changing call (a SIGKILL in a forked child, or a failing
// call in the process) and the check that the base then reads as before or
// as after, and takes the next message. Shared by the unit test and the soak
// program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/msg_numbers.h"
#include "msgbase/fido/fido.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"
#include "platform/pfile.h"

namespace ikit {

namespace fs = std::filesystem;

enum class Format { squish, msg, jam };
enum class Op { save_new, edit, remove, header };

inline const char* format_name(Format f) {
    return f == Format::squish ? "squish" : f == Format::msg ? "msg" : "jam";
}
inline std::optional<Format> parse_format(std::string_view s) {
    for (Format f : {Format::squish, Format::msg, Format::jam})
        if (s == format_name(f)) return f;
    return std::nullopt;
}
inline const char* op_name(Op o) {
    return o == Op::save_new ? "save"
           : o == Op::edit   ? "edit"
           : o == Op::remove ? "delete"
                             : "header";
}

inline void start_formats() {
    SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
    JamInit(false);
    FidoInit("lastread", false, false, 0, "");
}
inline void stop_formats() {
    SquishExit();
    JamExit();
    FidoExit();
}

// One area of a format in `dir` (Squish and JAM: dir/base.*, *.MSG: dir/msgs/).
struct Area {
    Format format;
    fs::path dir;
    VTag nums, pm;
    std::unique_ptr<vmo_area> a;

    Area(Format f, fs::path d) : format(f), dir(std::move(d)) {
        std::string path;
        std::uint32_t code = 0;
        switch (format) {
            case Format::squish:
                a = std::make_unique<SquishArea>();
                path = (dir / "base").string();
                code = msgbase_format::squish;
                break;
            case Format::jam:
                a = std::make_unique<JamArea>();
                path = (dir / "base").string();
                code = msgbase_format::jam;
                break;
            case Format::msg:
                a = std::make_unique<FidoArea>();
                fs::create_directories(dir / "msgs");
                path = (dir / "msgs").string() + "/";
                code = msgbase_format::fts1;
                break;
        }
        a->strings.set("TEST.ECHO", "Test", path.c_str());
        a->cfg.type = area_type::echomail;
        a->cfg.msgbase = code;
        a->msgno_list = &nums;
        a->pm_list = &pm;
    }
    ~Area() {
        if (a && a->open_count > 0) a->close();
    }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
};

// The marker every test text carries, found again whatever control lines a
// driver puts in front of it.
inline std::string text_for(std::string_view tag, std::size_t filler) {
    std::string t = "BODY-" + std::string(tag) + "\r";
    for (std::size_t i = 0; i < filler; ++i) t += "filler line of a longer text\r";
    return t;
}
inline std::string tag_of(const char* text) {
    if (!text) return "";
    const char* p = std::strstr(text, "BODY-");
    if (!p) return "<no marker>";
    p += 5;
    const char* e = std::strchr(p, '\r');
    return e ? std::string(p, e) : std::string(p);
}

using Contents = std::map<std::uint32_t, std::string>;  // number -> marker

// Every message the driver shows (deleted ones left out), by number.
inline Contents read_all(Format f, const fs::path& dir) {
    Area ar(f, dir);
    ar.a->open();
    Contents out;
    std::vector<std::uint32_t> numbers(ar.nums.numbers().begin(), ar.nums.numbers().end());
    for (std::uint32_t n : numbers) {
        auto m = std::make_unique<MessageRecord>();
        m->msgno = n;
        if (ar.a->load_msg(*m) != 1) {
            out[n] = "<unreadable>";
            continue;
        }
        if (m->attr.word[1] & ftn_attr::w1::DEL) continue;
        out[n] = tag_of(m->text);
    }
    ar.a->close();
    return out;
}

// True when message `n` carries the header change of Op::header.
inline bool header_changed(Format f, const fs::path& dir, std::uint32_t n) {
    Area ar(f, dir);
    ar.a->open();
    auto m = std::make_unique<MessageRecord>();
    m->msgno = n;
    const bool changed = ar.a->load_msg(*m) == 1 && (m->attr.word[0] & ftn_attr::w0::RCV) != 0;
    ar.a->close();
    return changed;
}

// Live JAM headers as a reader that walks the header file finds them (number
// -> count): each must be one the index names, each number once.
inline std::map<std::uint32_t, int> jam_live_headers(const fs::path& dir) {
    std::map<std::uint32_t, int> out;
    const fs::path p = dir / "base.jhr";
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return out;
    vfile f(p.string(), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    std::uint64_t at = jam::kBaseHeaderSize;
    for (int guard = 0; guard < 1000000 && at + jam::kMsgHeaderSize <= size; ++guard) {
        std::array<std::uint8_t, jam::kMsgHeaderSize> b{};
        if (vfile_read_at(f, at, b.data(), b.size()) != b.size()) break;
        jam::msg_header h;
        if (!h.load(b) || !h.signature_ok()) break;
        if (!(h.attribute & jam::attr::DELETED)) ++out[h.message_number];
        at += jam::kMsgHeaderSize + h.subfield_len;
    }
    return out;
}

inline std::uint32_t save_new(vmo_area& a, std::string_view tag, std::size_t filler) {
    auto m = std::make_unique<MessageRecord>();
    CopyField(m->from, "Sender");
    CopyField(m->to, "All");
    CopyField(m->subject, "subject");
    m->written = 1700000000;
    m->attr.word[0] = ftn_attr::w0::LOC;
    const std::string t = text_for(tag, filler);
    std::memcpy(SetMsgText(*m, t.size() + 1), t.c_str(), t.size() + 1);
    a.save_failure.clear();
    a.save_msg(SAVE_NEW, *m);
    return m->msgno;
}

// Runs one operation on an open area; true when the driver says it stored it.
inline bool run_op(vmo_area& a, Op op, std::uint32_t target, std::string_view tag) {
    if (op == Op::save_new) return save_new(a, tag, 3) != 0;
    auto m = std::make_unique<MessageRecord>();
    m->msgno = target;
    if (a.load_msg(*m) != 1) return false;
    a.save_failure.clear();
    if (op == Op::remove) {
        a.del_msg(*m);
    } else if (op == Op::header) {
        header_change c;
        c.set.word[0] = ftn_attr::w0::RCV;
        c.received = 1700000100;
        return a.update_hdr(target, c) == HDR_UPDATED;
    } else {
        const std::string t = text_for(tag, 40);
        std::memcpy(SetMsgText(*m, t.size() + 1), t.c_str(), t.size() + 1);
        a.save_msg(SAVE_EXISTING, *m);
    }
    return a.save_failure.empty();
}

// The base as it must read after a complete operation.
inline Contents expected_after(const Contents& before, Op op, std::uint32_t target,
                               const std::string& tag, std::uint32_t new_number) {
    Contents after = before;
    if (op == Op::save_new) after[new_number] = tag;
    if (op == Op::edit) after[target] = tag;
    if (op == Op::remove) after.erase(target);
    return after;
}

// A fresh base of three messages; their markers by number.
inline Contents make_base(Format f, const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Area ar(f, dir);
    ar.a->open();
    for (const char* t : {"one", "two", "three"}) save_new(*ar.a, t, 2);
    ar.a->close();
    return read_all(f, dir);
}

inline void copy_base(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// What one stopped operation left.
struct Outcome {
    bool killed = false;   // the child died at the armed step
    bool stored = false;   // the operation said it stored (fault mode)
    bool hit = false;      // the armed call failed (fault mode)
    bool before = false;   // reads as before
    bool after = false;    // reads as after
    bool next_ok = false;  // the next save is stored and everything else kept
    std::string detail;    // what differed
};

inline std::string describe(const Contents& c) {
    std::string s;
    for (const auto& [n, t] : c) s += std::to_string(n) + "=" + t + " ";
    return s;
}

// Runs `op` on the base in `dir` with a stop at changing call `nth`: SIGKILL
// in a forked child (`kill`), or the call failing with `error` in this
// process. Then reads the base and saves one more message.
inline Outcome stop_at(Format f, const fs::path& dir, Op op, std::uint32_t target, long nth,
                       bool kill, int error = EIO, pfile::FaultOn on = pfile::FaultOn::change) {
    Outcome out;
    const Contents before = read_all(f, dir);
    const bool marked_before = op == Op::header && header_changed(f, dir, target);
    const std::string tag = std::string(op_name(op)) + "-" + std::to_string(nth);
    std::uint32_t new_number = 0;
    if (kill) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            {
                Area ar(f, dir);
                ar.a->open();
                pfile::fault_arm({nth, EIO, true, on});
                run_op(*ar.a, op, target, tag);
                ar.a->close();
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    } else {
        Area ar(f, dir);
        ar.a->open();
        pfile::fault_arm({nth, error, false, on});
        out.stored = run_op(*ar.a, op, target, tag);
        out.hit = pfile::fault_hit();
        pfile::fault_disarm();
        ar.a->close();
    }
    const Contents now = read_all(f, dir);
    if (op == Op::save_new)
        for (const auto& [n, t] : now)
            if (!before.count(n)) new_number = n;
    out.before = now == before;
    out.after = op != Op::header && now == expected_after(before, op, target, tag, new_number);
    if (op == Op::header) {
        // The texts stay either way; the change is there after, not before.
        const bool marked = header_changed(f, dir, target);
        out.after = out.before && marked && !marked_before;
        out.before = out.before && marked == marked_before;
    }
    if (!out.before && !out.after)
        out.detail = "before: " + describe(before) + "| now: " + describe(now);

    // The next message is stored with a number of its own, and nothing is lost.
    {
        Area ar(f, dir);
        ar.a->open();
        const std::uint32_t n = save_new(*ar.a, "next", 1);
        ar.a->close();
        Contents later = read_all(f, dir);
        Contents want = now;
        want[n] = "next";
        out.next_ok = n != 0 && !now.count(n) && later == want;
        if (!out.next_ok) out.detail += " | next " + std::to_string(n) + ": " + describe(later);
    }
    if (f == Format::squish) {
        const auto r = squish::check_files((dir / "base").string(), true);
        if (!r.ok) {
            out.next_ok = false;
            out.detail += " | check: " + r.problem;
        }
    }
    if (f == Format::jam) {
        const auto live = jam_live_headers(dir);
        const Contents shown = read_all(f, dir);
        for (const auto& [n, count] : live)
            if (count != 1 || !shown.count(n)) {
                out.next_ok = false;
                out.detail += " | live header " + std::to_string(n) + " x" + std::to_string(count) +
                              " outside the index";
            }
    }
    if (f == Format::msg) {
        for (const auto& e : fs::directory_iterator(dir / "msgs"))
            if (e.is_regular_file() && e.path().extension() == ".msg" && e.file_size() == 0) {
                out.next_ok = false;
                out.detail += " | empty " + e.path().filename().string();
            }
    }
    return out;
}

// The calls of kind `on` an operation makes when nothing stops it.
inline long count_steps(Format f, const fs::path& dir, Op op, std::uint32_t target,
                        pfile::FaultOn on = pfile::FaultOn::change) {
    Area ar(f, dir);
    ar.a->open();
    pfile::fault_arm({0, EIO, false, on});
    run_op(*ar.a, op, target, "count");
    const long n = pfile::fault_steps();
    ar.a->close();
    pfile::fault_disarm();
    return n;
}

}  // namespace ikit
