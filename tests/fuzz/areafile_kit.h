// Shared by the fuzz targets of the area-list readers: the input is cut into
// the reader's files (each but the last behind a u16 length), written into a
// fresh directory, and the reader runs on it through its program word with
// every configuration service left unset. "@DIR@" in a file stands for the
// directory, so that a seed can name the files beside it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "arealists/importer.h"
#include "fuzz_files.h"
#include "lib/crc.h"
#include "lib/hooks.h"

namespace areafile_fuzz {

inline std::vector<std::string> chunks(const std::uint8_t* data, std::size_t size,
                                       std::size_t count) {
    std::vector<std::string> out;
    std::size_t p = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t n = 0;
        if (p + 2 <= size) n = data[p] | std::size_t{data[p + 1]} << 8;
        p = std::min(size, p + 2);
        n = std::min(n, size - p);
        out.emplace_back(reinterpret_cast<const char*>(data + p), n);
        p += n;
    }
    out.emplace_back(reinterpret_cast<const char*>(data + p), size - p);
    return out;
}

using Parts = std::vector<std::string>;

// Writes the files (names relative to the directory) and runs the reader of
// the word on the line text, in which "@" stands for the directory. `adjust`,
// when given, may change the files' bytes first. The directory is the
// process's own (under TMPDIR), emptied for each input.
inline void run(const std::uint8_t* data, std::size_t size, const char* word,
                std::initializer_list<const char*> names, std::string line = "@",
                const std::function<void(Parts&)>& adjust = {}) {
    namespace fs = std::filesystem;
    const fs::path dir = vrn_fuzz::process_dir() / "areafile";
    vrn_fuzz::empty_dir(dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    auto parts = chunks(data, size, names.size());
    if (adjust) adjust(parts);
    std::size_t i = 0;
    for (const char* name : names) {
        fs::create_directories((dir / name).parent_path());
        std::string bytes = parts[i++];
        for (std::size_t at; (at = bytes.find("@DIR@")) != std::string::npos;)
            bytes.replace(at, 5, dir.string());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    for (std::size_t at; (at = line.find('@')) != std::string::npos;)
        line.replace(at, 1, dir.string());
    vhooks::add_area_def = nullptr;
    vhooks::cfg_error = [](std::string_view) {};
    area_importer imp;
    imp.area_path = dir.string() + "/";
    imp.fido_msg_type = 16;
    imp.read_areafile(keyword_hash(word), line);
    vhooks::cfg_error = nullptr;
}

}  // namespace areafile_fuzz
