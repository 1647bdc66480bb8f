// Feeding fuzz input to a reader of other programs' area files: the input
// becomes the reader's files in a scratch directory of this process, and the
// reader runs on it through its program word. Every area it defines must
// carry texts that fit their fields.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "fuzz_files.h"
#include "lib/crc.h"
#include "lib/hooks.h"

namespace import_fuzz {

inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        const auto d = vrn_fuzz::process_dir() / "import";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline bool check_area(AreaDef& def) {
    if (def.echo_id.size() > AreaDef::kEchoIdWidth || def.desc.size() > AreaDef::kDescWidth ||
        def.path.size() > AreaDef::kPathWidth || def.origin.size() > AreaDef::kOriginWidth)
        std::abort();
    return true;
}

// The first 2 * (files - 1) bytes give the sizes of all files but the last
// (little-endian 16-bit, cut to what follows); the last file takes the rest.
inline void run(const char* word, std::initializer_list<const char*> names,
                const std::uint8_t* data, std::size_t size) {
    const auto& dir = scratch_dir();
    vrn_fuzz::empty_dir(dir);
    const std::size_t heads = 2 * (names.size() - 1);
    std::size_t at = std::min(heads, size);
    std::size_t i = 0;
    for (const char* name : names) {
        std::size_t n = size - at;
        if (i + 1 < names.size()) {
            const std::size_t want =
                2 * i + 1 < size ? data[2 * i] | (std::size_t{data[2 * i + 1]} << 8) : 0;
            n = std::min(n, want);
        }
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
        at += n;
        ++i;
    }
    vhooks::add_area_def = &check_area;
    vhooks::foreign_cfg_file = nullptr;
    vhooks::cfg_error = [](std::string_view) {};
    area_importer imp;
    imp.fido_msg_type = 16;
    // The readers' console lines are not wanted here.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    imp.read_areafile(keyword_hash(word), dir.string() + "/ -NOCHK");
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, 1);
        ::close(saved);
    }
}

}  // namespace import_fuzz
