// Random lines from a text file and its index.
#include "app/config/random_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "platform/pfile.h"

namespace {

// A line is read in pieces of at most this many bytes; each piece counts as a line.
constexpr int kPieceRoom = 512;
constexpr std::uint32_t kStampMagic = 0x54445356;  // "VSDT"
constexpr std::uint32_t kStampVersion = 1;
// The sum of the fields write_stamp() puts out: 4 + 4 + 8 + 4 + 8 + 8 bytes. read_stamp() accepts
// no other length, so a new field changes this number and should raise the version.
constexpr std::size_t kStampSize = 36;

int share_mode() {
    // Falls back to denying nothing when no configuration is loaded, so the functions here also
    // work without one.
    return cfg ? cfg->paths.share_mode : kShareDenyNone;
}

std::string with_extension(std::string_view file, std::string_view ext) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::size_t dot = file.rfind('.');
    std::string out(file);
    // A dot counts only when it comes after the last separator. "quotes.txt" becomes "quotes.sdx",
    // while "dir.d/quotes" keeps its directory and becomes "dir.d/quotes.sdx".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        out.resize(dot);
    out += ext;
    return out;
}

std::string full_name(std::string_view name) {
    const std::string home = CfgHomeDir();
    if (home.empty()) return std::string(name);
    std::string dir = home;
    // The home directory may come without a trailing separator, and the prefix has to end in one.
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    return prefix_path(dir, name);
}

// What the index was built from.
struct Stamp {
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    std::int64_t text_size = 0;
    // Length of the index in bytes. It exposes an index that was shortened or replaced while the
    // text stayed the same.
    std::uint64_t index_size = 0;
    bool operator==(const Stamp&) const = default;
};

// Gives an empty result both for a file that cannot be opened and for one longer than the limit,
// so callers compare the size with what they expected.
std::vector<std::uint8_t> read_whole(const std::string& name, std::size_t limit) {
    std::vector<std::uint8_t> out;
    vfile f(name, "rb", share_mode());
    if (!f.isopen()) return out;
    std::uint8_t chunk[4096];
    for (;;) {
        const std::size_t n = f.fread(chunk, 1, sizeof chunk);
        if (n == 0) break;
        if (out.size() + n > limit) return {};
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

// Wrong length, magic or version all count as no stamp, which leads to a rebuild. The fields are
// read in the order write_stamp() uses.
bool read_stamp(const std::string& name, Stamp& s) {
    const auto bytes = read_whole(name, kStampSize);
    if (bytes.size() != kStampSize) return false;
    vbytes::ByteReader r(bytes.data(), bytes.size());
    if (r.u32() != kStampMagic || r.u32() != kStampVersion) return false;
    s.mtime_sec = static_cast<std::int64_t>(r.u64());
    s.mtime_nsec = static_cast<std::int64_t>(r.u32());
    s.text_size = static_cast<std::int64_t>(r.u64());
    s.index_size = r.u64();
    return r.ok();
}

void write_stamp(const std::string& name, const Stamp& s) {
    std::vector<std::uint8_t> bytes;
    vbytes::ByteWriter w(bytes);
    w.u32(kStampMagic).u32(kStampVersion);
    // Nanoseconds stay below 1,000,000,000, so 32 bits hold them.
    w.u64(static_cast<std::uint64_t>(s.mtime_sec)).u32(static_cast<std::uint32_t>(s.mtime_nsec));
    w.u64(static_cast<std::uint64_t>(s.text_size)).u64(s.index_size);
    // The result is not looked at: without a matching stamp, the next call simply scans the text
    // again.
    pfile::write_file_atomic(name, std::span<const std::uint8_t>(bytes));
}

// Fills in only what concerns the text; index_size is left for the caller to set before comparing.
// Anything but a regular file is refused.
bool stamp_of(const std::string& text, Stamp& s) {
    pfile::FileStat st;
    if (pfile::stat_path(text, st) != 0 || !st.is_file) return false;
    s.mtime_sec = static_cast<std::int64_t>(st.mtime.tv_sec);
    s.mtime_nsec = static_cast<std::int64_t>(st.mtime.tv_nsec);
    s.text_size = st.size;
    return true;
}

std::vector<std::uint32_t> decode_index(const std::vector<std::uint8_t>& bytes) {
    // Only whole entries count: an index of 10 bytes gives 2 offsets and its last 2 bytes are
    // ignored.
    std::vector<std::uint32_t> out(bytes.size() / 4);
    vbytes::ByteReader r(bytes.data(), out.size() * 4);
    for (auto& o : out) o = r.u32();
    return out;
}

// Reads the whole text once and lists where each piece begins.
std::vector<std::uint32_t> scan_offsets(vfile& text) {
    std::vector<std::uint32_t> offsets;
    char piece[kPieceRoom];
    text.fseek(0, SEEK_SET);
    for (;;) {
        // The position has to be taken before the read, since the read moves it to the start of
        // the next piece.
        const long long at = text.ftell();
        // The index stores 32-bit offsets, so lines starting beyond that range are left out rather
        // than wrapped to a wrong place.
        if (at < 0 || at > std::numeric_limits<std::uint32_t>::max()) break;
        if (!text.fgets(piece, kPieceRoom)) break;
        offsets.push_back(static_cast<std::uint32_t>(at));
    }
    return offsets;
}

std::mt19937& generator() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

std::size_t draw(std::size_t n) {
    static std::mutex m;
    // Drawing changes the generator's state, which all threads share, so each draw holds the lock.
    std::lock_guard<std::mutex> lock(m);
    // Both bounds are inclusive: n = 3 gives 0, 1 or 2. n must be at least 1, or n - 1 wraps
    // around; GetRandomLine() returns before this when there are no offsets.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator());
}

bool is_cut(unsigned char c) {
    // Covers blanks, line ends and the other control characters. The unsigned type matters, as a
    // signed char from 0x80 up would be negative and be cut as well.
    return c <= ' ';
}

std::string clean_line(std::string_view line) {
    std::size_t b = 0, e = line.size();
    while (b < e && is_cut(static_cast<unsigned char>(line[b]))) ++b;
    while (e > b && is_cut(static_cast<unsigned char>(line[e - 1]))) --e;
    line = line.substr(b, e - b);
    // A lone quote is kept, because the same character would otherwise serve as both ends. Blanks
    // inside the quotes also stay, since trimming is done before this.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    return std::string(line);
}

// Uses the stored index if its stamp still fits the text, and otherwise scans the open text and
// writes both companions anew. `text` must be open on the file called `text_name`.
std::vector<std::uint32_t> offsets_for(const std::string& text_name, vfile& text) {
    const std::string index_name = with_extension(text_name, ".sdx");
    const std::string stamp_name = with_extension(text_name, ".sdt");

    Stamp now;
    const bool have_stamp = stamp_of(text_name, now);
    if (have_stamp) {
        Stamp kept;
        const long long index_size = file_size(index_name);
        if (index_size >= 0 && read_stamp(stamp_name, kept)) {
            // The present index length goes in first, so that one comparison covers both the text
            // and the index.
            now.index_size = static_cast<std::uint64_t>(index_size);
            if (kept == now) {
                const auto bytes = read_whole(index_name, static_cast<std::size_t>(index_size));
                // The index may have changed since its length was taken; a different size leads to
                // the rebuild below.
                if (bytes.size() == static_cast<std::size_t>(index_size))
                    return decode_index(bytes);
            }
        }
    }

    std::vector<std::uint32_t> offsets = scan_offsets(text);
    std::vector<std::uint8_t> bytes;
    vbytes::ByteWriter w(bytes);
    for (std::uint32_t o : offsets) w.u32(o);
    // The index is written before its stamp, so that a stamp describes an index already in place.
    // If this write fails, the offsets still serve the present call.
    if (pfile::write_file_atomic(index_name, std::span<const std::uint8_t>(bytes)) != 0)
        return offsets;
    // A text changed while it was read gets no stamp, so the next call looks again.
    Stamp after;
    if (have_stamp && stamp_of(text_name, after)) {
        // The same length goes into both, so the comparison below is decided by the text's time
        // and size alone.
        now.index_size = after.index_size = bytes.size();
        if (after == now) write_stamp(stamp_name, now);
    }
    return offsets;
}

}  // namespace

std::string RandomLineIndexName(std::string_view text_file) {
    return with_extension(full_name(text_file), ".sdx");
}

std::string RandomLineStampName(std::string_view text_file) {
    return with_extension(full_name(text_file), ".sdt");
}

std::vector<std::uint32_t> RandomLineOffsets(std::string_view file_name) {
    if (file_name.empty()) return {};
    const std::string name = full_name(file_name);
    vfile text(name, "rb", share_mode());
    if (!text.isopen()) return {};
    return offsets_for(name, text);
}

// `out` is changed only when true is returned. A blank line in the text can be drawn too and gives
// an empty result with true.
bool GetRandomLine(std::string& out, std::size_t width, std::string_view file_name) {
    if (file_name.empty()) return false;
    const std::string name = full_name(file_name);
    vfile text(name, "rb", share_mode());
    if (!text.isopen()) return false;
    const std::vector<std::uint32_t> offsets = offsets_for(name, text);
    if (offsets.empty()) return false;
    const std::uint32_t at = offsets[draw(offsets.size())];
    char piece[kPieceRoom] = {};
    // Reads with the same room as scan_offsets(), so a piece ends where the scan ended it. An
    // offset that no longer leads to any text gives false.
    if (text.fseek(at, SEEK_SET) != 0 || !text.fgets(piece, kPieceRoom)) return false;
    std::string line = clean_line(std::string_view(piece, std::strlen(piece)));
    // Cut after cleaning, so removed blanks and quotes do not use up the width, which counts
    // bytes.
    if (line.size() > width) line.resize(width);
    out = std::move(line);
    return true;
}

char* GetRandomLine(char* buffer, std::size_t size, std::string_view file_name) {
    if (!buffer || size == 0) return buffer;
    std::string line;
    // One byte is held back for the terminator: a size of 1 gives an empty string.
    if (GetRandomLine(line, size - 1, file_name)) {
        std::memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = '\0';
    }
    return buffer;
}
