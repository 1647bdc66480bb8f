// Per-area settings records, made from the configuration and the area's group.
#include "app/areas/area_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "app/areas/area.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/random_lines.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "ftn/area_groups.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/str_util.h"

// Index into the configured users, read when InitAreaSettings fills a record. Changing it does not
// alter records already built, and an index past the end of the list leaves the user name at its
// default.
std::size_t CurrentUserIndex = 0;
// Works like the user index, but for the configured taglines.
std::size_t CurrentTaglineIndex = 0;

namespace {

// Group values are read into this much room before they are cut to their field.
constexpr std::size_t kValueRoom = 256;

// The room counts a terminating zero, so at most room - 1 characters are kept: with a room of 4,
// "abcdef" becomes "abc". The room must be at least 1, because 0 would wrap round and cut nothing.
std::string cut(std::string_view text, std::size_t room) {
    return std::string(text.substr(0, std::min(text.size(), room - 1)));
}

// Bounds-checked lookup: an index past the end gives null, so callers can leave the field at its
// default. The pointer goes straight into the vector and holds only until the vector is changed.
template <class T>
const T* entry(const std::vector<T>& list, std::size_t index) {
    return index < list.size() ? &list[index] : nullptr;
}

// Gives the file of the currently selected template. Index 0 counts as no selection, as do
// negative and too large ones; all of them give an empty string.
std::string current_template() {
    const CfgEditorKw& kw = cfg->editor_kw;
    const std::int32_t i = kw.template_current;
    if (i > 0 && static_cast<std::size_t>(i) < kw.templates.size())
        return cut(kw.templates[static_cast<std::size_t>(i)].file, AreaSettings::kPath);
    return {};
}

// Makes the same range test as current_template, but tells "nothing selected" apart from a
// selected template whose file name is empty.
bool template_selected() {
    const CfgEditorKw& kw = cfg->editor_kw;
    return kw.template_current > 0 &&
           static_cast<std::size_t>(kw.template_current) < kw.templates.size();
}

// Picks a single type bit, tried in the order net, echo, local, and only where the matching switch
// is on. An area with both the net and echo bits gives kTypeEcho when just AkaPickEcho is set. The
// result is a default that a group's AkaMatch can replace.
std::int32_t aka_match_of(std::uint32_t type) {
    const SwitchArray& sw = cfg->switches;
    if ((type & kTypeNet) && sw[Sw::AkaPickNet]) return kTypeNet;
    if ((type & kTypeEcho) && sw[Sw::AkaPickEcho]) return kTypeEcho;
    if ((type & kTypeLocal) && sw[Sw::AkaPickLocal]) return kTypeLocal;
    return 0;
}

// An empty name means the area asks for no language of its own, so whatever is loaded stays.
void load_language(const std::string& file) {
    if (!file.empty()) LoadLanguage(file);
}

// The group data file, opened for reading only while a group is applied.
class GroupDataReader : public group_data_file {
  public:
    bool open(const std::string& name, int share) { return f_.fopen(name, "rb", share) != nullptr; }
    // Refuses writing, as the file is opened with "rb" and groups are only looked up here.
    bool write(std::span<const std::uint8_t>) override { return false; }
    // Succeeds only when the whole span was filled; a short read at the end of the file counts as
    // failure, though part of the buffer may already be overwritten.
    bool read_at(std::uint32_t offset, std::span<std::uint8_t> out) override {
        if (f_.fseek(offset, SEEK_SET) != 0) return false;
        return f_.fread(out.data(), 1, out.size()) == out.size();
    }

  private:
    vfile f_;
};

// Typed access to the items of the group selected in vgroups. The group must be selected and its
// data file set before the first call. Each getter returns false when the item is not there and
// then leaves the caller's field alone, which is how the configured defaults survive under a group
// that sets only a few values.
class GroupValues {
  public:
    explicit GroupValues(vgroups& g) : g_(g) {}

    // Numbers are stored as four bytes and reinterpreted as signed, so a stored 0xFFFFFFFF comes
    // out as -1.
    bool number(int kind, std::int32_t& field) {
        std::array<std::uint8_t, 4> b{};
        if (g_.get_item(kind, b, -1) <= 0) return false;
        vbytes::ByteReader r(b.data(), b.size());
        field = static_cast<std::int32_t>(r.u32());
        return true;
    }
    // The buffer is cleared first because apply_group uses one buffer for several items; without
    // that, the tail of an earlier item could be read as part of a shorter one.
    bool raw(int kind, std::array<std::uint8_t, kValueRoom>& b) {
        b.fill(0);
        return g_.get_item(kind, b, -1) > 0;
    }
    bool text(int kind, std::string& out) {
        std::string v;
        if (g_.get_string_item(kind, v, -1) <= 0) return false;
        out = cut(v, kValueRoom);
        return true;
    }
    // A text cut to the field, random-line files not resolved.
    bool field(int kind, std::string& field, std::size_t room) {
        std::string v;
        if (!text(kind, v)) return false;
        field = cut(v, room);
        return true;
    }
    // A text whose value "@file" stands for a random line of that file.
    bool random_field(int kind, std::string& field, std::size_t room) {
        // Works on the full-length text and cuts it last, so that a long "@file" name is not
        // shortened to the field's room before the file is looked up.
        std::string v;
        if (!text(kind, v)) return false;
        if (!v.empty() && v.front() == '@') GetRandomLine(v, kValueRoom - 1, v.substr(1));
        field = cut(v, room);
        return true;
    }

  private:
    vgroups& g_;
};

bool is_name_blank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the same text, so the result lives no longer than the string passed in. Text
// of blanks alone gives an empty view.
std::string_view trim(std::string_view t) {
    while (!t.empty() && is_name_blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_name_blank(t.back())) t.remove_suffix(1);
    return t;
}

// The word names a FidoNet address of its own (a net, not just a node).
bool names_address(std::string_view word) {
    // The digit test comes first so that an ordinary last name is not handed to the address
    // parser.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word.front()))) return false;
    ftn_addr a;
    a.parse(word);
    return a.net != 0;
}

// Only in these modes is an address looked for behind the user name. In the others, 0 included,
// the whole value is taken as the name.
bool mode_takes_address(int mode) {
    return mode == 103 || mode == 109 || mode == 111 || mode == 112 || mode == 256;
}

// Splits a group's user name into name and address. A comma decides first: "Anna, 2:5020/1" gives
// "Anna" and 2:5020/1. Without one, the last word is taken as the address if it names a net, so
// "Anna Berg 2:5020/1" works too, while "Anna Berg" stays whole.
void apply_user_name(AreaSettings& s, std::string_view value, int mode) {
    std::string_view name = value;
    ftn_addr addr = s.address;
    if (mode_takes_address(mode)) {
        std::string_view addr_text;
        if (const auto comma = value.find(','); comma != std::string_view::npos) {
            name = value.substr(0, comma);
            addr_text = trim(value.substr(comma + 1));
        } else {
            const std::string_view t = trim(value);
            const auto blank = t.find_last_of(" \t");
            if (blank != std::string_view::npos && names_address(t.substr(blank + 1))) {
                name = t.substr(0, blank);
                addr_text = t.substr(blank + 1);
            }
        }
        if (!addr_text.empty()) {
            // Parsing starts from the area's address. A result with net 0 is not accepted, and the
            // area's address is then kept.
            ftn_addr parsed = s.address;
            parsed.parse(addr_text);
            if (parsed.net != 0) addr = parsed;
        }
    }
    s.user_name = cut(trim(name), AreaSettings::kName);
    s.user_address = addr;
    // The address given with the name becomes the area's address as well, so this must run after
    // the group's own Address item, which would otherwise overwrite it.
    s.address = addr;
}

// Lays the values of the matching group over the record. When no group matches or the data file
// cannot be opened, the record is left as it was.
void apply_group(Area& area, AreaSettings& s, int mode) {
    vgroups& groups = *area_groups;
    const std::string echo(area.echo_id());

    std::string key;
    const std::uint32_t gid = area.cfg().groupid;
    // With grouping by letter, the area's group id is turned into a second search key: 0x41 gives
    // "A", and an id with the top bit set gives a number, so 0x8005 becomes "#5". Id 0 means no
    // group and gives no key.
    if (cfg->group_by_letter && gid != 0) {
        if (gid & 0x8000u)
            key = '#' + std::to_string(gid & 0x7FFFu);
        else
            key = std::string(1, static_cast<char>(gid & 0xFF));
    }

    // select_by_area also changes which group is current, so the group number must be noted before
    // the next search moves it.
    const char* by_echo = groups.select_by_area(echo);
    const int echo_group = by_echo ? groups.current_group() : -1;
    bool selected = by_echo != nullptr;
    if (!key.empty()) {
        const char* by_key = groups.select_by_area(key);
        const int key_group = by_key ? groups.current_group() : -1;
        // The group found by key wins only if it was not matched by the catch-all "*" and stands
        // before the one found by echo id. With the echo id in group 5, a key match in group 2
        // wins and one in group 7 loses.
        const bool key_wins =
            by_key && std::string_view(by_key) != "*" && (echo_group < 0 || key_group < echo_group);
        if (key_wins)
            selected = true;
        else
            selected = groups.select_by_area(echo) != nullptr;
    }
    if (!selected) return;

    GroupDataReader data;
    const std::string data_name = join_path_name(CfgHomeDir(), cfg->paths.group_compiled);
    if (!data.open(data_name, cfg->paths.share_mode)) return;
    // The groups object now points at a local variable. Any return added below must first reset
    // the pointer, as the end of this function does.
    groups.set_data_file(&data);
    GroupValues g(groups);
    std::array<std::uint8_t, kValueRoom> raw{};

    if (g.raw(SetKind::Address, raw)) {
        vbytes::ByteReader r(raw.data(), raw.size());
        CfgIn in(r);
        ConfigAka aka;
        in(aka);
        if (in.ok()) {
            s.address = aka.addr;
            s.domain = cut(aka.domain, AreaSettings::kDomain);
            s.point_net = aka.point_net;
            // The user writes from the group's address unless the group names one with the user.
            s.user_address = aka.addr;
        }
    }
    g.number(SetKind::AkaMatch, s.aka_match);
    g.number(SetKind::CopyMarkSource, s.copy_mark_source);
    g.number(SetKind::CopyNoAsk, s.copy_no_ask);
    g.field(SetKind::CopyTarget, s.copy_target, AreaSettings::kTarget);
    g.number(SetKind::FreqNoAsk, s.freq_no_ask);
    g.field(SetKind::FreqTarget, s.freq_target, AreaSettings::kTarget);
    g.number(SetKind::OtherReplyNoAsk, s.other_reply_no_ask);
    g.field(SetKind::OtherReplyTarget, s.other_reply_target, AreaSettings::kTarget);
    // The group's attributes replace the area's own: parsing starts from the default for the
    // area's type and not from what the record held.
    if (std::string v; g.text(SetKind::Attributes, v)) {
        s.attributes = cfg->editor_kw.area_default_attr(area.cfg().type);
        s.attributes.parse(v);
    }
    g.number(SetKind::ControlInfo, s.control_info);
    g.number(SetKind::HardBreaks, s.hard_breaks);
    g.number(SetKind::NameCase, s.name_case);
    g.number(SetKind::ReplyPrefix, s.reply_prefix);
    g.number(SetKind::TemplateAlwaysAsk, s.template_always_ask);
    g.random_field(SetKind::Gif, s.gif, AreaSettings::kGif);
    g.field(SetKind::ImportFromFile, s.import_file, AreaSettings::kPath);
    g.field(SetKind::OwnInetAddr, s.own_inet_addr, AreaSettings::kInetAddr);
    // The item is a name field of fixed size followed by four 16-bit numbers: zone, net, node and
    // point. The name ends at the first zero or, without one, at the end of its field.
    if (g.raw(SetKind::Gateway, raw)) {
        const auto name_end = std::find(raw.begin(), raw.begin() + AreaSettings::kGatewayName, 0);
        s.gateway_name = cut(std::string(raw.begin(), name_end), AreaSettings::kGatewayName);
        vbytes::ByteReader r(raw.data() + AreaSettings::kGatewayName, 8);
        s.gateway_addr.zone = r.u16();
        s.gateway_addr.net = r.u16();
        s.gateway_addr.node = r.u16();
        s.gateway_addr.point = r.u16();
    }
    g.number(SetKind::InetMsgId, s.inet_msgid_form);
    g.number(SetKind::InternetToLine, s.internet_to_line);
    if (g.field(SetKind::Language, s.language_file, AreaSettings::kPath))
        load_language(s.language_file);
    g.number(SetKind::ListDateColumn, s.list_date_column);
    g.number(SetKind::ListHeadersOnly, s.list_headers_only);
    g.number(SetKind::ListOnEntry, s.list_on_entry);
    g.number(SetKind::ListShowHeader, s.list_show_header);
    g.number(SetKind::ListWideSubject, s.list_wide_subject);
    g.random_field(SetKind::NetworkName, s.network_name, AreaSettings::kNetworkName);
    g.field(SetKind::FirstName, s.first_name, AreaSettings::kName);
    g.field(SetKind::Organization, s.organization, AreaSettings::kOrganization);
    g.field(SetKind::Origin, s.origin, AreaSettings::kOrigin);
    g.field(SetKind::WriteToFile, s.write_file, AreaSettings::kPath);
    g.random_field(SetKind::Play, s.sound, AreaSettings::kSound);
    g.field(SetKind::QuoteBufferName, s.quote_buffer_name, AreaSettings::kPath);
    g.field(SetKind::QuoteMarks, s.quote_marks, AreaSettings::kQuoteMarks);
    g.field(SetKind::QuotePrefix, s.quote_prefix, AreaSettings::kQuotePrefix);
    g.number(SetKind::QuoteWrap, s.quote_wrap);
    g.field(SetKind::SearchText, s.search_text, AreaSettings::kSearchText);
    g.field(SetKind::Tagline, s.tagline, AreaSettings::kTagline);
    if (g.raw(SetKind::TaglineLead, raw)) s.tagline_lead = static_cast<char>(raw[0]);
    g.field(SetKind::TaglineFile, s.tagline_file, AreaSettings::kPath);
    g.number(SetKind::TaglineAppend, s.tagline_append);
    g.field(SetKind::Tearline, s.tearline, AreaSettings::kTearline);
    // This test sees the group's own TemplateAlwaysAsk, which was read above, so the order of the
    // two matters. A template the user has selected goes before the group's.
    if (s.template_always_ask == 0) {
        std::string v;
        if (g.random_field(SetKind::Template, v, AreaSettings::kPath))
            s.template_file = template_selected() ? current_template() : v;
    }
    g.number(SetKind::TemplateByAddress, s.template_by_address);
    g.number(SetKind::TwitAction, s.twit_action);
    g.number(SetKind::UseFwdLines, s.use_fwd_lines);
    // Read with the full value room, as the text may hold an address after the name;
    // apply_user_name cuts the name only after splitting.
    if (std::string v; g.random_field(SetKind::UserName, v, kValueRoom))
        apply_user_name(s, v, mode);
    // The view switches are taken from the group only in mode 0, so applying the group again in
    // another mode does not undo what the user has toggled in the area.
    if (mode == 0) {
        g.number(SetKind::ShowHidden, s.show_hidden);
        g.number(SetKind::ShowControl, s.show_control);
        g.number(SetKind::ShowQuotes, s.show_quotes);
    }
    g.random_field(SetKind::DefaultTo, s.default_to, AreaSettings::kDefaultTo);
    g.field(SetKind::XlatExport, s.xlat_export, AreaSettings::kXlat);
    g.field(SetKind::XlatImport, s.xlat_import, AreaSettings::kXlat);

    // The reader goes out of scope here, so the groups object must not keep its address.
    groups.set_data_file(nullptr);
}

// Compares byte by byte; the casts to unsigned char are needed because toupper is undefined for
// negative values other than EOF.
bool same_text_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first entry with the area's echo id decides, and its reply address is preferred to the list
// address. It runs after the group, so it overrides a DefaultTo given there.
void apply_mail_list(Area& area, AreaSettings& s) {
    for (const MailListEntry& e : cfg->screen.mail_lists) {
        if (!same_text_nocase(e.echo_id, area.echo_id())) continue;
        s.default_to = cut(e.reply.empty() ? e.list : e.reply, AreaSettings::kDefaultTo);
        return;
    }
}

}  // namespace

AreaSettings* MakeAreaSettings(Area& area) {
    if (!cfg) return nullptr;
    // Clearing the pointer sends ApplyGroupSettings down its creating branch, so the record starts
    // from the configuration and not from earlier values. Mode 0 also brings in the group's view
    // switches.
    area.settings = nullptr;
    ApplyGroupSettings(area, 0);
    return area.settings;
}

// Null is allowed. The area's pointer is not cleared here, so the caller must not use it
// afterwards.
void FreeAreaSettings(AreaSettings* s) {
    delete s;
}

// The current area's own view switches, so that a toggle lasts for the rest
// of the area and not only for the message it was given on.
LineModelSettings CurrentLineModelSettings() {
    LineModelSettings m;
    const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
    if (!s) return m;
    m.show_hidden = s->show_hidden;
    m.show_control = s->show_control;
    m.show_quotes = s->show_quotes;
    m.requote = s->quote_wrap != 0;
    m.header_block = s->internet_to_line != 0;
    m.tagline = s->tagline_append != 0;
    if (!s->xlat_import.empty()) m.import_charset = s->xlat_import.c_str();
    return m;
}

// The record's value is used even when it is 0; the configuration is asked only when there is no
// record.
int CurrentTwitMode() {
    const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
    if (s) return s->twit_action;
    return cfg ? cfg->reader.twit_action : 0;
}

// Here, unlike the twit mode, an empty value in the record also falls back to the configuration.
// The pointer belongs to the string it came from and must not be kept once that string changes or
// its record is freed.
const char* CurrentInetAddress() {
    const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
    if (s && !s->own_inet_addr.empty()) return s->own_inet_addr.c_str();
    return cfg ? cfg->ident.own_inet_addr.c_str() : "";
}

// Null means that there is no current record, while an empty string means that the record has no
// quote marks. The pointer lives no longer than the record's string.
const char* CurrentQuoteMarks() {
    const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
    return s ? s->quote_marks.c_str() : nullptr;
}

// Fills the record from the configuration alone, before any group is applied. Texts are cut to the
// field sizes apply_group uses. Everything is reset first, so a record passed in again loses its
// group values and toggles.
void InitAreaSettings(Area& area, AreaSettings& s) {
    s = AreaSettings{};
    if (!cfg) return;
    const CfgIdentity& id = cfg->ident;
    const CfgAreas& ar = cfg->areas;
    const CfgReader& rd = cfg->reader;
    const CfgEditorKw& kw = cfg->editor_kw;
    const CfgScreen& sc = cfg->screen;
    const std::uint32_t type = area.cfg().type;

    s.address = area.cfg().aka;
    // A negative index means the area's address is not among the configured ones. The address is
    // then used as it stands, and domain and point net keep their defaults.
    const int aka = AkaIndex(area.cfg().aka);
    if (const ConfigAka* a = aka >= 0 ? entry(id.akas, static_cast<std::size_t>(aka)) : nullptr) {
        s.address = a->addr;
        s.domain = cut(a->domain, AreaSettings::kDomain);
        s.point_net = a->point_net;
    }
    s.aka_match = aka_match_of(type);
    s.attributes = area.cfg().attr;
    s.copy_mark_source = ar.copy_mark_source;
    s.copy_no_ask = ar.copy_no_ask;
    s.copy_target = cut(ar.copy_target, AreaSettings::kTarget);
    s.freq_no_ask = ar.freq_no_ask;
    s.freq_target = cut(ar.freq_target, AreaSettings::kTarget);
    s.other_reply_no_ask = ar.other_reply_no_ask;
    s.other_reply_target = cut(ar.other_reply_target, AreaSettings::kTarget);
    s.control_info = ConfiguredControlInfo(type);
    if (editor_settings) {
        s.hard_breaks = editor_settings->flag(EditorSettings::HardBreaks) ? 1 : 0;
        s.name_case = editor_settings->flag(EditorSettings::NameCase) ? 1 : 0;
        s.reply_prefix = editor_settings->reply_subject_mode;
    }
    s.template_always_ask = kw.template_always_ask;
    if (kw.gif_current >= 0)
        if (const std::string* g = entry(kw.gif_names, static_cast<std::size_t>(kw.gif_current)))
            s.gif = cut(*g, AreaSettings::kGif);
    s.own_inet_addr = cut(id.own_inet_addr, AreaSettings::kInetAddr);
    s.gateway_name = cut(id.gateway_name, AreaSettings::kGatewayName);
    s.gateway_addr = id.gateway_addr;
    s.inet_msgid_form = sc.inet_msgid_form;
    s.internet_to_line = sc.internet_to_line;
    s.language_file = cut(kw.load_language, AreaSettings::kPath);
    s.list_date_column = rd.list_date_column;
    s.list_headers_only = rd.list_headers_only;
    s.list_on_entry = rd.list_on_entry;
    s.list_show_header = rd.list_show_header;
    s.list_wide_subject = rd.list_wide_subject;
    s.network_name = cut(kw.network_name, AreaSettings::kNetworkName);
    s.first_name = cut(kw.first_name, AreaSettings::kName);
    s.organization = cut(id.organization, AreaSettings::kOrganization);
    // An origin number outside the configured list leaves the origin at its default.
    if (const std::string* o = entry(id.origins, area.cfg().originno))
        s.origin = cut(*o, AreaSettings::kOrigin);
    s.quote_buffer_name = cut(kw.quote_buffer_name, AreaSettings::kPath);
    s.quote_marks = cut(kw.quote_marks, AreaSettings::kQuoteMarks);
    s.quote_prefix = cut(kw.quote_prefix, AreaSettings::kQuotePrefix);
    s.quote_wrap = kw.quote_wrap;
    s.sound = cut(sc.play, AreaSettings::kSound);
    if (const std::string* t = entry(id.taglines, CurrentTaglineIndex))
        s.tagline = cut(*t, AreaSettings::kTagline);
    s.tagline_lead = id.tagline_lead;
    s.tagline_append = id.tagline_append;
    s.tearline = cut(id.tearline, AreaSettings::kTearline);
    s.template_file = current_template();
    s.template_by_address = kw.template_by_address;
    s.use_fwd_lines = rd.use_fwd_lines;
    if (const ConfigUser* u = entry(id.users, CurrentUserIndex))
        s.user_name = cut(u->name, AreaSettings::kName);
    // Must come after the lookup of the area's address above, as it copies the result.
    s.user_address = s.address;
    s.default_to = cut(kw.default_to, AreaSettings::kDefaultTo);
    s.xlat_export = cut(kw.xlat_export, AreaSettings::kXlat);
    s.xlat_import = cut(kw.xlat_import, AreaSettings::kXlat);
    s.import_file = cut(cfg->paths.import_from_file, AreaSettings::kPath);
    s.write_file = cut(cfg->paths.write_to_file, AreaSettings::kPath);
    s.search_text = cut(rd.search_text, AreaSettings::kSearchText);
    s.twit_action = rd.twit_action;
    s.show_hidden = rd.show_hidden;
    s.show_control = rd.show_control;
    s.show_quotes = rd.show_quotes;
    load_language(s.language_file);
}

// Creates the area's record if there is none, then applies the group and last the mail lists, each
// overriding the one before. An existing record is not reset: items the group does not name keep
// their current values.
void ApplyGroupSettings(Area& area, int mode) {
    if (!cfg) return;
    if (!area.settings) {
        area.settings = new AreaSettings;
        InitAreaSettings(area, *area.settings);
    } else {
        // The template is the one value set afresh on an existing record, so a template the user
        // has since selected takes effect, and one left by an earlier group does not linger.
        area.settings->template_file = current_template();
    }
    if (area_groups) apply_group(area, *area.settings, mode);
    apply_mail_list(area, *area.settings);
}

// Chooses the default by area type; a type with none of the tested bits counts as local. With both
// kTypeNet and kTypeEmail set, the Email entry is returned.
std::int32_t ConfiguredControlInfo(std::uint32_t type) {
    if (!cfg) return 0;
    const auto& ci = cfg->editor_kw.control_info;
    // An e-mail area is a netmail area too, a news area an echomail area: the
    // Internet kinds are asked first.
    if (type & kTypeEmail) return ci[CtlInfo::Email];
    if (type & kTypeNews) return ci[CtlInfo::News];
    if (type & kTypeNet) return ci[CtlInfo::Netmail];
    if (type & kTypeEcho) return ci[CtlInfo::Echomail];
    return ci[CtlInfo::Local];
}

// Builds the quote buffer's path. A configured name goes into the home directory; without one, the
// name depends on the message base format, so that areas sharing a base directory are told apart
// by board number.
std::string MakeQuotebufName() {
    const Area* a = CurrentArea;
    if (!a) return join_path_name(CfgHomeDir(), "vireon.qbf");
    // Where the area has a record, its name decides even when empty; the configuration is not
    // asked again.
    std::string name = a->settings ? a->settings->quote_buffer_name
                                   : (cfg ? cfg->editor_kw.quote_buffer_name : std::string());
    if (!name.empty()) return join_path_name(CfgHomeDir(), name);
    const auto board = static_cast<unsigned>(a->cfg().board);
    const std::string path(a->path());
    switch (a->format()) {
        case kFmtEzycom:
            // The base path is put in front as it is, with no separator added. Board 12 gives
            // "vir00012.qbf" here and "vireg012.qbf" or "vireh012.qbf" below; longer numbers are
            // not cut.
            return format_string("%svir%05u.qbf", cfg ? cfg->paths.ezymsg_path.c_str() : "", board);
        case kFmtOpus:
        case kFmtFts1:
            // Here each area has a directory of its own, so a fixed name is enough.
            return copy_dir_path(path) + "vireon.qbf";
        case kFmtVire:
            return format_string("%svireg%03u.qbf", cfg ? cfg->paths.virebase_path.c_str() : "",
                                 board);
        case kFmtHudson:
            return format_string("%svireh%03u.qbf", cfg ? cfg->paths.hudson_path.c_str() : "",
                                 board);
        default:
            return path + ".qbf";
    }
}
