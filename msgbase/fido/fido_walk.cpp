// *.MSG driver: the bulk walk over the stored messages, one open and one read
// for each message file, all opened by name in the area directory held open.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido/fido.h"
#include "platform/pfileat.h"

std::size_t FidoArea::walk_stored(std::span<const std::uint32_t> msgnos,
                                  const stored_visitor& visit) {
    vmo_track t("FidoArea::walk_stored");
    const pfile::DirAt dir(area_dir());
    if (!dir.ok()) return vmo_area::walk_stored(msgnos, visit);
    // No more of the text than a load takes.
    const std::size_t room = kFidoHeaderSize + msgbase_cfg.max_msg_size;
    std::vector<char> buf(std::min<std::size_t>(room, walk_read_ ? walk_read_ : 64 * 1024));
    std::size_t handed = 0;
    for (const std::uint32_t n : msgnos) {
        stored_message view;
        view.msgno = n;
        view.readable = false;
        std::string_view fields[3];
        // A file that cannot be opened here is left to the load, which says why.
        const int fd = n ? dir.open_read_exact(name_in_dir(n)) : -1;
        if (fd >= 0) {
            vfile f(fd);
            std::size_t got = pfile::read_at(fd, 0, buf.data(), buf.size());
            // A file longer than the buffer: the rest, up to what a load takes.
            while (got == buf.size() && buf.size() < room) {
                buf.resize(std::min(room, buf.size() * 4));
                got += pfile::read_at(fd, got, buf.data() + got, buf.size() - got);
            }
            if (got >= kFidoHeaderSize) {
                const std::string_view all(buf.data(), got);
                auto field = [&](std::size_t at, std::size_t width) {
                    const std::string_view s = all.substr(at, width);
                    return s.substr(0, std::min(s.find('\0'), s.size()));
                };
                // From, to and subject as the load cuts them.
                fields[0] = field(0, 35);
                fields[1] = field(36, 35);
                fields[2] = field(72, 71);
                view.fields = fields;
                view.text = all.substr(kFidoHeaderSize);
                view.readable = true;
            }
        }
        ++handed;
        if (!visit(view)) break;
    }
    return handed;
}
