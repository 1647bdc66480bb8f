// QWK packet reading: CONTROL.DAT and MESSAGES.DAT from the same bytes; every
// message's text lies inside the packet and has the size its blocks announce.
#include <cstdlib>
#include <string_view>

#include "app/veqwk.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(qwk) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QwkControl control = ParseQwkControl(bytes);
    if (control.bbs_id.size() > 8) std::abort();
    for (const auto& c : control.conferences)
        if (c.second.size() > 20) std::abort();
    QwkPacketReader reader(bytes);
    QwkPacketMsg m;
    std::size_t walked = kQwkBlock;
    while (reader.next(m) == QwkPacketReader::Message) {
        if (m.blocks == 0 || m.text.size() != (m.blocks - 1) * kQwkBlock) std::abort();
        if (m.text.data() < bytes.data() || m.text.data() + m.text.size() > bytes.data() + size)
            std::abort();
        walked += m.blocks * kQwkBlock;
        if (walked > size) std::abort();
        QwkWrittenTime(m.date, m.time);
    }
    return 0;
}
