#include "platform/ppath.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ppath {

namespace {

bool is_sep(char c) {
    return c == '/' || c == '\\';
}

bool has_drive(std::string_view p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string uppered(std::string_view name) {
    std::string u(name);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Directory listings for the case-insensitive lookup, checked against the
// directory's modification time so that new files are seen at once. Only the
// names in mixed case are kept: a name all in small or all in capital letters
// is looked at under that spelling when the listing says the directory has
// such names, so a directory of 100,000 messages costs no memory per message.
// Of twins that differ in case the one in capitals sorts first, the one in
// small letters last: the choice between them is the same as in a sorted
// listing of them all.
struct CachedDir {
    struct timespec mtime {};
    // By folded name; twins sorted.
    std::unordered_map<std::string, std::vector<std::string>> mixed;
    bool any_lower = false, any_upper = false;

    void add(std::string_view name) {
        const std::string f = folded(name);
        if (f == name) {
            any_lower = true;
            return;
        }
        if (uppered(name) == name) {
            any_upper = true;
            return;
        }
        auto& twins = mixed[f];
        auto at = std::lower_bound(twins.begin(), twins.end(), name);
        if (at == twins.end() || *at != name) twins.emplace(at, name);
    }
    // A name in one case only is looked at when asked for; the flags stay.
    void remove(std::string_view name) {
        auto it = mixed.find(folded(name));
        if (it == mixed.end()) return;
        auto& twins = it->second;
        auto at = std::lower_bound(twins.begin(), twins.end(), name);
        if (at != twins.end() && *at == name) twins.erase(at);
        if (twins.empty()) mixed.erase(it);
    }
    // The entry of the directory `dir` (held open by dir_fd when not -1)
    // that `name` names without regard to case, or nothing. An answer that
    // would be `name` itself is not looked for: the caller has it already.
    std::optional<std::string> find(std::string_view name, const std::string& dir,
                                    int dir_fd) const {
        const std::string f = folded(name);
        auto present = [&](const std::string& n) {
            struct stat st;
            return dir_fd >= 0 ? ::fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                               : ::lstat((dir == "." ? n : dir + n).c_str(), &st) == 0;
        };
        if (any_upper) {
            std::string u = uppered(name);
            if (u != f && present(u)) return u;
        }
        if (auto it = mixed.find(f); it != mixed.end()) return it->second.front();
        if (any_lower && f != name && present(f)) return f;
        return std::nullopt;
    }
};

constexpr std::size_t kCacheMax = 64;
std::unordered_map<std::string, CachedDir>& cache() {
    static std::unordered_map<std::string, CachedDir> c;
    return c;
}

// The cache's key for a directory as resolve() spells it ("" is ".").
std::string dir_key(std::string_view dir) {
    return dir.empty() ? std::string(".") : std::string(dir);
}

// The directory's state, from `dir_fd` when it holds the directory open.
int stat_dir(const std::string& dir, int dir_fd, struct stat& st) {
    return dir_fd >= 0 ? ::fstat(dir_fd, &st) : ::stat(dir.c_str(), &st);
}

const CachedDir* listing(const std::string& dir, int dir_fd = -1) {
    const std::string d = dir_key(dir);
    struct stat st;
    if (stat_dir(d, dir_fd, st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto& c = cache();
    auto it = c.find(d);
    if (it != c.end() && same_time(it->second.mtime, st.st_mtim)) return &it->second;
    DIR* dh = ::opendir(d.c_str());
    if (!dh) return nullptr;
    CachedDir cd;
    cd.mtime = st.st_mtim;
    while (struct dirent* e = ::readdir(dh)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") cd.add(n);
    }
    ::closedir(dh);
    if (c.size() >= kCacheMax && it == c.end()) c.clear();
    auto& slot = c[d];
    slot = std::move(cd);
    return &slot;
}

// Whether the directory `dir` (held open by dir_fd when not -1) has an entry
// `name` in any case: the name itself, else through the cached listing.
bool listed_in_any_case(const std::string& dir, std::string_view name, int dir_fd) {
    const std::string exact(name);
    struct stat st;
    if (dir_fd >= 0 ? ::fstatat(dir_fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                    : exists(dir == "." ? exact : dir + exact))
        return true;
    if (name == "." || name == "..") return false;
    const CachedDir* names = listing(dir, dir_fd);
    return names && names->find(name, dir_key(dir), dir_fd).has_value();
}

}  // namespace

std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string to_native(std::string_view path) {
    std::string out;
    std::string_view rest = path;
    if (has_drive(rest)) {
        rest.remove_prefix(2);
        while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
        out = home_dir();
        if (!rest.empty() && out.back() != '/') out += '/';
    } else if (!rest.empty() && rest.front() == '~' && (rest.size() == 1 || is_sep(rest[1]))) {
        rest.remove_prefix(1);
        out = home_dir();
        if (!rest.empty() && !out.empty() && out.back() == '/') rest.remove_prefix(1);
    }
    out.reserve(out.size() + rest.size());
    for (char c : rest) out += (c == '\\') ? '/' : c;
    return out;
}

bool is_absolute(std::string_view path) {
    if (path.empty()) return false;
    if (is_sep(path.front())) return true;
    if (path.front() == '~' && (path.size() == 1 || is_sep(path[1]))) return true;
    return has_drive(path) && path.size() >= 3 && is_sep(path[2]);
}

std::string resolve(std::string_view path) {
    std::string native = to_native(path);
    if (native.empty() || exists(native)) return native;

    // Mostly the directory is spelt right and only the last name is new or
    // differs in case: one look at the directory instead of one per component.
    const std::size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash + 1 < native.size()) {
        const std::string_view last = std::string_view(native).substr(slash + 1);
        std::string dir = native.substr(0, slash + 1);
        const CachedDir* names = last != "." && last != ".." ? listing(dir) : nullptr;
        if (names) {
            const auto hit = names->find(last, dir_key(dir), -1);
            return hit ? dir + *hit : native;
        }
    }

    std::string cur;
    std::size_t pos = 0;
    if (native.front() == '/') {
        cur = "/";
        pos = 1;
    }
    while (pos <= native.size()) {
        std::size_t end = native.find('/', pos);
        if (end == std::string::npos) end = native.size();
        std::string_view comp(native.data() + pos, end - pos);
        const bool last = end == native.size();
        if (!comp.empty()) {
            std::string cand = cur + std::string(comp);
            if (comp != "." && comp != ".." && !exists(cand)) {
                const CachedDir* names = listing(cur);
                const auto hit =
                    names ? names->find(comp, dir_key(cur), -1) : std::optional<std::string>();
                if (!hit) {
                    // Nothing further can exist below a missing component.
                    cur += native.substr(pos);
                    return cur;
                }
                cand = cur + *hit;
            }
            cur = std::move(cand);
        }
        if (last) break;
        cur += '/';
        pos = end + 1;
    }
    return cur;
}

std::string resolve_new(std::string_view path, bool& dir_current, int dir_fd) {
    dir_current = false;
    const std::string native = to_native(path);
    const std::size_t slash = native.rfind('/');
    if (slash == std::string::npos || slash + 1 >= native.size()) return resolve(path);
    const std::string_view last = std::string_view(native).substr(slash + 1);
    if (last == "." || last == "..") return resolve(path);
    std::string dir = native.substr(0, slash + 1);
    const CachedDir* names = listing(dir, dir_fd);
    if (!names) return resolve(path);
    dir_current = true;
    // An exact name is in the listing too: the creation that never replaces
    // refuses it, as it refuses a twin that differs in case.
    const auto hit = names->find(last, dir_key(dir), dir_fd);
    return hit ? dir + *hit : native;
}

bool exists_in_any_case(std::string_view path, int dir_fd) {
    const std::string native = to_native(path);
    const std::size_t slash = native.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(native)
                                      : std::string_view(native).substr(slash + 1);
    if (name.empty()) return false;
    // A directory already listed (a large one, met before) is looked at
    // through that listing: reading its first names again would cost a file
    // system that hashes its names the whole directory each time.
    if (cache().contains(dir_key(dir))) return listed_in_any_case(dir, name, dir_fd);
    const bool own = dir_fd < 0;
    const int fd = own ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : dir_fd;
    if (fd < 0) return false;
    const auto same = [name](const char* entry) {
        std::size_t i = 0;
        for (; i < name.size() && entry[i]; ++i)
            if (std::tolower(static_cast<unsigned char>(entry[i])) !=
                std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        return i == name.size() && !entry[i];
    };
    alignas(struct dirent64) char buf[8192];
    bool found = false;
    for (int pass = 0;; ++pass) {
        const ssize_t got = ::getdents64(fd, buf, sizeof buf);
        if (got <= 0) break;
        // A directory of more than a buffer of names (many bases side by
        // side) is looked at through the cached listing, read once for all
        // of them, instead of once a base.
        if (pass > 0) {
            const bool listed = listed_in_any_case(dir, name, fd);
            if (own) ::close(fd);
            return listed;
        }
        for (ssize_t at = 0; at < got && !found;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            const std::size_t len = e->d_reclen;
            if (len == 0 || at + static_cast<ssize_t>(len) > got) break;
            found = same(e->d_name);
            at += static_cast<ssize_t>(len);
        }
        if (found) break;
    }
    if (own) ::close(fd);
    return found;
}

void clear_cache() {
    cache().clear();
}

dir_change::dir_change(std::string_view path) : dir_change(path, false) {
    if (name_.empty() || name_ == "." || name_ == "..") return;
    auto& c = cache();
    auto it = c.find(dir_);
    if (it == c.end()) return;
    struct stat st;
    current_ = ::stat(dir_.c_str(), &st) == 0 && same_time(it->second.mtime, st.st_mtim);
}

dir_change::dir_change(std::string_view path, bool dir_current, int dir_fd) : dir_fd_(dir_fd) {
    const std::size_t slash = path.rfind('/');
    dir_ =
        dir_key(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    name_ = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") return;
    current_ = dir_current && cache().contains(dir_);
}

bool dir_change::same_dir(std::string_view a, std::string_view b) {
    const std::size_t sa = a.rfind('/'), sb = b.rfind('/');
    const std::string_view da = sa == std::string_view::npos ? std::string_view() : a.substr(0, sa);
    const std::string_view db = sb == std::string_view::npos ? std::string_view() : b.substr(0, sb);
    return da == db;
}

void dir_change::update(bool exists, std::string_view path, std::string_view old_name) {
    if (!current_) return;
    if (!path.empty())
        name_ = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    current_ = false;
    auto& c = cache();
    auto it = c.find(dir_);
    if (it == c.end()) return;
    struct stat st;
    if (stat_dir(dir_, dir_fd_, st) != 0) {
        c.erase(it);
        return;
    }
    if (!old_name.empty()) it->second.remove(old_name);
    if (exists)
        it->second.add(name_);
    else
        it->second.remove(name_);
    it->second.mtime = st.st_mtim;
}

std::string expand_env(std::string_view text, std::size_t max_len, int* count, bool* truncated) {
    std::string out;
    int n = 0;
    bool cut = false;
    auto append = [&](std::string_view s) {
        if (out.size() + s.size() > max_len) {
            out.append(s.substr(0, max_len - out.size()));
            cut = true;
        } else {
            out.append(s);
        }
    };

    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '~' && (rest.size() == 1 || is_sep(rest[1]))) {
        if (const char* h = std::getenv("HOME")) {
            append(h);
            rest.remove_prefix(1);
            ++n;
        }
    }
    while (!rest.empty() && !cut) {
        std::size_t a = rest.find('%');
        if (a == std::string_view::npos) {
            append(rest);
            break;
        }
        std::size_t b = rest.find('%', a + 1);
        if (b == std::string_view::npos) {
            append(rest);
            break;
        }
        append(rest.substr(0, a));
        std::string name(rest.substr(a + 1, b - a - 1));
        const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
        if (v) append(v);
        ++n;
        rest.remove_prefix(b + 1);
    }
    if (count) *count = n;
    if (truncated) *truncated = cut;
    return out;
}

bool wild_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative glob with one backtrack point for the last '*'.
    auto match = [](std::string_view p, std::string_view s) {
        std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
        while (si < s.size()) {
            if (pi < p.size() &&
                (p[pi] == '?' ||
                 (p[pi] != '*' && std::tolower(static_cast<unsigned char>(p[pi])) ==
                                      std::tolower(static_cast<unsigned char>(s[si]))))) {
                ++pi;
                ++si;
            } else if (pi < p.size() && p[pi] == '*') {
                star = pi++;
                mark = si;
            } else if (star != std::string_view::npos) {
                pi = star + 1;
                si = ++mark;
            } else {
                return false;
            }
        }
        while (pi < p.size() && p[pi] == '*') ++pi;
        return pi == p.size();
    };
    if (match(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace ppath

namespace ppath {

std::string current_dir() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return "./";
    std::string d(buf);
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

std::string program_dir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace ppath
