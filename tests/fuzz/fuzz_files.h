// Helpers for fuzz targets that read files: the input cut into files, a fresh
// temporary directory, and a run of a message-base driver with the program's
// error exit turned into an exception the target catches.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/msg_numbers.h"
#include "lib/hooks.h"
#include "msgbase/area.h"
#include "msgbase/message.h"

namespace vrn_fuzz {

// The input as a row of chunks, each a 16-bit little-endian length and its
// bytes; a length past the end takes what is left.
class chunk_reader {
  public:
    chunk_reader(const std::uint8_t* data, std::size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}

    std::string_view next(std::size_t cap = 0xFFFF) {
        if (text_.size() < 2) {
            text_ = {};
            return {};
        }
        std::size_t n = static_cast<unsigned char>(text_[0]) |
                        static_cast<std::size_t>(static_cast<unsigned char>(text_[1])) << 8;
        text_.remove_prefix(2);
        if (n > text_.size()) n = text_.size();
        std::string_view out = text_.substr(0, n);
        text_.remove_prefix(n);
        return out.substr(0, cap);
    }
    std::string_view rest() const { return text_; }

  private:
    std::string_view text_;
};

// The inverse of chunk_reader, for the seed generator.
inline std::string pack_chunks(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        const std::size_t n = p.size() > 0xFFFF ? 0xFFFF : p.size();
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += p.substr(0, n);
    }
    return out;
}

inline std::string read_whole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_whole(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under the temporary directory, removed with everything in it.
class temp_dir {
  public:
    temp_dir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vrn_fuzz_XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~temp_dir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // Writes a file of the directory; empty bytes leave it absent.
    void put(std::string_view name, std::string_view bytes) const {
        if (!bytes.empty()) write_whole(path_ / name, bytes);
    }

  private:
    std::filesystem::path path_;
};

// The directory of this process under the temporary directory (TMPDIR), made
// once and removed at a normal exit: "<tmp>/vrn_fuzzproc_<pid>". A run that
// crashed leaves its directory behind; the next one removes those of processes
// that are gone.
inline const std::filesystem::path& process_dir() {
    static const std::filesystem::path dir = [] {
        namespace fs = std::filesystem;
        const fs::path tmp = fs::temp_directory_path();
        const std::string prefix = "vrn_fuzzproc_";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp, ec)) {
            const std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) != 0 || n.size() == prefix.size()) continue;
            char* end = nullptr;
            const long pid = std::strtol(n.c_str() + prefix.size(), &end, 10);
            if (*end || pid <= 0) continue;
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(e.path(), ec);
        }
        const fs::path d = tmp / (prefix + std::to_string(::getpid()));
        fs::create_directories(d, ec);
        return d;
    }();
    // Registered once the path is made, so that it runs before the path goes.
    [[maybe_unused]] static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(process_dir(), e);
        });
        return true;
    }();
    return dir;
}

// Removes everything inside a directory, keeping the directory.
inline void empty_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
}

// What the error exit throws while a guard is in place.
struct error_exit_thrown {
    int type;
};

// Installs the hooks a driver run needs (an error exit that throws, a lock
// prompt that gives up at once, a user name) and puts back what was there.
class driver_guard {
  public:
    driver_guard() : saved_exit_(vhooks::error_exit), saved_wait_(vhooks::wait_lock_retry) {
        vhooks::error_exit = [](int type) { throw error_exit_thrown{type}; };
        vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
            return count == 0 ? 1 : 0;
        };
        saved_cfg_ = msgbase_cfg;
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Joe Sysop", "All"};
        msgbase_cfg.max_msg_size = 64000;
    }
    ~driver_guard() {
        msgbase_cfg = saved_cfg_;
        vhooks::error_exit = saved_exit_;
        vhooks::wait_lock_retry = saved_wait_;
    }
    driver_guard(const driver_guard&) = delete;
    driver_guard& operator=(const driver_guard&) = delete;

  private:
    vhooks::ErrorExitFn saved_exit_;
    vhooks::WaitLockRetryFn saved_wait_;
    msgbase_settings saved_cfg_;
};

// Ends the run with a report when a driver disagrees with itself: a crash the
// fuzzer keeps and the replay fails on.
inline void require(bool ok, const char* what, std::uint32_t msgno) {
    if (ok) return;
    std::fprintf(stderr, "fuzz oracle: %s (message %u)\n", what, static_cast<unsigned>(msgno));
    std::abort();
}

// One message as a walk handed it, kept past the walk.
struct walked_message {
    std::uint32_t msgno = 0;
    bool readable = false;
    std::vector<std::string> fields;
    std::string text;
    bool operator==(const walked_message&) const = default;
};

inline std::vector<walked_message> walk_copy(vmo_area& a, std::span<const std::uint32_t> msgnos) {
    std::vector<walked_message> out;
    a.walk_stored(msgnos, [&out](const stored_message& m) {
        walked_message w;
        w.msgno = m.msgno;
        w.readable = m.readable;
        for (const std::string_view f : m.fields) w.fields.emplace_back(f);
        w.text = m.text;
        out.push_back(std::move(w));
        return true;
    });
    return out;
}

// The walk against the full load: of a message both read, the names and the
// subject the load gives begin a field the walk handed, and the walk's text up
// to its first line end (64 bytes at most) stands in the loaded text.
inline void check_walk_against_load(vmo_area& a, const std::vector<walked_message>& walked) {
    for (const walked_message& w : walked) {
        if (!w.readable) continue;
        auto m = std::make_unique<MessageRecord>();
        m->msgno = w.msgno;
        if (a.load_msg(*m) != 1) continue;
        for (const char* loaded : {m->from, m->to, m->subject}) {
            const std::string_view v(loaded);
            require(
                v.empty() || std::any_of(w.fields.begin(), w.fields.end(),
                                         [v](const std::string& f) { return f.starts_with(v); }),
                "a name or the subject of the load is in no field of the walk", w.msgno);
        }
        const std::string_view text = m->text ? std::string_view(m->text) : std::string_view();
        // A text the load cut at the largest size may have lost the walk's.
        if (text.size() + 256 >= msgbase_cfg.max_msg_size) continue;
        const std::string_view piece = std::string_view(w.text).substr(
            0, std::min<std::size_t>(w.text.find_first_of(std::string_view("\0\r\n", 3)), 64));
        require(text.find(piece) != std::string_view::npos, "the walk's text is not the load's",
                w.msgno);
    }
}

// Walks the messages both ways: the same messages alike either way, each as
// the load has it.
inline void check_walks(vmo_area& a, std::span<const std::uint32_t> msgnos) {
    const std::vector<std::uint32_t> back(msgnos.rbegin(), msgnos.rend());
    const std::vector<walked_message> forward = walk_copy(a, msgnos);
    std::vector<walked_message> backward = walk_copy(a, back);
    std::reverse(backward.begin(), backward.end());
    require(forward == backward, "the walks either way differ", 0);
    check_walk_against_load(a, forward);
}

// Saves a new message of the parts given; its number, 0 when not stored.
struct message_parts {
    std::string from, to, subject, text;
    bool operator==(const message_parts&) const = default;
};
inline std::uint32_t save_parts(vmo_area& a, const message_parts& p) {
    auto m = std::make_unique<MessageRecord>();
    CopyField(m->from, p.from.c_str());
    CopyField(m->to, p.to.c_str());
    CopyField(m->subject, p.subject.c_str());
    m->written = 1700000000;
    std::memcpy(SetMsgText(*m, p.text.size() + 1), p.text.c_str(), p.text.size() + 1);
    a.save_failure.clear();
    a.save_msg(SAVE_NEW, *m);
    return a.save_failure.empty() ? m->msgno : 0;
}
// The parts of a stored message as the load gives them; false when unreadable.
inline bool load_parts(vmo_area& a, std::uint32_t msgno, message_parts& out) {
    auto m = std::make_unique<MessageRecord>();
    m->msgno = msgno;
    if (a.load_msg(*m) != 1) return false;
    out = {m->from, m->to, m->subject, m->text ? m->text : ""};
    return true;
}

// Opens the area with lists of its own, runs `work` on it with its number
// list, and closes it. An error exit ends the work where it happened; the
// close is still tried when the open got through.
inline void with_open_area(vmo_area& a, const std::function<void(VTag& nums)>& work) {
    VTag nums, pm;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    bool opened = false;
    try {
        a.open();
        opened = true;
        work(nums);
    } catch (const error_exit_thrown&) {
    }
    try {
        if (opened && a.open_count > 0) a.close();
    } catch (const error_exit_thrown&) {
    }
    a.msgno_list = nullptr;
    a.pm_list = nullptr;
}

// Opens the area, counts and scans it, loads the header, the text and the
// dump of each message it lists (the first `max_msgs`), walks them both ways
// against the load, runs the personal-mail scan, looks up the user, and
// closes it. With `change`, what it does to the files of the open area (what
// another program does) is followed by a lock, a save and an unlock before the
// rest.
inline void exercise_area(vmo_area& a, std::uint32_t max_msgs = 64,
                          const std::function<void()>& change = {}) {
    with_open_area(a, [&](VTag& nums) {
        a.scan_area();  // the count only
        if (change) {
            change();
            a.lock();
            save_parts(a, {"Fuzz", "All", "changed", "\x01MSGID: 2:280/1 1\rtext\r"});
            a.unlock();
        }
        a.scan();  // the numbers
        const std::uint32_t n = nums.count() < max_msgs ? nums.count() : max_msgs;
        for (std::uint32_t i = 1; i <= n; ++i) {
            MessageRecord h;
            h.msgno = nums.at(i);
            a.load_hdr(h);
            MessageRecord m;
            m.msgno = nums.at(i);
            a.load_msg(m);
            MessageRecord d;
            d.msgno = nums.at(i);
            LineRecord* head = nullptr;
            a.make_dump_msg(&head, d);
            FreeLineList(head);
        }
        check_walks(a, nums.numbers().first(n));
        a.scan_area_pm();
        char name[64] = "Joe Sysop";
        a.user_lookup(name, sizeof name);
    });
}

// The count (or, with `personal`, the personal-mail) scan of an area that is
// not open, as the start-up scans run it; an error exit ends it.
inline void scan_unopened(vmo_area& a, bool personal) {
    VTag nums, pm;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    try {
        if (personal)
            a.scan_area_pm();
        else
            a.scan_area();
    } catch (const error_exit_thrown&) {
    }
    a.msgno_list = nullptr;
    a.pm_list = nullptr;
}

}  // namespace vrn_fuzz
