#include "vall/vregex.h"

int vregex::compile(const char* pattern, int flags) {
    if (!re_) re_ = std::make_unique<regex_t>();
    if (compiled_) {
        regfree(re_.get());
        compiled_ = false;
    }
    if (!pattern) return REG_BADPAT;
    int cflags = REG_NOSUB;
    if (flags & kRegexExtended) cflags |= REG_EXTENDED;
    if (flags & kRegexIgnoreCase) cflags |= REG_ICASE;
    if (flags & kRegexNewline) cflags |= REG_NEWLINE;
    int rc = regcomp(re_.get(), pattern, cflags);
    // A failed compile leaves the record undefined; it must never reach regexec.
    compiled_ = rc == 0;
    return rc;
}

bool vregex::match(const char* text, int flags) const {
    if (!compiled_ || !text) return false;
    int eflags = 0;
    if (flags & kRegexNotBol) eflags |= REG_NOTBOL;
    if (flags & kRegexNotEol) eflags |= REG_NOTEOL;
    return regexec(re_.get(), text, 0, nullptr, eflags) == 0;
}

void vregex::reset() {
    if (compiled_) regfree(re_.get());
    compiled_ = false;
    re_.reset();
}

std::string vregex::error_text(int code) {
    // regerror may be given no compiled record; it then describes the code alone.
    char buf[128] = {};
    regerror(code, nullptr, buf, sizeof buf);
    return buf;
}
