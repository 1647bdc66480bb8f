// Fuzzing the readers of other programs' files: the input is cut into the
// files a reader opens (each but the last behind a 16-bit length), written
// into a scratch directory, and the reader runs on it with areas counted.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "arealists/importer.h"
#include "fuzz_files.h"
#include "lib/crc.h"
#include "lib/hooks.h"

namespace import_fuzz {

inline std::size_t areas = 0;

// The process's directory under TMPDIR, emptied for each input.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = vrn_fuzz::process_dir() / "import_kit";
    vrn_fuzz::empty_dir(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the pieces of the input as the named files (a name of "" is left
// out) and what `fixed` writes into the emptied directory (files every input
// needs as they are), then reads the AREAFILE rest through the program word.
inline void run(const std::uint8_t* data, std::size_t size, const char* word,
                std::initializer_list<const char*> files, const std::string& rest,
                void (*fixed)(const std::filesystem::path& dir) = nullptr) {
    const auto& dir = scratch();
    if (fixed) fixed(dir);
    std::size_t pos = 0, i = 0;
    for (const char* name : files) {
        std::size_t n = size - pos;
        if (++i < files.size()) {
            n = 0;
            if (size - pos >= 2) n = data[pos] | (data[pos + 1] << 8), pos += 2;
            n = std::min(n, size - pos);
        }
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data + pos), static_cast<std::streamsize>(n));
        pos += n;
    }
    vhooks::add_area_def = [](AreaDef&) {
        ++areas;
        return true;
    };
    vhooks::cfg_error = [](std::string_view) {};
    area_importer imp;
    imp.area_path = dir.string() + "/";
    std::string line = rest;
    for (std::size_t at; (at = line.find("$DIR")) != std::string::npos;)
        line.replace(at, 4, dir.string());
    imp.read_areafile(keyword_hash(word), line);
    vhooks::add_area_def = nullptr;
    vhooks::cfg_error = nullptr;
}

}  // namespace import_fuzz
