// Subjects of received messages made into reply subjects under every setting:
// the result stays inside the subject field and never starts with a prefix
// when prefixes are removed.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/areas/area.h"
#include "app/write/writer.h"
#include "fuzz_target.h"
#include "msgbase/message.h"

VRN_FUZZ_TARGET(replysubj) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto msg = std::make_unique<MessageRecord>();
    for (int setting = 0; setting < 3; ++setting)
        for (std::uint32_t type : {kTypeEcho, kTypeEmail}) {
            CopyField(msg->subject, text);
            MakeReplySubject(*msg, setting, type);
            if (std::memchr(msg->subject, 0, sizeof msg->subject) == nullptr) std::abort();
            std::uint32_t n = 0;
            if (setting == 0 && type == kTypeEcho && ParseRePrefix(msg->subject, n)) std::abort();
        }
    return 0;
}
