// The text codecs: each input line through the base64, quoted-printable and
// uu/xx line decoders into a buffer of an input-chosen size, the base64
// encoder, and the whole text through the file decoder into a fresh directory.
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/codec.h"

VRN_FUZZ_TARGET(codecs) {
    if (size < 1) return 0;
    const std::size_t room = data[0] % 96 + 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<char> out(room);
    std::vector<char> wide(text.size() * 2 + 8);
    base64_engine b64;
    quoted_printable_engine qp;
    uucode_engine uu;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        b64.decode(out.data(), out.size(), line);
        qp.decode(out.data(), out.size(), line);
        uu.decode(out.data(), out.size(), line);
        uu.decode_data(out.data(), out.size(), line);
        base64_engine::encode(out.data(), out.size(), line.data(), line.size(), room & 1);
        base64_engine::encode(wide.data(), wide.size(), line.data(), line.size(), true);
    }
    vrn_fuzz::temp_dir dir;
    if (dir.ok()) uudecode_file(text, dir.path().string());
    return 0;
}
