// Fuzz inputs that stand for a few files: the input is cut into chunks, each a
// little-endian u16 length and that many bytes (the last chunk takes what is
// left), written as the named files into a fresh directory that goes away
// with the object.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace vrn_fuzz {

class FuzzFiles {
  public:
    FuzzFiles(const std::uint8_t* data, std::size_t size,
              std::initializer_list<const char*> names) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vrnfuzz.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        std::size_t at = 0;
        for (const char* name : names) {
            if (at > size) break;
            std::size_t n = size - at;
            if (n >= 2) {
                const std::size_t want = data[at] | data[at + 1] << 8;
                at += 2;
                n = std::min(want, size - at);
            } else {
                at = size;
                n = 0;
            }
            const auto p = dir_ / name;
            std::filesystem::create_directories(p.parent_path());
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
            at += n;
        }
    }
    ~FuzzFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FuzzFiles(const FuzzFiles&) = delete;
    FuzzFiles& operator=(const FuzzFiles&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

}  // namespace vrn_fuzz
