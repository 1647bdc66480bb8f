// Internet header lines: encoded words, addresses, dates and the values
// stored into a message record, from any bytes.
#include <ctime>
#include <string>
#include <string_view>

#include "app/text/internet_headers.h"
#include "ftn/control_words.h"
#include "fuzz_target.h"
#include "lib/hooks.h"
#include "msgbase/header_lines.h"
#include "tests/support/program_wiring.h"

VRN_FUZZ_TARGET(inethdr) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DecodeEncodedWords(text);
    char small[9];
    DecodeHeaderText(small, sizeof small, text, 0);
    std::string name, addr;
    ParseInternetAddr(text, name, addr);
    std::tm t;
    RfcDateFields(text, t);
    // The program's wiring, with a fatal error still ending in the harness.
    const vhooks::ErrorExitFn harness_exit = vhooks::error_exit;
    const ProgramWiring wired;
    vhooks::error_exit = harness_exit;
    MessageRecord msg;
    const std::string line = text.substr(0, text.find('\0'));
    KludgeLookup(msg, nullptr, line.c_str(), 1, kludge_mask::all);
    for (const char* h : {"From: ", "To: ", "Cc: ", "Date: ", "Message-ID: ", "Reply-To: "}) {
        const std::string l = h + line;
        KludgeLookup(msg, nullptr, l.c_str(), 1, kludge_mask::rfc);
    }
    return 0;
}
