// A small compiler of Version 7 nodelist indexes for tests and benchmarks:
// from nodelist text it writes "NODEX.DAT" (node records with packed texts),
// "NODEX.NDX" (B-tree by address), "SYSOP.NDX" (B-tree by sysop, last name
// first) and, when asked, "NODEX.DTP" (the raw lines). It follows the format's
// own description and shares no code with the reader.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nodex_build {

// Both limits apply to leaves and index blocks alike: a block is closed when it has keys_per_block
// keys or when the next key would no longer fit in block_size bytes.
struct options {
    int keys_per_block = 1000;  // fewer keys per block give a deeper tree
    bool with_dtp = false;
    unsigned block_size = 512;
};

namespace detail {

inline void le16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// Packs three characters into one 16-bit word as digits of base 40, first character highest. "TEN"
// has the places 7, 1 and 3, so v is 7 * 1600 + 1 * 40 + 3 = 11243. The largest value, 62358 for
// "999", still fits in 16 bits.
inline std::string pack(std::string text) {
    static const std::string alphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
    while (text.size() % 3) text += ' ';
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        unsigned v = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + j])));
            // Lower case was folded above; a character outside the alphabet is packed as a blank.
            const std::size_t at = alphabet.find(c);
            v = v * 40 + static_cast<unsigned>(at == std::string::npos ? 0 : at);
        }
        le16(out, v);
    }
    return out;
}

struct node {
    std::uint16_t zone, net, node, point;
    std::uint16_t hub;
    unsigned flags;
    std::string system, location, sysop, phone, raw;
    unsigned baud;
    std::uint32_t dat_offset = 0;
};

// The bytes are stored in the tree as they are; data is the offset of the node's record in
// "NODEX.DAT".
struct key {
    std::string bytes;
    std::uint32_t data;
};

// Empty fields are kept, so a field's index is its place in the line, and underscores become
// blanks in every field.
inline std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c == '_' ? ' ' : c;
        }
    }
    f.push_back(cur);
    return f;
}

// Writes a B-tree of sorted keys: leaves chained left to right, then index
// levels whose refs lead to the blocks from their second on.
inline std::string btree(const std::vector<key>& keys, const options& o) {
    const unsigned bs = o.block_size;
    std::vector<std::string> blocks(1);  // block 0: control
    struct item {
        std::string key;
        std::uint32_t data, block;
    };
    // A block is a 16-byte head, the refs and then the key bytes. With 512 bytes and 6-byte keys a
    // leaf holds 35 keys, as each takes 8 + 6 bytes of the 496 left.
    auto fits = [bs](std::size_t n, std::size_t ref, std::size_t key_bytes) {
        return 16 + n * ref + key_bytes <= bs;
    };
    // One block from a run of refs.
    auto make = [&](std::uint32_t first_child, const std::vector<item>& refs, bool leaf) {
        std::string b;
        // The head: first child, previous block, next block, number of refs and a zero word, 16
        // bytes together, which is what fits() and key_at count on.
        le32(b, first_child);
        le32(b, 0);
        le32(b, 0);
        le16(b, static_cast<unsigned>(refs.size()));
        le16(b, 0);
        const std::size_t ref = leaf ? 8 : 12;
        // Key offsets count from the start of the block, and the keys begin behind the last ref.
        // In a leaf with two refs the first key is at 16 + 2 * 8 = 32.
        std::size_t key_at = 16 + refs.size() * ref;
        std::string keys_area;
        for (const item& r : refs) {
            le16(b, static_cast<unsigned>(key_at + keys_area.size()));
            le16(b, static_cast<unsigned>(r.key.size()));
            le32(b, r.data);
            if (!leaf) le32(b, r.block);
            keys_area += r.key;
        }
        b += keys_area;
        b.resize(bs, '\0');
        blocks.push_back(b);
        return static_cast<std::uint32_t>(blocks.size() - 1);
    };
    // The leaves.
    std::vector<item> level;  // first key of each block of the level below
    std::vector<std::uint32_t> leaf_numbers;
    for (std::size_t i = 0; i < keys.size();) {
        std::vector<item> run;
        std::size_t bytes = 0;
        while (i < keys.size() && static_cast<int>(run.size()) < o.keys_per_block &&
               fits(run.size() + 1, 8, bytes + keys[i].bytes.size())) {
            run.push_back({keys[i].bytes, keys[i].data, 0});
            bytes += keys[i].bytes.size();
            ++i;
        }
        // 0xFFFFFFFF in place of a first child marks the block as a leaf.
        const std::uint32_t n = make(0xFFFFFFFF, run, true);
        leaf_numbers.push_back(n);
        level.push_back({run.front().key, run.front().data, n});
    }
    // The neighbours are filled in afterwards because a leaf's successor has no number yet when
    // the leaf is made. Bytes 4 to 7 take the previous leaf and 8 to 11 the next; 0, the control
    // block's number, means there is none.
    for (std::size_t j = 0; j < leaf_numbers.size(); ++j) {
        std::string& b = blocks[leaf_numbers[j]];
        const std::uint32_t prev = j ? leaf_numbers[j - 1] : 0;
        const std::uint32_t next = j + 1 < leaf_numbers.size() ? leaf_numbers[j + 1] : 0;
        std::string p, q;
        le32(p, prev);
        le32(q, next);
        b.replace(4, 4, p);
        b.replace(8, 4, q);
    }
    // Index levels until one block remains.
    while (level.size() > 1) {
        std::vector<item> up;
        for (std::size_t i = 0; i < level.size();) {
            // The first block of a run becomes the first child and gets no ref. Its key is not
            // lost: it goes up with the new block and separates that block from its left neighbour
            // one level higher.
            const item first = level[i++];
            std::vector<item> run;
            std::size_t bytes = 0;
            while (i < level.size() && static_cast<int>(run.size()) < o.keys_per_block &&
                   fits(run.size() + 1, 12, bytes + level[i].key.size())) {
                run.push_back(level[i]);
                bytes += level[i].key.size();
                ++i;
            }
            // A last block of no refs would be an index block without keys.
            if (level.size() - i == 1 && run.size() >= 2) {
                // Gives the last ref back so that the leftover block gets company. With two keys
                // per block and four blocks, the first index block leads to 1 and 2, the second to
                // 3 and 4.
                run.pop_back();
                --i;
            }
            const std::uint32_t n = make(first.block, run, false);
            up.push_back({first.key, first.data, n});
        }
        level = up;
    }
    std::string control;
    le16(control, bs);
    // The root's block number. A single leaf is its own root, and an empty tree has 0.
    le32(control, level.empty() ? 0 : level.front().block);
    control.resize(bs, '\0');
    blocks[0] = control;
    std::string out;
    for (const std::string& b : blocks) out += b;
    return out;
}

}  // namespace detail

// Compiles nodelist text into the four files in `dir`.
inline void build(const std::string& nodelist, const std::filesystem::path& dir,
                  const options& o = {}) {
    using namespace detail;
    std::vector<node> nodes;
    // These carry over from line to line: a plain node line takes its zone, net and hub from the
    // headings above it.
    std::uint16_t zone = 0, net = 0, hub = 0;
    std::istringstream in(nodelist);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        const std::vector<std::string> f = split(line);
        // The code below reads fields 0 to 6 without a check, so shorter lines are skipped.
        if (f.size() < 7) continue;
        const std::string& kw = f[0];
        const auto num = static_cast<std::uint16_t>(std::strtoul(f[1].c_str(), nullptr, 10));
        node n{};
        unsigned flags = 0;
        std::uint16_t point = 0, number = num;
        if (kw == "Zone") {
            // A zone line also opens a net of the same number, so "Zone,2" gives the address
            // 2:2/0. The hub is cleared so that one from the net before does not carry over.
            zone = net = num;
            number = 0;
            hub = 0;
            flags |= 8;
        } else if (kw == "Region") {
            net = num;
            number = 0;
            hub = 0;
            flags |= 4;
        } else if (kw == "Host") {
            net = num;
            number = 0;
            hub = 0;
            flags |= 2;
        } else if (kw == "Hub") {
            hub = num;
            flags |= 1;
        } else if (kw == "Point") {
            point = num;
            // A point takes the node number of the record before it. That record may be a point
            // too, which had the same number copied, so a run of points stays with one node.
            number = nodes.empty() ? 0 : nodes.back().node;
            flags |= 0x1000;
        }
        std::string flag_text;
        for (std::size_t i = 7; i < f.size(); ++i) {
            if (f[i] == "CM") flags |= 0x10;
            flag_text += (flag_text.empty() ? "" : ",") + f[i];
        }
        n.zone = zone;
        n.net = net;
        n.node = number;
        n.point = point;
        // For a point this field carries the point number instead of the hub; the flag 0x1000 set
        // above tells the two apart.
        n.hub = point ? point : hub;
        n.flags = flags;
        n.system = f[2];
        n.location = f[3];
        n.sysop = f[4];
        n.phone = f[5];
        n.baud = static_cast<unsigned>(std::strtoul(f[6].c_str(), nullptr, 10));
        n.raw = line;
        nodes.push_back(n);
    }

    // "NODEX.DTP": a head, then per node a fixed part, the length and the line.
    std::string dtp = {0, 0, 0, 4, 2};
    // The raw lines are laid out first because each data record's text ends with the offset of its
    // line.
    std::vector<std::uint32_t> dtp_at;
    for (const node& n : nodes) {
        dtp_at.push_back(static_cast<std::uint32_t>(dtp.size()));
        dtp += std::string((n.flags & 0x1000) ? 4 : 6, '\0');
        le16(dtp, static_cast<unsigned>(n.raw.size()));
        dtp += n.raw;
    }

    std::string dat;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        node& n = nodes[i];
        // Taken before anything is appended, so it is the start of the record; both indexes are
        // built from it later.
        n.dat_offset = static_cast<std::uint32_t>(dat.size());
        // The texts are joined without separators; the three length bytes written below are what
        // divides them again.
        std::string text = n.system + n.sysop + n.location;
        if (o.with_dtp) {
            char hex[9];
            // Eight hexadecimal digits and the terminator fill the nine bytes. The first line is
            // at 5, behind the head, and gives "00000005".
            std::snprintf(hex, sizeof hex, "%08X", dtp_at[i]);
            text += hex;
        }
        const std::string packed = pack(text);
        le16(dat, n.zone);
        le16(dat, n.net);
        le16(dat, n.node);
        le16(dat, n.hub);
        le16(dat, 0);
        le16(dat, 0);
        le16(dat, n.flags);
        dat += '\0';  // modem type
        dat += static_cast<char>(n.phone.size());
        dat += '\0';  // no password
        dat += static_cast<char>(n.system.size());
        dat += static_cast<char>(n.sysop.size());
        dat += static_cast<char>(n.location.size());
        dat += static_cast<char>(packed.size());
        dat += static_cast<char>(n.baud / 300);
        dat += n.phone;
        dat += packed;
    }

    std::vector<key> by_address, by_name;
    for (const node& n : nodes) {
        std::string k;
        le16(k, n.zone);
        le16(k, n.net);
        le16(k, n.node);
        // A node's key has six bytes, a point's has eight.
        if (n.point) le16(k, n.point);
        by_address.push_back({k, n.dat_offset});
        // Split at the last blank: "John Q Public" becomes "Public, John Q". A name without a
        // blank is kept whole.
        const std::size_t blank = n.sysop.rfind(' ');
        const std::string name = blank == std::string::npos
                                     ? n.sysop
                                     : n.sysop.substr(blank + 1) + ", " + n.sysop.substr(0, blank);
        by_name.push_back({name, n.dat_offset});
    }
    // Compares the words as numbers, since stored low byte first, 256 would come before 1 as plain
    // bytes. A missing point counts as 0, which puts a node ahead of its points.
    auto address_less = [](const key& a, const key& b) {
        auto part = [](const std::string& s, std::size_t i) {
            return i * 2 + 1 < s.size()
                       ? static_cast<unsigned>(static_cast<unsigned char>(s[i * 2]) |
                                               static_cast<unsigned char>(s[i * 2 + 1]) << 8)
                       : 0u;
        };
        for (std::size_t i = 0; i < 4; ++i)
            if (part(a.bytes, i) != part(b.bytes, i)) return part(a.bytes, i) < part(b.bytes, i);
        return false;
    };
    auto name_less = [](const key& a, const key& b) {
        return std::lexicographical_compare(a.bytes.begin(), a.bytes.end(), b.bytes.begin(),
                                            b.bytes.end(), [](char x, char y) {
                                                return std::toupper(static_cast<unsigned char>(x)) <
                                                       std::toupper(static_cast<unsigned char>(y));
                                            });
    };
    // btree() does not sort, so the keys must be in order before it runs. The stable sort keeps
    // equal keys, such as two nodes of one sysop, in nodelist order.
    std::stable_sort(by_address.begin(), by_address.end(), address_less);
    std::stable_sort(by_name.begin(), by_name.end(), name_less);

    auto write = [&dir](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
    };
    write("NODEX.DAT", dat);
    write("NODEX.NDX", btree(by_address, o));
    write("SYSOP.NDX", btree(by_name, o));
    if (o.with_dtp) write("NODEX.DTP", dtp);
}

}  // namespace nodex_build
