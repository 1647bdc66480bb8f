// Carbon copies of a netmail.
#include "app/write/carbon_copies.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/config/config_reader.h"
#include "app/config/editor_keywords.h"
#include "app/config/globals.h"
#include "app/reader/view.h"
#include "app/text/line_model.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "winkit/menu.h"

namespace {

constexpr std::size_t kNameChars = 35;

struct Entry {
    std::string name;
    bool hidden = false;
};

// Only blanks are removed in front, but blanks and control bytes such as tabs go at the end.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Entries of one comma-separated text; "#" hides an entry.
void split_entries(std::string_view text, bool allow_files, std::vector<Entry>& out,
                   std::vector<std::string>* files) {
    std::size_t i = 0;
    // Runs up to and including the end position, so a text without a comma still yields its one
    // entry. Empty pieces are dropped: "Ann,,#Bob" gives Ann and a hidden Bob.
    while (i <= text.size()) {
        std::size_t j = text.find(',', i);
        if (j == std::string_view::npos) j = text.size();
        std::string e = trim(text.substr(i, j - i));
        Entry entry;
        if (!e.empty() && e[0] == '#') {
            entry.hidden = true;
            e = trim(std::string_view(e).substr(1));
        }
        if (!e.empty() && e[0] == '@') {
            // Names after "@" are only collected here; the caller reads the files. Inside a list
            // file such a piece is dropped, so list files cannot nest.
            if (allow_files && files) files->push_back(e.substr(1));
        } else if (!e.empty()) {
            entry.name = e;
            out.push_back(entry);
        }
        i = j + 1;
    }
}

// A list file names entries in the home directory only: a bare file name.
void read_list_file(const std::string& name, std::vector<Entry>& out) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
        name == "..")
        return;
    const std::string path = join_path_name(CfgHomeDir(), name);
    std::FILE* f = std::fopen(path.c_str(), "r");
    // A list file that cannot be opened adds no entries.
    if (!f) return;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // List lines carry no "CC:" in front, and each may hold several entries separated by
        // commas.
        split_entries(line, false, out, nullptr);
    }
    std::fclose(f);
}

void copy_fields(MessageRecord& to, const MessageRecord& from) {
    to.fields() = from.fields();
    // What the message owns stays its own: the saver lends it to the copy.
    ForgetSplit(to);
    to.text = nullptr;
    to.lines = nullptr;
    to.display = nullptr;
    to.message_id = nullptr;
    to.in_reply_to = nullptr;
    to.references = nullptr;
}

void show_header(MessageRecord& m) {
    header_view.use(CurrentArea, &m);
    header_view.paint();
}

}  // namespace

// Works in stages: count the entries for the question, collect them while removing the "CC:"
// lines, look up an address for each, then write the recipient list where the first "CC:" line
// stood. The message serves as the template for the copies, so its attributes are changed on the
// way and restored at the end.
std::size_t CarbonCopy(MessageRecord& msg, std::vector<std::unique_ptr<MessageRecord>>& copies) {
    copies.clear();
    if (!msg.lines) return 0;
    const std::uint32_t type = CurrentArea ? CurrentArea->cfg().type : 0;
    const ftn_attr saved_attr = msg.attr;
    // An empty line in front gives every real line a predecessor, so a "CC:" on the first line can
    // be deleted or replaced like any other. It is taken out again before returning.
    LineRecord* anchor = InsertTextLine(msg.lines, "", 0);
    msg.lines = anchor;
    LineRecord* place = nullptr;
    bool asked = false;
    // Mode 1 writes the list as control lines, 2 as one plain line per recipient, 3 as names
    // joined on shared lines; 4 leaves the typed lines alone. Without a configuration 3 applies.
    const int format = cfg ? cfg->editor_kw.copy_list_mode : 3;
    std::vector<Entry> entries;

    // The question names how many copies the lines ask for, list files included.
    std::size_t asked_for = 0;
    // This pass only counts and changes nothing, because the user may still refuse. Echo areas
    // skip both passes.
    if (!(type & kTypeEcho))
        for (const LineRecord* l = anchor->next; l; l = l->next) {
            const char* t = l->text ? l->text : "";
            if (std::strlen(t) < 3 || !equal_nocase(std::string_view(t, 3), "CC:")) continue;
            std::vector<std::string> files;
            std::vector<Entry> line_entries;
            split_entries(t + 3, true, line_entries, &files);
            for (const std::string& f : files) read_list_file(f, line_entries);
            asked_for += line_entries.size();
        }

    if (!(type & kTypeEcho)) {
        for (LineRecord* l = anchor->next; l; l = l->next) {
            const char* t = l->text ? l->text : "";
            if (std::strlen(t) < 3 || !equal_nocase(std::string_view(t, 3), "CC:")) continue;
            if (!asked) {
                asked = true;
                // Set on the message before the copies are made, so that each copy inherits these
                // attributes.
                msg.attr.word[1] |= ftn_attr::w1::NWM;
                if (cfg) msg.attr.add(cfg->editor_kw.attr_copies);
                show_header(msg);
                vmenu menu;
                // A refusal leaves the loop before any line is deleted, so the "CC:" lines stay as
                // text and no copies are made.
                if (!AskCarbonCopy(menu, msg, asked_for)) break;
                place = l->prev;
            }
            SetStatusLine(ScreenText(98, "Processing Carbon Copies"));
            // Copied because t points into the line that is deleted next.
            const std::string rest = t + 3;
            if (format != 4) {
                // Stepping back to the line before lets the loop's l->next reach the line after
                // the deleted one.
                LineRecord* before = l->prev;
                DeleteLine(l);
                l = before;
            }
            std::vector<std::string> files;
            std::vector<Entry> line_entries;
            split_entries(rest, true, line_entries, &files);
            entries.insert(entries.end(), line_entries.begin(), line_entries.end());
            for (const std::string& f : files) read_list_file(f, entries);
        }
    }

    const AddresseeLookupContext ctx = AddresseeContextFor(CurrentArea);
    std::unique_ptr<MessageRecord> rec;
    for (const Entry& e : entries) {
        // A record is made only after the last one was moved into copies; one left over from a
        // skipped entry is filled anew.
        if (!rec) rec = std::make_unique<MessageRecord>();
        copy_fields(*rec, msg);
        rec->dest = rec->dest_stored = ftn_addr{};
        CopyField(rec->to, e.name, kNameChars);
        rec->attr.word[1] |= ftn_attr::w1::NWM;
        show_header(*rec);
        ftn_addr address;
        std::string name = rec->to;
        if (type & kTypeNet) {
            // In netmail the lookup starts from the sender's own address and may change address,
            // name and the reply fields, so the latter are copied back. Other areas use the area's
            // own address.
            address = rec->orig;
            AddresseeFields f{rec->replyaddr, rec->inet_to, rec->to};
            LookupAddressee(f, address, name, 6, ScreenText(100, "Select Carbon Copy Destination"),
                            ctx);
            CopyField(rec->replyaddr, f.replyaddr);
            CopyField(rec->inet_to, f.inet_to);
        } else if (CurrentArea) {
            address = CurrentArea->cfg().aka;
        }
        SetStatusLine(ScreenText(98, "Processing Carbon Copies"));
        // Skips an address without a net, except in local areas, and a recipient equal to the
        // message's own addressee, who would otherwise get it twice.
        if ((address.net == 0 && !(type & kTypeLocal)) ||
            (address == msg.dest && equal_nocase(name, msg.to)))
            continue;
        rec->dest = rec->dest_stored = address;
        // TOU marks the recipients the list may name. A hidden entry still gets its copy but is
        // left out below.
        if (e.hidden)
            rec->attr.word[1] &= ~ftn_attr::w1::TOU;
        else
            rec->attr.word[1] |= ftn_attr::w1::TOU;
        CopyField(rec->to, name, kNameChars);
        copies.push_back(std::move(rec));
    }

    if (!copies.empty() && place && format >= 1 && format <= 3) {
        const char* entry_text = ScreenText(101, "%s  %u:%u/%u.%u");
        auto line_for = [&](const char* to, const ftn_addr& a) {
            char inner[160], out[200];
            // Built in two steps: the first puts the prefix before the language text, the second
            // fills in that text's fields. With the default text the result looks like "CC: Ann
            // Lee  2:240/12.0".
            std::snprintf(inner, sizeof inner,
                          format == 1 ? "\x01"
                                        "CC: %s"
                                      : "CC: %s",
                          entry_text);
            std::snprintf(out, sizeof out, inner, to, a.zone, a.net, a.node, a.point);
            return std::string(out);
        };
        LineRecord* cur = place;
        auto add = [&](const std::string& text) {
            // cur moves on to the line just added, which keeps the list in order.
            cur = format == 1 ? AddKludgeLine(cur, text.c_str(), 1) : AddLine(cur, text.c_str());
        };
        if (format == 1 || format == 2) {
            // The message's own addressee is not among the copies, so it is listed first by hand.
            add(line_for(msg.to, msg.dest));
            for (const auto& c : copies)
                if (c->attr.word[1] & ftn_attr::w1::TOU) add(line_for(c->to, c->dest));
        } else {
            const int margin = cfg && cfg->reader.margin > 0 ? cfg->reader.margin : 79;
            std::string line = std::string("CC: ") + msg.to;
            for (const auto& c : copies) {
                if (!(c->attr.word[1] & ftn_attr::w1::TOU)) continue;
                const std::string name = c->to;
                // The 2 stands for the comma and blank. With a margin of 79, a line of 60
                // characters takes a name of up to 16, giving 78; a longer name starts a new line.
                if (static_cast<int>(line.size() + name.size() + 2) < margin) {
                    // "CC: " alone is 4 characters, so no comma is written when no name stands
                    // there yet.
                    if (line.size() > 4) line += ", ";
                    line += name;
                } else {
                    add(line);
                    line = "CC: " + name;
                }
            }
            add(line);
        }
    }

    // The list is cut loose from the helper line on both sides before that line is deleted. If
    // only "CC:" lines existed and no list was written, msg.lines ends up null.
    msg.lines = anchor->next;
    if (msg.lines) msg.lines->prev = nullptr;
    anchor->next = nullptr;
    DeleteLine(anchor);
    msg.attr = saved_attr;
    return copies.size();
}
