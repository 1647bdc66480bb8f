// Paths on Linux for a program whose paths come from DOS/OS/2-style configurations:
// separator conversion, drive letters, leading "~", %NAME% expansion, and finding
// existing files whose names differ in case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ppath {

// The user's home directory ($HOME, else the password entry, else "/").
std::string home_dir();

// The process's current directory with a trailing "/"; "./" when unknown.
std::string current_dir();

// The directory of the running program, without a trailing separator; empty
// when it cannot be found.
std::string program_dir();

// A path as Linux uses it: every '\' becomes '/'; a leading "~" or "~/" becomes $HOME;
// a drive letter ("C:\FIDO\", "C:FIDO") is dropped and the rest taken relative to $HOME.
std::string to_native(std::string_view path);

// True when the path begins with '/', a leading "~" or a drive letter with a separator.
bool is_absolute(std::string_view path);

// The path under which to open `path`: to_native, then every component that does
// not exist as spelt is looked up without regard to case in its directory. Missing
// components (a file about to be created) keep their exact spelling.
std::string resolve(std::string_view path);

// The path under which to create the new file `path`, which seldom exists yet:
// like resolve, but when its directory exists as spelt the last name is looked
// up (without case) in that directory's listing alone, with no look at the name
// itself. `dir_current` says whether that listing was then current, which a
// dir_change made for the result takes over instead of looking again.
// `dir_fd`, when not -1, holds that directory open: it is looked at through the
// descriptor instead of by its path.
std::string resolve_new(std::string_view path, bool& dir_current, int dir_fd = -1);

// Whether the directory of `path` holds an entry of its last name in any
// case: one pass over a small directory, not kept (for a look made once per
// directory, where resolve()'s cached listing would cost more than it saves);
// a large one is looked at through that cached listing. `dir_fd`, when not
// -1, holds that directory open, not read from yet; it is left open.
bool exists_in_any_case(std::string_view path, int dir_fd = -1);

// Forgets the cached directory listings used by resolve().
void clear_cache();

// A name this program adds to or removes from a directory. Made just before the
// change (with the resolved path), it notes whether resolve()'s listing of the
// directory is current; told after the change succeeded, it updates that
// listing and its time instead of leaving the whole directory to be read again,
// so a writer adding messages one by one stays linear. A listing that was not
// current is left alone: the next lookup reads the directory.
class dir_change {
  public:
    explicit dir_change(std::string_view path);
    // The same when resolve_new(path) has just said whether the listing is
    // current: no second look at the directory. `dir_fd` as for resolve_new.
    dir_change(std::string_view path, bool dir_current, int dir_fd = -1);
    // The file now exists; `path` names it when the change chose the name (a
    // temporary file's), else the name given at the start stands.
    void added(std::string_view path = {}) { update(true, path, {}); }
    void removed() { update(false, {}, {}); }
    // The file was renamed to `path` in the same directory.
    void renamed(std::string_view path) {
        const std::string old = name_;
        update(true, path, old);
    }
    // True when two paths name entries of the same directory (as spelt).
    static bool same_dir(std::string_view a, std::string_view b);

  private:
    void update(bool exists, std::string_view path, std::string_view old_name);
    std::string dir_, name_;
    bool current_ = false;
    int dir_fd_ = -1;
};

// Expands "%NAME%" environment references once, left to right (values are not
// rescanned, so a value holding its own reference cannot loop; an unset name counts
// as empty; a lone '%' stays), then a leading "~" or "~/" into $HOME. The result
// holds at most `max_len` characters; `truncated` (when given) says whether it was cut.
// `count` (when given) receives the number of replacements.
std::string expand_env(std::string_view text, std::size_t max_len, int* count = nullptr,
                       bool* truncated = nullptr);

// ASCII case-insensitive match of a name against a DOS wildcard pattern ('*', '?').
// "*.*" matches every name, and a trailing ".*" also matches a name without extension.
bool wild_match(std::string_view pattern, std::string_view name);

}  // namespace ppath
