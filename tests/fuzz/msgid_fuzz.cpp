// Internet message ids turned into MSGID lines: never a control byte inside.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/text/msgid.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(msgid) {
    const std::string_view id(reinterpret_cast<const char*>(data), size);
    const std::string line = ConvertMessageId(id, "AREA.X", "MSGID");
    for (std::size_t i = 1; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20) std::abort();
    return 0;
}
