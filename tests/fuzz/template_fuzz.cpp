// Templates: a template text and the text of the message it answers, both
// from the input, filled in every writer mode and area kind, with quoting,
// requoting and name relations.
#include <cstring>
#include <string>
#include <string_view>

#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "app/write/templates.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(template) {
    if (size < 2) return 0;
    static constexpr int kModes[] = {
        WriterMode::Forward, WriterMode::QuoteReply, WriterMode::QuoteBuffer, WriterMode::Reply,
        WriterMode::Comment, WriterMode::New,        WriterMode::Change};
    const unsigned o = data[0], p = data[1];
    ConfigRecord record;
    ConfigRecord* const saved_cfg = cfg;
    cfg = &record;
    {
        std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);
        // The template, a NUL, the answered message's text, a NUL, its sender.
        const std::size_t a = in.find('\0');
        const std::string_view tpl = in.substr(0, a);
        std::string_view rest = a == std::string_view::npos ? std::string_view() : in.substr(a + 1);
        const std::size_t b = rest.find('\0');
        const std::string_view text = rest.substr(0, b);
        const std::string_view sender =
            b == std::string_view::npos ? std::string_view("Joe Q Public") : rest.substr(b + 1);

        MessageRecord src, msg;
        CopyField(src.from, sender);
        CopyField(src.to, "Joe User");
        // An empty view has no data pointer: memcpy must not see it.
        char* const raw = SetMsgText(src, text.size() + 1);
        if (!text.empty()) std::memcpy(raw, text.data(), text.size());
        raw[text.size()] = '\0';
        TextToLines(src, static_cast<int>(p % 100) + 1, 0);
        MakeLineIndex(src, 1, 1, 1);
        CopyField(msg.from, "Joe User");
        CopyField(msg.to, o & 0x80 ? "AreaFix" : "Joe Q Public");
        CopyField(msg.tagline, "tag");
        CopyField(msg.origin, "home");

        TemplateSettings s;
        s.net = o & 8;
        s.echo = o & 16;
        s.local = o & 32;
        s.moved = o & 64;
        s.tagline = true;
        s.control_info = 3;
        s.quote_blank_lines = p & 0x80;
        s.quote_string = std::string(sender.substr(0, 12));
        s.robot_names = {"AreaFix"};
        s.user_name = "Joe User";
        s.template_dir = "/nonexistent-vrn-fuzz";
        s.random_dir = "/nonexistent-vrn-fuzz";
        s.random = [] { return 7u; };
        FillTemplate(kModes[o % 7], msg, src, tpl, s);
    }
    cfg = saved_cfg;
    return 0;
}
