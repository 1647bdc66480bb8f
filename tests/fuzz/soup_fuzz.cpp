// SOUP packet reading: AREAS lines, the three message-file formats over the
// same bytes, and the header handling of each message found (no area is
// open, so nothing is saved): every message lies inside the file.
#include <cstdlib>
#include <string_view>

#include "app/vemsgs.h"
#include "app/vepacket.h"
#include "app/vesoup.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(soup) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::string_view line : PacketTextLines(bytes)) {
        SoupAreaLine l;
        if (ParseSoupAreasLine(line, l)) {
            SoupEncoding(l.encoding);
            IsBarePacketName(l.prefix);
        }
    }
    MessageRecord msg;
    for (SoupFormat f : {SoupFormat::Binary, SoupFormat::Rnews, SoupFormat::Mailbox}) {
        SoupMessageReader reader(bytes, f);
        std::string_view text;
        int n = 0;
        while (reader.next(text) == SoupMessageReader::Message) {
            if (text.data() < bytes.data() || text.data() + text.size() > bytes.data() + size)
                std::abort();
            if (n++ < 8) {
                std::uint32_t counter = 0;
                SoupImportRun run;
                ImportSoupMsg(text, msg, counter, "FUZZ", n % 2 == 0, run);
                if (counter != 1 || msg.lines || msg.text) std::abort();
            }
            if (text.empty() && f == SoupFormat::Mailbox) break;
        }
    }
    SoupQpSplit(bytes.substr(0, 4096));
    return 0;
}
