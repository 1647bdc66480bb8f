// Templates: the first text of every message the writer starts, made from a
// template file (or the built-in template) whose keywords pick lines by writer
// mode and area kind, set header fields, and insert the quoted or forwarded
// text of the message answered, include files and random paragraphs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/text/tokens.h"
#include "msgbase/message.h"

// The writer modes a template distinguishes.
namespace WriterMode {
inline constexpr int Forward = 103, QuoteReply = 109, QuoteBuffer = 110, Reply = 111, Comment = 112,
                     New = 256, Change = 512;
}

// The built-in template, used when no template file can be read.
std::string_view BuiltinTemplate();

// Everything the template processor reads besides the two messages and the
// template text.
struct TemplateSettings {
    bool net = false, echo = false, local = false;
    bool moved = false;     // the message is answered in another area than its own
    std::string user_name;  // the current area's user name
    std::vector<std::string> robot_names;
    std::string robot_text = "\r--- @longpid @version\r";
    std::string quote_string = " FL> ";
    bool quote_blank_lines = false;
    // Replacements at the start of quoted and forwarded lines: origin line,
    // SEEN-BY line, tearline (an empty find text is off).
    std::array<std::pair<std::string, std::string>, 3> replace{
        {{" * Origin: ", " + Origin: "}, {"SEEN-BY", "SEEN+BY"}, {"---", "-+-"}}};
    std::string template_dir;  // include files
    std::string random_dir;    // random-text files and their indexes
    bool tagline = false;      // the area writes taglines
    char tagline_char = '.';
    int control_info = 0;  // 1 tearline, 2 origin line
    std::string tearline;  // the tearline as made for the message; empty: none
    TokenContext tokens;
    // A random number for the random paragraphs.
    std::function<unsigned()> random;
};

// What a template asked for beyond the text.
struct TemplateResult {
    bool header_changed = false;  // a set or force keyword changed a field
    bool robot = false;           // the robot text was used: no hard-return marker
    std::string spell_checker;    // "spellchecker": the editor's spell-checker command
    std::string xlat_export;      // "xlatexport": the area's export character set
    std::string load_language;    // "loadlanguage": the language file to load
    std::vector<std::string> notices;
    // The text that came from the answered message (forwarded or quoted), in
    // the form ForeignTextHolds compares: lines in it are never the user's
    // commands, however they are wrapped or edited around.
    std::string foreign_text;
};

// Adds a line to a foreign text; true when `line` (blanks collapsed, as any
// wrapping of it would give) lies inside that text.
void AddForeignText(std::string& foreign, std::string_view line);
bool ForeignTextHolds(std::string_view foreign, std::string_view line);

// Fills new_msg's raw text from the template text. Values of the answered
// message reach the text and the header fields, never a file name or a
// command.
TemplateResult FillTemplate(int mode, MessageRecord& new_msg, const MessageRecord& source,
                            std::string_view tpl, const TemplateSettings& s);

// The name relation bits of new_msg (what token alternatives test).
std::uint32_t NameRelations(const MessageRecord& new_msg, const MessageRecord& source,
                            std::string_view user_name);

// The quote prefix made from the quote string and the sender's initials.
std::string QuotePrefix(std::string_view quote_string, std::string_view sender);

// The settings of the current area and configuration for a message answered
// from the area numbered source_area.
TemplateSettings CurrentTemplateSettings(int mode, const MessageRecord& new_msg,
                                         const MessageRecord& source, int source_area);

// The writer's entry: chooses the template file (the given name, the one for
// the destination address, the configured one, else the built-in template),
// fills the text and applies what the template asked for (spell checker,
// export set, language). 1 when a header field changed or a language was
// loaded, else 0.
// `foreign_text`, when given, receives the result's foreign text.
int TemplateToText(int mode, MessageRecord& new_msg, const MessageRecord& source,
                   std::string_view file_name, int source_area,
                   std::string* foreign_text = nullptr);

// Whether the name is the current area's user name (case-insensitive).
bool IsUserName(std::string_view name);
