// SOUP packet reading: AREAS lines, the three message-file formats over the
// same bytes, and the header handling of each message found (no area is
// open, so nothing is saved): every message lies inside the file, and the
// same bytes read from a file a few at a time give the same walk.
#include <cstdlib>
#include <string_view>

#include "app/packets/packet_files.h"
#include "app/packets/soup.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/file.h"
#include "msgbase/message.h"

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
    const std::string path = (vrn_fuzz::process_dir() / "soup.msg").string();
    vrn_fuzz::write_whole(path, bytes);
    for (SoupFormat f : {SoupFormat::Binary, SoupFormat::Rnews, SoupFormat::Mailbox}) {
        SoupMessageReader memory(bytes, f);
        vfile file(path, VO_RDONLY | VO_BINARY, VSH_DENYNO);
        SoupMessageReader pieces(file, f, 7);
        std::string_view a, b;
        for (;;) {
            const SoupMessageReader::Result ra = memory.next(a), rb = pieces.next(b);
            // The texts are valid only with a message: a damaged walk's are not.
            if (ra != rb || (ra == SoupMessageReader::Message && a != b)) std::abort();
            if (ra != SoupMessageReader::Message) break;
        }
        if (memory.problem() != pieces.problem()) std::abort();
    }
    SoupQpSplit(bytes.substr(0, 4096));
    return 0;
}
