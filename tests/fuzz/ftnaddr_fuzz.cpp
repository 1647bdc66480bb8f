// FidoNet address text: parsed, printed and parsed again.
#include <string>
#include <string_view>

#include "ftn/address.h"
#include "fuzz_target.h"

// Runs both forms of parse on the raw input; results go uncompared, so only a crash counts.
VRN_FUZZ_TARGET(ftnaddr) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ftn_addr a;
    std::string domain;
    a.parse(text, domain);
    char dom[16];
    ftn_addr b;
    b.parse(text, dom, sizeof dom);
    ftn_addr c;
    // The address is printed before this parse can overwrite domain.
    c.parse(a.make_string(domain, 0), domain);
    return 0;
}
