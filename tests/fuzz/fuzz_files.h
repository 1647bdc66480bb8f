// Fuzz inputs that stand for a few files: the input is cut into chunks, each a
// little-endian u16 length and that many bytes (the last chunk takes what is
// left), written as the named files into a directory that holds no other file.
// The directory is made once per process (removing directories is slow on some
// file systems) and emptied of files for every input; it goes at exit.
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
        dir_ = Root::get().dir;
        clear();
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
    ~FuzzFiles() { clear(); }
    FuzzFiles(const FuzzFiles&) = delete;
    FuzzFiles& operator=(const FuzzFiles&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

  private:
    struct Root {
        std::filesystem::path dir;
        Root() {
            std::string tmpl = (std::filesystem::temp_directory_path() / "vrnfuzz.XXXXXX").string();
            if (!::mkdtemp(tmpl.data())) std::abort();
            dir = tmpl;
        }
        ~Root() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        static Root& get() {
            static Root root;
            return root;
        }
    };
    // Every file goes; directories stay for the next input.
    void clear() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_directory(ec)) std::filesystem::remove(it->path(), ec);
    }

    std::filesystem::path dir_;
};

}  // namespace vrn_fuzz
