// The header editor form.
#include "app/write/header_form.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/switches.h"
#include "app/reader/view.h"
#include "app/text/internet_headers.h"
#include "app/text/quotes.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/write/attach_request.h"
#include "app/write/attribute_keys.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Lets the user edit sender, addressee and subject on top of the header already on screen, and
// stores the result in the message. EditMsgHeader fills the texts, runs the form and then either
// calls StoreFields or puts the old addressee back. While the form runs, validate and the lookup
// keys already write names, addresses and attributes into the message, so a snapshot has to be
// taken before run(). The area's settings must be applied before any of this, as StoreFields uses
// them without a test.
constexpr vkey kF10 = 0x4400, kShiftF10 = 0x5D00;
constexpr std::uint16_t kSearchFailed = 60244;
constexpr int kHelpCategory = 4000;
constexpr int kFieldRoom = 128, kSubjectRoom = 1301;

bool HasNoCase(std::string_view text, std::string_view part) {
    // An empty part matches nothing. Without this, an empty robot name in the configuration would
    // match whatever is typed.
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equal_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

bool Blank(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

bool SwitchOn(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

bool IsInternet(const Area& area) {
    return (area.cfg().type & (kTypeEmail | kTypeNews)) != 0;
}
bool IsNetmail(const Area& area) {
    return (area.cfg().type & kTypeNet) != 0;
}

// Typed names are looked up in the nodelist, and the to-address may be
// edited, where the area kind's look-up switch is on.
int AddressEditable(const Area& area) {
    // The net bit is tested first, then echo. An area with neither bit follows the local switch,
    // whatever its kind.
    const std::uint32_t type = area.cfg().type;
    if (type & kTypeNet) return SwitchOn(Sw::AddresseeNet) ? 1 : 0;
    if (type & kTypeEcho) return SwitchOn(Sw::AddresseeEcho) ? 1 : 0;
    return SwitchOn(Sw::AddresseeLocal) ? 1 : 0;
}

int ResolveColour(const HeaderView& view, int colour) {
    // The value -1 means the colour of the header window itself, with 0x07 as fallback when that
    // window can't be found.
    if (colour != -1) return colour;
    const win_record* w = win_find(view.window());
    return w ? w->window_attr : 0x07;
}

int AddressColumn(int width) {
    int column = cfg ? cfg->reader.node_field.pos : 44;
    // A negative position counts from the right edge: -36 in a width of 80 gives 44. The clamp
    // keeps width - column from going negative, which EditMsgHeader relies on when it uses that as
    // a string length.
    if (column < 0) column += width;
    return std::clamp(column, 0, width);
}

// The fields of the message that resolving the addressee may change: put
// back as they were when the form is cancelled.
struct AddresseeSnapshot {
    // These sizes must match the message's own arrays, because the copies in both directions take
    // their length from here.
    char to[128], to_display[128], to_pseudonym[128], replyaddr[128], inet_to[128];
    ftn_addr dest, dest_stored;
    // Kept because an address macro can add attribute bits while the form is still open.
    ftn_attr attr;
    explicit AddresseeSnapshot(const MessageRecord& m)
        : dest(m.dest), dest_stored(m.dest_stored), attr(m.attr) {
        std::memcpy(to, m.to, sizeof to);
        std::memcpy(to_display, m.to_display, sizeof to_display);
        std::memcpy(to_pseudonym, m.to_pseudonym, sizeof to_pseudonym);
        std::memcpy(replyaddr, m.replyaddr, sizeof replyaddr);
        std::memcpy(inet_to, m.inet_to, sizeof inet_to);
    }
    void restore(MessageRecord& m) const {
        std::memcpy(m.to, to, sizeof to);
        std::memcpy(m.to_display, to_display, sizeof to_display);
        std::memcpy(m.to_pseudonym, to_pseudonym, sizeof to_pseudonym);
        std::memcpy(m.replyaddr, replyaddr, sizeof replyaddr);
        std::memcpy(m.inet_to, inet_to, sizeof inet_to);
        m.dest = dest;
        m.dest_stored = dest_stored;
        m.attr = attr;
    }
};

void ReplaceSoftReturns(char* text, char by) {
    // The cast is needed because 0x8D is negative where char is signed and would then never
    // compare equal.
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) == 0x8D) *text = by;
}

}  // namespace

VMsgHeaderEdit::VMsgHeaderEdit(vwindow& window, HeaderView& header, MessageRecord& message, Area& a,
                               int editable)
    : vwinput2(window), view(header), msg(message), area(a), address_editable(editable) {}

AreaSettings& VMsgHeaderEdit::settings() const {
    // Applies the group settings on first use, so callers need not care whether the area has been
    // set up yet.
    if (!area.settings) ApplyGroupSettings(area, 0);
    return *area.settings;
}

std::string VMsgHeaderEdit::field_text(int id) const {
    const input_field* f = get_field(id);
    return f ? f->text : std::string();
}

// Changes a field from code rather than from typing. The value is cut to the field's room, the
// current field gets its length refreshed, another field goes back to its start, and either is
// redrawn. An unknown id is ignored.
void VMsgHeaderEdit::set_field(int id, std::string_view value) {
    input_field* f = get_field(id);
    if (!f) return;
    f->text.assign(value.substr(0, std::min<std::size_t>(value.size(), f->max_chars)));
    if (f == current) {
        f->update_length();
    } else {
        f->move_home();
    }
    f->draw(0);
}

void VMsgHeaderEdit::move_on() {
    // An extra step past the address that has just been filled in. The condition is the one under
    // which EditMsgHeader gives the address field a width.
    if (address_editable || IsNetmail(area)) next_field();
}

void VMsgHeaderEdit::show_attr_line() {
    const win_record* w = win_find(view.window());
    if (!w) return;
    // The line belongs to the header window, while the form draws in its own. The active window is
    // remembered and selected again at the end, or later field output would land in the wrong
    // place.
    const int previous = win_active_handle();
    win_select(view.window());
    const int width = w->interior_cols();
    const int column = editor_settings ? std::clamp(editor_settings->header_addr_pos, 0, width)
                                       : AddressColumn(width);
    const int room = editor_settings ? editor_settings->header_addr_width : width - column;
    std::string line = msg.attr.make_string();
    // Padding to the full room wipes a longer attribute text printed earlier.
    line.resize(static_cast<std::size_t>(std::max(room, 0)), ' ');
    win_print(1, column, ResolveColour(view, view.highlight_colour), line);
    if (previous > 0 && previous != view.window()) win_select(previous);
}

int VMsgHeaderEdit::handle_key(vkey key) {
    if (key == kF10) {
        browse_addressbook();
        return 1;
    }
    if (key == kShiftF10) {
        lookup_nodelist();
        return 1;
    }
    return 0;
}

void VMsgHeaderEdit::browse_addressbook() {
    vid_hide_cursor();
    // The attribute keys are off while the address book is open, so that keys pressed there do not
    // change the message's attributes.
    SetAttrKeys(0, &msg);
    std::string name = field_text(ToName), address = field_text(ToAddr);
    const int type = static_cast<int>(area.cfg().type);
    LookupAddressbook(ConfiguredAddressbook(), name, &address, type, &msg, true);
    SetAttrKeys(1, &msg);
    set_field(ToName, name);
    set_field(ToAddr, address);
    if (current) current->update_length();
    vid_normal_cursor();
}

void VMsgHeaderEdit::lookup_nodelist() {
    ftn_addr typed;
    // 0xFFFF in all parts stands for "no address typed". If parsing changes it, the address
    // becomes the search text, otherwise the name does.
    typed.fill(0xFFFF);
    const std::string to_addr = field_text(ToAddr);
    typed.parse(std::string_view(to_addr).substr(0, std::min<std::size_t>(to_addr.size(), 41)));
    std::string search = TrimRight(field_text(ToName));
    ftn_addr none;
    none.fill(0xFFFF);
    if (!(typed == none)) search = typed.make_string();
    const ftn_addr before = typed;
    ftn_addr found = typed;
    AddresseeFields fields{msg.replyaddr, msg.inet_to, msg.to};
    LookupAddressee(fields, found, search, -6, LanguageText(120), AddresseeContextFor(&area));
    vid_normal_cursor();
    // An unchanged address or a net of 0 means nothing new was picked. The message and the fields
    // take the results past this point, so giving up leaves them alone.
    if (found == before || found.net == 0) return;
    CopyField(msg.replyaddr, fields.replyaddr);
    CopyField(msg.inet_to, fields.inet_to);
    CopyField(msg.to, fields.to_name);
    set_field(ToAddr, found.make_string());
    set_field(ToName, search);
}

// Acts on the field being left and returns 1 on all paths, so its work is the lookup and
// rewriting, not refusing input.
int VMsgHeaderEdit::validate() {
    if (!current) return 1;
    if (current->id == Subject) {
        // MakeFileList works on this copy and may rewrite it, so the buffer has the full subject
        // room and the result is put back in the field.
        char subject[kSubjectRoom];
        CopyField(subject, current->text);
        MakeFileList(msg, subject);
        set_field(Subject, subject);
    } else if (current->id == ToName) {
        validate_to_name();
    }
    return 1;
}

// Tries the sources in a fixed order: address macros, address book, the area's gate, then the
// nodelist. The first that settles the addressee returns, so a macro wins over an address book
// entry of the same name. Internet areas stop after the address book.
void VMsgHeaderEdit::validate_to_name() {
    std::string typed = field_text(ToName);
    const bool internet = IsInternet(area);
    const AreaSettings& s = settings();
    const int type = static_cast<int>(area.cfg().type);

    // Address macros.
    if (cfg)
        for (const AddrMacro& m : cfg->ident.addr_macros) {
            // The whole text must equal the macro, apart from case and trailing blanks. Since a
            // hit returns, the first of two equal macros is used.
            if (!equal_nocase(m.macro, TrimRight(typed))) continue;
            std::string name = m.name;
            if (!name.empty() && name[0] == '@') {
                const std::string rest = name.substr(1);
                // "@Ann/box" gives the display name Ann and the Internet address box. Without a
                // slash, all that follows the @ is the address. Where the area has a gateway name,
                // that name becomes the addressee and the address moves to replyaddr.
                const std::size_t slash = rest.find('/');
                const std::string inet = slash == std::string::npos ? rest : rest.substr(slash + 1);
                if (slash != std::string::npos) CopyField(msg.to_display, rest.substr(0, slash));
                CopyField(msg.inet_to, inet);
                if (!s.gateway_name.empty()) {
                    CopyField(msg.replyaddr, inet);
                    name = s.gateway_name;
                } else {
                    name = inet;
                }
            } else if (internet) {
                std::string n, a;
                ParseInternetAddr(name, n, a);
                name = n;
                CopyField(msg.inet_to, a);
            }
            set_field(ToName, name);
            CopyField(msg.to, name);
            if (internet) {
                set_field(ToAddr, msg.inet_to);
                // A macro without an address of its own is sent to the area's gateway.
                msg.dest = msg.dest_stored = m.addr.net ? m.addr : s.gateway_addr;
            } else {
                set_field(ToAddr, m.addr.make_string());
            }
            if (!m.subject.empty()) set_field(Subject, m.subject);
            // The macro's attributes are added to those already set, and none are removed.
            msg.attr.word[0] |= m.attr.word[0];
            msg.attr.word[1] |= m.attr.word[1];
            show_attr_line();
            move_on();
            return;
        }

    // The address book.
    {
        std::string name = typed, address = field_text(ToAddr);
        if (LookupAddressbook(ConfiguredAddressbook(), name, &address, type, &msg, false)) {
            set_field(ToName, name);
            set_field(ToAddr, address);
            move_on();
            return;
        }
        // A record with only an Internet address leaves that address in the
        // field, to go through the gate below.
        if (name != typed) {
            typed = name;
            set_field(ToName, typed);
        }
    }

    if (internet) return;

    // An Internet address written through the area's gate.
    if (typed.find('@') != std::string::npos && s.gateway_addr.net) {
        // With a gateway name, the typed address moves to replyaddr and the name takes its place.
        // Without one, the address stays in the name field, and StoreFields decides where it goes.
        if (!s.gateway_name.empty()) {
            CopyField(msg.replyaddr, typed);
            CopyField(msg.to, s.gateway_name);
            set_field(ToName, s.gateway_name);
        }
        set_field(ToAddr, s.gateway_addr.make_string());
        move_on();
        return;
    }

    if (!address_editable) {
        // A pattern may name a user of the message base.
        if (typed.find_first_of("*?") != std::string::npos && SwitchOn(Sw::AddresseeBook)) {
            // The lookup gets a copy to overwrite, and the message and the field change just when
            // it succeeds.
            char name[kFieldRoom];
            CopyField(name, typed);
            if (area.UserLookup(name, sizeof name)) {
                CopyField(msg.to, name);
                set_field(ToName, name);
            }
        }
        return;
    }

    // The nodelist.
    const std::string to_addr = field_text(ToAddr);
    // A name that still equals the message's addressee and already has an address is not searched
    // again. This keeps a known addressee untouched when the user merely passes through the field.
    if (!Blank(to_addr) && !Blank(typed) && typed == msg.to) return;
    // With no name typed, the address serves as the search text.
    std::string search = TrimRight(Blank(typed) ? to_addr : typed);
    ftn_addr found;
    AddresseeFields fields{msg.replyaddr, msg.inet_to, msg.to};
    LookupAddressee(fields, found, search, 0, LanguageText(120), AddresseeContextFor(&area));
    // Unlike in lookup_nodelist, these are taken over even when no address was found.
    CopyField(msg.replyaddr, fields.replyaddr);
    CopyField(msg.inet_to, fields.inet_to);
    CopyField(msg.to, fields.to_name);
    vid_normal_cursor();
    // "Sysop" or the area's default name without an address is no failed search. Outside netmail
    // the form moves past the address; in netmail it does not, since a destination may still have
    // to be typed.
    if ((HasNoCase(search, "Sysop") || equal_nocase(search, s.default_to)) && found.net == 0) {
        if (!IsNetmail(area)) next_field();
        return;
    }
    if (cfg) {
        bool robot = false;
        // A robot name counts wherever it occurs in the text, so "areafix" would also match "My
        // AreaFix". A robot turns the wrap mark off and, when it has no address, does not raise
        // the failure event.
        for (const std::string& r : cfg->ident.robot_names) robot = robot || HasNoCase(search, r);
        if (robot) {
            if (editor_settings) editor_settings->set_flag(EditorSettings::WrapMark, false);
            if (found.net == 0) return;
        }
    }
    if (found.net) {
        set_field(ToAddr, found.make_string());
        // Storing the name here is what lets the test before the search recognise it on the next
        // visit.
        CopyField(msg.to, search);
        set_field(ToName, search);
        next_field();
        return;
    }
    HandleEvent(kSearchFailed);
}

namespace {

// Copies the accepted form into the message. It depends on area.settings being set, which
// EditMsgHeader has checked, and on the field ids being the indexes of form.text.
void StoreFields(VMsgHeaderEdit& form, const std::string& initial_from_addr) {
    MessageRecord& msg = form.msg;
    Area& area = form.area;
    AreaSettings& s = *area.settings;
    const int type = static_cast<int>(area.cfg().type);
    auto text = [&form](int id) {
        const vstring& v = form.text[id];
        return std::string(v.c_str(), static_cast<std::size_t>(v.length()));
    };
    CopyField(msg.from, text(VMsgHeaderEdit::FromName));
    CopyField(msg.subject, text(VMsgHeaderEdit::Subject));

    // A macro or a record name becomes the record's name.
    std::string to = text(VMsgHeaderEdit::ToName).substr(0, 127);
    LookupAddressbook(ConfiguredAddressbook(), to, nullptr, type, &msg, false);

    const std::string from_addr = text(VMsgHeaderEdit::FromAddr);
    std::string to_addr = text(VMsgHeaderEdit::ToAddr);
    // Ctrl-Enter accepts the form without leaving the name field: an address
    // typed behind the name is split off as Enter would.
    if (!IsInternet(area) && (form.address_editable || IsNetmail(area))) {
        const std::string typed = TrimRight(to);
        // "Sysop 1:2/3" is split at the last blank into the name Sysop and the address 1:2/3,
        // which then replaces the address field's text. If the last word gives no net, it stays
        // part of the name.
        const std::size_t blank = typed.rfind(' ');
        if (blank != std::string::npos) {
            ftn_addr behind;
            behind.parse(std::string_view(typed).substr(blank + 1));
            if (behind.net) {
                to_addr = typed.substr(blank + 1);
                to = TrimRight(typed.substr(0, blank));
            }
        }
    }
    if (IsInternet(area)) {
        CopyField(msg.to, to);
        // The display names are copied from the plain fields, so msg.from and msg.to must be
        // stored first.
        CopyField(msg.from_display, msg.from);
        CopyField(msg.to_display, msg.to);
        CopyField(msg.inet_from, from_addr);
        CopyField(msg.inet_to, to_addr);
        CopyField(msg.rfc_from, from_addr);
        CopyField(msg.rfc_to, to_addr);
        // Addresses the message already has are kept. Just a net of 0 is replaced, by the area's
        // own address for the sender and by the gateway for the addressee.
        if (msg.orig.net == 0) msg.orig = msg.orig_stored = s.address;
        if (msg.dest.net == 0) msg.dest = msg.dest_stored = s.gateway_addr;
    } else {
        if (to.find('@') != std::string::npos && !s.gateway_name.empty()) {
            CopyField(msg.replyaddr, to);
        } else if (to.find('@') != std::string::npos && to.size() > 34) {
            // Too long for the name field: the gateway reads the address from REPLYADDR.
            CopyField(msg.to, "UUCP");
            CopyField(msg.replyaddr, to);
        } else {
            CopyField(msg.to, to);
        }
        if (!from_addr.empty()) {
            ftn_addr orig = s.address;
            orig.parse(
                std::string_view(from_addr).substr(0, std::min<std::size_t>(from_addr.size(), 41)),
                msg.orig_domain, sizeof msg.orig_domain);
            msg.orig = orig;
        }
        if (to_addr.empty())
            to_addr = ftn_addr(msg.orig.zone, msg.orig.net, msg.orig.node, 0).make_string();
        ftn_addr dest = s.address;
        dest.parse(to_addr);
        msg.dest = msg.dest_stored = dest;
        // Picks the own address that suits the destination, but just when the sender's address is
        // one of ours, was not edited in the form, and is the area's default with matching
        // switched on. An address the user typed is thus left as it is. msg.dest must be set by
        // now, because the match is made against it.
        if (AkaIndex(msg.orig) >= 0 && equal_nocase(from_addr, initial_from_addr) &&
            s.address == area.cfg().aka && s.aka_match) {
            ftn_addr best = msg.orig;
            const int i = MatchAka(best, msg.dest);
            if (i >= 0) {
                msg.orig = best;
                if (cfg && static_cast<std::size_t>(i) < cfg->ident.akas.size())
                    CopyField(msg.orig_domain, cfg->ident.akas[static_cast<std::size_t>(i)].domain);
            }
        }
    }
    // Runs last, so that the display names copied above are converted as well.
    if (editor_settings && editor_settings->soft_cr_char) {
        const char by = editor_settings->soft_cr_char;
        for (char* t : {msg.from, msg.to, msg.from_display, msg.to_display, msg.subject})
            ReplaceSoftReturns(t, by);
    }
}

}  // namespace

// Returns 0 when the header was accepted and stored, and 1 when it was cancelled or could not be
// edited for lack of a message, an area or settings.
int EditMsgHeader(int mode, HeaderView& view) {
    MessageRecord* m = view.message();
    Area* a = view.area() ? view.area() : CurrentArea;
    if (!m || !a) return 1;
    MessageRecord& msg = *m;
    Area& area = *a;
    if (!area.settings) ApplyGroupSettings(area, 0);
    if (!area.settings) return 1;
    const AreaSettings& s = *area.settings;
    const bool internet = IsInternet(area), netmail = IsNetmail(area);
    const int editable = AddressEditable(area);

    // A window without frame and without drawing over the header window: the
    // fields stand on the header's own rows and columns.
    vwindow window;
    const bool no_draw = winsys.no_draw;
    // Drawing is off just while the window opens, so the header beneath stays visible. The earlier
    // value is put back, not a plain false, in case drawing was already off.
    winsys.no_draw = true;
    const int colour = ResolveColour(view, view.window_colour);
    window.open(view.row, view.col, view.row + view.height - 1, view.col + view.width - 1, 5,
                colour, colour);
    winsys.no_draw = no_draw;

    VMsgHeaderEdit form(window, view, msg, area, editable);
    const int width = view.width;
    const int name_col = editor_settings ? editor_settings->header_name_pos : 8;
    const int name_width = editor_settings ? editor_settings->header_name_width : 36;
    const int addr_col = editor_settings ? editor_settings->header_addr_pos : 44;
    const int addr_width = editor_settings ? editor_settings->header_addr_width : 36;
    const int name_case = s.name_case ? kCaseName : kCaseNone;

    form.text[0] = msg.from_display[0] ? msg.from_display : msg.from;
    form.text[1] =
        internet
            ? std::string(msg.inet_from).c_str()
            : (msg.orig.net ? msg.orig.make_string(msg.orig_domain, 2) : std::string()).c_str();
    if (internet)
        form.text[2] = msg.to_display[0] ? msg.to_display : msg.to;
    else
        form.text[2] = msg.replyaddr[0] ? msg.replyaddr : msg.to;
    form.text[3] =
        internet
            ? std::string(msg.inet_to).c_str()
            : (msg.dest.net ? msg.dest.make_string(msg.dest_domain, 2) : std::string()).c_str();
    form.text[4] = msg.subject;
    // Kept from before editing, so that StoreFields can tell whether the user changed the sender's
    // address.
    const std::string initial_from_addr(form.text[1].c_str());

    const int input = ColourSlot(ColourSetNo::Header, 7);
    const int editing = ColourSlot(ColourSetNo::Header, 8);
    form.setup(input, input, editing, box_set(view.box_type & 7)[kBoxTrack], 0);
    // The ids 0 to 4 are also the indexes into form.text, so both must stay in step. Row 1 is left
    // free, as show_attr_line prints there.
    form.add_field(0, 2, name_col, name_width, &form.text[0], kFieldRoom, name_case, kFieldEntered);
    form.add_field(1, 2, addr_col, addr_width, &form.text[1], kFieldRoom, kCaseNone, kFieldEntered);
    form.add_field(2, 3, name_col, name_width, &form.text[2], kFieldRoom, name_case, kFieldEntered);
    // The addressee's address gets no width where it can't be edited, except in netmail, which
    // needs a destination.
    form.add_field(3, 3, addr_col, editable || netmail ? addr_width : 0, &form.text[3], kFieldRoom,
                   kCaseNone, kFieldEntered);
    form.add_field(4, 4, 8, std::max(width - 8, 1), &form.text[4], kSubjectRoom, kCaseNone,
                   kFieldEntered);

    int start = VMsgHeaderEdit::ToName;
    if (mode == 109 || mode == 111 || mode == 512)
        start = VMsgHeaderEdit::Subject;
    else if (mode == 112)
        start = netmail && msg.dest.net == 0 ? VMsgHeaderEdit::ToName : VMsgHeaderEdit::Subject;
    form.initial_field_id = start;

    SetAttrKeys(1, &msg);
    vid_normal_cursor();
    if (window.is_open()) {
        win_select(window.handle());
        if (!editable && !netmail) {
            // No stale destination shows where no address can be typed.
            const int column = AddressColumn(width);
            win_print(3, column, colour,
                      std::string(static_cast<std::size_t>(width - column), ' '));
        }
        const std::string nodelist = " #F10: Nodelist ", book = " F10: Addressbook ";
        const int border = ResolveColour(view, view.border_colour);
        const int hint_row = view.height - 1;
        // At a width of 80, the nodelist hint takes columns 63 to 78 and the address book hint 43
        // to 60, which leaves two columns between them.
        win_print(hint_row, width - static_cast<int>(nodelist.size()) - 1, border, nodelist);
        win_print(hint_row, width - static_cast<int>(nodelist.size() + book.size()) - 3, border,
                  book);
    }

    // Taken right before the run, because lookups in the form write to the message long before it
    // is accepted.
    const AddresseeSnapshot before(msg);
    const int accepted = form.run(kHelpCategory);
    vid_hide_cursor();
    SetAttrKeys(0, &msg);

    int result = 0;
    // A quit request counts as cancelling even when the form reports it was accepted. The file
    // list is reset as well, since leaving the subject may have filled it.
    if (!accepted || the_keyboard.quit_request) {
        before.restore(msg);
        ResetFileSpecList();
        result = 1;
    } else {
        StoreFields(form, initial_from_addr);
    }
    // The form's window is closed before the header is painted, so the header comes back without
    // the input fields on top.
    window.close();
    view.paint();
    return result;
}
