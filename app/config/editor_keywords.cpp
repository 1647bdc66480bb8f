// Editor settings and composition keywords.
#include "app/config/editor_keywords.h"

#include <algorithm>

#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/reader_keywords.h"
#include "lib/file.h"
#include "lib/util.h"
#include "msgbase/area.h"

namespace {

// Turns the text that follows a configuration keyword into a stored setting. The table near the
// end pairs keyword names with handlers, and editor_keywords() hands it out. A handler writes to
// one of two shared objects, editor_settings or cfg->editor_kw, and skips the line when the object
// it needs is absent. Where a setting can also be given for a group, the handler passes one of
// these item numbers along with the value, so that it can be kept with the group instead. Widths
// of 0 or less are stored as typed and only become real columns when the adjust functions run with
// the screen width.
enum GroupItem : int {
    kItemAttributes = 9,
    kItemControlInfo = 10,
    kItemHardBreaks = 11,
    kItemNameCase = 12,
    kItemReplyPrefix = 13,
    kItemTemplateAsk = 14,
    kItemGif = 15,
    kItemLoadLanguage = 21,
    kItemNetworkName = 27,
    kItemFirstName = 28,
    kItemQuoteBufferName = 33,
    kItemQuoteMarks = 34,
    kItemQuotePrefix = 35,
    kItemQuoteWrap = 36,
    kItemTemplate = 44,
    kItemTemplateByAddress = 45,
    kItemDefaultTo = 52,
    kItemXlatExport = 53,
    kItemXlatImport = 54,
};

// Dereferences cfg without a test, so each caller checks cfg first. The callers of add_charset do
// so too, before they pass it a list by reference.
CfgEditorKw& kw() {
    return cfg->editor_kw;
}

// The number is returned as parsed, not reduced to 0 or 1. Callers that want plain on or off
// compare it with 0, while others, such as HandleZoneGate and HandleQuoteWrap, store it unchanged.
int switch_of(std::string_view v) {
    return parse_switch_value(CfgTrim(v));
}

// ---- the editor settings object ----

void set_bit(EditorSettings::Flag f, std::string_view v, int item = -1) {
    // Without a settings object nothing is stored, not even for a group.
    if (!editor_settings) return;
    const int s = switch_of(v);
    // The default item of -1 marks a switch with no group form, which changes the flag even inside
    // a group. With an item number, the group receives the value and the global flag stays
    // untouched.
    if (item >= 0 && CfgParse.in_group) {
        CfgAddGroupNumber(item, s);
        return;
    }
    editor_settings->set_flag(f, s != 0);
}

void set_char(char& c, std::string_view v) {
    // Trimming comes before unquoting, so a blank can be given inside quotes. Only the first
    // character counts, and an empty value keeps the old one.
    const std::string_view t = CfgUnquote(CfgTrim(v));
    if (!t.empty()) c = t.front();
}

void add_trigger(VEditTrigger& bag, std::string_view v) {
    std::string_view rest;
    const std::string typed(CfgTakeWord(v, rest));
    // An empty typed text would fire after every key.
    if (typed.empty()) return;
    const std::string second(CfgUnquote(rest));
    // The bag is read as pairs, so the second text is added even when it is empty. Skipping it
    // would shift the pairs that follow by one entry.
    bag.add(typed.c_str());
    bag.add(second.c_str());
}

void HandleAttachFiles(std::string_view v) {
    set_bit(EditorSettings::AttachFiles, v);
}
void HandleRestamp(std::string_view v) {
    set_bit(EditorSettings::Restamp, v);
}
void HandleCrLf(std::string_view v) {
    set_bit(EditorSettings::CrLf, v);
}
void HandleClearOnType(std::string_view v) {
    set_bit(EditorSettings::ClearOnType, v);
}
void HandleWrapMark(std::string_view v) {
    set_bit(EditorSettings::WrapMark, v);
}
// The item number lets a group carry its own value, as in HandleNameCase. The other flag handlers
// leave it at -1 and so set the global flag.
void HandleHardBreaks(std::string_view v) {
    set_bit(EditorSettings::HardBreaks, v, kItemHardBreaks);
}
void HandleAttrWindow(std::string_view v) {
    set_bit(EditorSettings::AttrWindow, v);
}
void HandleBuiltin(std::string_view v) {
    set_bit(EditorSettings::Builtin, v);
}
void HandleExitMenu(std::string_view v) {
    set_bit(EditorSettings::ExitMenu, v);
}
void HandleNameCase(std::string_view v) {
    set_bit(EditorSettings::NameCase, v, kItemNameCase);
}
void HandleSaveChoice(std::string_view v) {
    set_bit(EditorSettings::SaveChoice, v);
}

void HandleSaveEvery(std::string_view v) {
    // A negative number is raised to 0.
    if (editor_settings) editor_settings->autosave = std::max(0, CfgNumber(v));
}

void HandleCrChar(std::string_view v) {
    if (editor_settings) set_char(editor_settings->line_end_char, v);
}

void HandleBlankChar(std::string_view v) {
    if (editor_settings) set_char(editor_settings->blank_char, v);
}

void HandleComment(std::string_view v) {
    if (editor_settings) add_trigger(editor_settings->comment_triggers, v);
}

void HandleAutoText(std::string_view v) {
    if (editor_settings) add_trigger(editor_settings->replace_triggers, v);
}

void HandleWrapMarkText(std::string_view v) {
    // An empty value is accepted here and gives an empty mark, whereas HandleMsgFile ignores one
    // and keeps the old name.
    if (editor_settings) editor_settings->set_wrap_mark(CfgUnquote(CfgTrim(v)));
}

void set_pair(std::int32_t& pos, std::int32_t& width, std::string_view v) {
    const auto words = CfgWords(v);
    // A missing word gives 0 rather than keeping the old value, so "8" sets the position to 8 and
    // the width to 0. Negative numbers are not clamped, because EditorSettings::adjust_widths
    // later adds the screen width to them.
    pos = words.size() > 0 ? CfgNumber(words[0]) : 0;
    width = words.size() > 1 ? CfgNumber(words[1]) : 0;
}

void HandleHeaderName(std::string_view v) {
    if (editor_settings)
        set_pair(editor_settings->header_name_pos, editor_settings->header_name_width, v);
}

void HandleHeaderAddr(std::string_view v) {
    if (editor_settings)
        set_pair(editor_settings->header_addr_pos, editor_settings->header_addr_width, v);
}

void HandleStartHeader(std::string_view v) {
    if (!editor_settings) return;
    // Bits add up over the words, so "NEW,REPLIES" gives 1 | 4 = 5. A word outside the four names
    // is read as a switch and replaces everything gathered so far with 15 or 0. Order therefore
    // counts: a name before such a word is lost, a name after it is added.
    std::int32_t n = 0;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    while (i < v.size()) {
        while (i < v.size() && sep(v[i])) ++i;
        std::size_t e = i;
        while (e < v.size() && !sep(v[e])) ++e;
        // Reached when only separators were left. Without this exit the empty word would be read
        // as a switch and overwrite the bits already in n.
        if (e == i) break;
        const std::string_view w = v.substr(i, e - i);
        i = e;
        if (CfgSameText(w, "NEW"))
            n |= 1;
        else if (CfgSameText(w, "CHANGES"))
            n |= 2;
        else if (CfgSameText(w, "REPLIES"))
            n |= 4;
        else if (CfgSameText(w, "FORWARDS"))
            n |= 8;
        else
            n = parse_switch_value(w) != 0 ? 15 : 0;
    }
    if (CfgTrim(v).empty()) n = 15;  // a bare keyword is a yes
    editor_settings->header_first = n;
}

void HandleMaxMsgSize(std::string_view v) {
    if (!editor_settings) return;
    // No message fits in nothing: a size below 1 keeps the setting.
    const std::int32_t n = CfgNumber(v);
    if (n > 0) editor_settings->max_msg_size = n;
}

void HandleEditor(std::string_view v) {
    // Quotes are left in the text, unlike in HandleMsgFile, and an empty value clears the setting.
    if (editor_settings) editor_settings->set_external_editor(CfgCut(CfgTrim(v), 259));
}

void HandleMsgFile(std::string_view v) {
    if (!editor_settings) return;
    const std::string_view t = CfgUnquote(CfgTrim(v));
    if (!t.empty()) editor_settings->set_editor_file(CfgCut(t, 259));
}

void HandleQuoteMargin(std::string_view v) {
    // Kept as typed, with 0 and negatives included, because EditorSettings::adjust_widths counts
    // those from the right edge of the screen.
    if (editor_settings) editor_settings->quote_margin = CfgNumber(v);
}

void HandleReplyPrefix(std::string_view v) {
    if (!editor_settings) return;
    // "NUMERIC" is tested before the switch reading and gives 2. Any other text gives 1 or 0,
    // whatever nonzero number the switch parser returns.
    const std::int32_t n = CfgSameText(CfgTrim(v), "NUMERIC") ? 2 : (switch_of(v) != 0 ? 1 : 0);
    CfgSetNumber(editor_settings->reply_subject_mode, n, kItemReplyPrefix);
}

void HandleSaveTool(std::string_view v) {
    if (!editor_settings) return;
    std::string_view rest;
    const std::string_view number = CfgTakeWord(v, rest);
    const std::uint32_t u = static_cast<std::uint32_t>(CfgNumber(number));
    // The bytes are laid out by shifts, lowest first, so the stored form does not depend on the
    // machine's byte order: 258 becomes 2, 1, 0, 0.
    const std::uint8_t data[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                  std::uint8_t(u >> 24)};
    const std::string text(CfgUnquote(rest));
    // Number and text form one pair, so these two calls must stay together and in this order.
    editor_settings->save_utils.add_data(data, 4);
    editor_settings->save_utils.add(text.c_str());
}

void HandleSoftCrChar(std::string_view v) {
    // The first character is taken raw, with no trimming or unquoting as in set_char, and an empty
    // value stores 0 instead of keeping the old character.
    if (editor_settings) editor_settings->soft_cr_char = v.empty() ? 0 : v.front();
}

void HandleSpellCheck(std::string_view v) {
    if (editor_settings) editor_settings->set_spell_checker(CfgCut(CfgTrim(v), 259));
}

void HandleUndelete(std::string_view v) {
    if (editor_settings) editor_settings->undelete_depth = std::max(0, CfgNumber(v));
}

// ---- attributes, control information, copies ----

void set_attr(ftn_attr& a, std::string_view v) {
    // Resetting first makes a repeated keyword replace the earlier attributes instead of adding to
    // them. It also drops the built-in default, so only what the line names is set.
    a = ftn_attr();
    a.parse(CfgTrim(v));
}

void HandleAttrAttach(std::string_view v) {
    if (cfg) set_attr(kw().attr_attach, v);
}
void HandleAttrCopies(std::string_view v) {
    if (cfg) set_attr(kw().attr_copies, v);
}
void HandleAttrReceipt(std::string_view v) {
    if (cfg) set_attr(kw().attr_receipt, v);
}
void HandleAttrEcho(std::string_view v) {
    if (cfg) set_attr(kw().attr_echo, v);
}
void HandleAttrEmail(std::string_view v) {
    if (cfg) set_attr(kw().attr_email, v);
}
void HandleAttrFreqReply(std::string_view v) {
    if (cfg) set_attr(kw().attr_freq_reply, v);
}
void HandleAttrLocal(std::string_view v) {
    if (cfg) set_attr(kw().attr_local, v);
}
void HandleAttrNetmail(std::string_view v) {
    if (cfg) set_attr(kw().attr_netmail, v);
}
void HandleAttrNews(std::string_view v) {
    if (cfg) set_attr(kw().attr_news, v);
}

void HandleAttributes(std::string_view v) {
    // Outside a group the line has no effect; the global defaults come from the separate keywords
    // per kind of message. The group gets the text unparsed.
    if (CfgParse.in_group) CfgAddGroupText(kItemAttributes, CfgCut(CfgTrim(v), 259));
}

void HandleAttachDir(std::string_view v) {
    if (!cfg) return;
    const std::string_view t = CfgUnquote(CfgTrim(v));
    // An empty value clears the directory without going through copy_dir_path; HandlePictureDir
    // follows the same rule.
    kw().attach_dir = t.empty() ? std::string() : copy_dir_path(t);
}

void HandleAreaSentCopy(std::string_view v) {
    if (cfg) kw().area_sent_copy = CfgCut(CfgTrim(v), CfgEditorKw::kEchoIdWidth);
}

void HandleControlInfo(std::string_view v) {
    // Works only inside a group. The global values are set per area type through set_control.
    if (CfgParse.in_group) CfgAddGroupNumber(kItemControlInfo, ControlInfoValue(v));
}

void set_control(CtlInfo::Type t, std::string_view v) {
    if (cfg) kw().control_info[t] = ControlInfoValue(v);
}
void HandleControlEcho(std::string_view v) {
    set_control(CtlInfo::Echomail, v);
}
void HandleControlEmail(std::string_view v) {
    set_control(CtlInfo::Email, v);
}
void HandleControlLocal(std::string_view v) {
    set_control(CtlInfo::Local, v);
}
void HandleControlNet(std::string_view v) {
    set_control(CtlInfo::Netmail, v);
}
void HandleControlNews(std::string_view v) {
    set_control(CtlInfo::News, v);
}

void HandleNetTearline(std::string_view v) {
    if (!cfg) return;
    // Changes one bit and leaves Origin alone: a value of 3 switched off becomes 2. A
    // CONTROLINFONET line read later replaces the whole value, this bit included, so the later of
    // the two lines decides.
    std::int32_t& n = kw().control_info[CtlInfo::Netmail];
    if (switch_of(v) != 0)
        n |= CtlInfo::Tearline;
    else
        n &= ~CtlInfo::Tearline;
}

void HandleCopyListMode(std::string_view v) {
    static constexpr CfgWord t[] = {
        {"KEEP", 4}, {"VISIBLE", 2}, {"HIDDEN", 1}, {"NAMES", 3}, {"REMOVE", 0}};
    if (!cfg) return;
    // The named modes are tried first, and only a text that is none of them is read as a switch.
    // On then means 4 (keep) and off means 0 (remove), so modes 1 to 3 can only be reached by
    // name.
    if (!CfgWordValue(v, t, kw().copy_list_mode)) kw().copy_list_mode = switch_of(v) != 0 ? 4 : 0;
}

void HandleCrosspostNote(std::string_view v) {
    static constexpr CfgWord t[] = {{"VERBOSE", 3}, {"LEAVELINE", 4}, {"SILENT", 0}};
    if (!cfg) return;
    // Same scheme as the copy list: on gives 3 and off gives 0, while 4 needs the word LEAVELINE.
    if (!CfgWordValue(v, t, kw().crosspost_note)) kw().crosspost_note = switch_of(v) != 0 ? 3 : 0;
}

void HandleZoneGate(std::string_view v) {
    // Stored without reduction to 0 or 1, since the field has a third value, 2 for ask.
    if (cfg) kw().zonegate = switch_of(v);
}

// ---- quoting, templates, names, imported text ----

void HandleQuoteBufferName(std::string_view v) {
    if (cfg)
        CfgSetText(kw().quote_buffer_name, CfgUnquote(CfgTrim(v)), CfgEditorKw::kPathWidth,
                   kItemQuoteBufferName);
}

void HandleQuoteBufferMode(std::string_view v) {
    static constexpr CfgWord t[] = {{"ASK", 1}, {"APPEND", 2}, {"OVERWRITE", 3}};
    // The result is ignored on purpose of having no switch reading here: only the three words
    // select a mode.
    if (cfg) CfgWordValue(v, t, kw().quote_buffer_mode);
}

void HandleQuoteMarks(std::string_view v) {
    if (cfg)
        CfgSetText(kw().quote_marks, CfgUnquote(CfgTrim(v)), CfgEditorKw::kQuoteMarksWidth,
                   kItemQuoteMarks);
}

void HandleQuotePrefix(std::string_view v) {
    if (!cfg) return;
    // Trimming happens outside the quotes, so a prefix that starts with a blank must be quoted.
    // The result always ends in a blank and fits in 9 characters: "ABCDEFGHI" fills the field,
    // loses its last letter and becomes "ABCDEFGH" plus the blank. An empty value gives " > ".
    std::string t = CfgCut(CfgUnquote(CfgTrim(v)), CfgEditorKw::kQuotePrefixWidth);
    if (t.empty()) {
        t = " > ";
    } else if (t.back() != ' ') {
        // The blank goes inside the field too.
        if (t.size() == CfgEditorKw::kQuotePrefixWidth) t.pop_back();
        t += ' ';
    }
    CfgSetText(kw().quote_prefix, t, CfgEditorKw::kQuotePrefixWidth, kItemQuotePrefix);
}

void HandleQuoteWrap(std::string_view v) {
    if (cfg) CfgSetNumber(kw().quote_wrap, switch_of(v), kItemQuoteWrap);
}

void HandleQuoteWidth(std::string_view v) {
    if (!cfg) return;
    // The typed width is kept apart from the width in use, because AdjustEditorWidths derives the
    // second from the first. Both are set here so that they agree until it runs.
    kw().quote_width_cfg = CfgNumber(v);
    kw().quote_width = kw().quote_width_cfg;
}

void HandleTemplate(std::string_view v) {
    if (!cfg) return;
    // A group only names a template file, so the whole text is stored for it and no entry joins
    // the global list.
    if (CfgParse.in_group) {
        CfgAddGroupText(kItemTemplate, CfgCut(CfgTrim(v), CfgEditorKw::kPathWidth));
        return;
    }
    std::string_view t = CfgTrim(v);
    if (t.empty()) return;
    TemplateEntry e;
    // The line reads as file, optional quoted description, optional address. In net.tpl "Net mail"
    // 2:5020/1 the first blank ends the file name, the quoted part becomes the description and the
    // rest is parsed as the address.
    const auto blank = t.find_first_of(" \t");
    e.file = CfgCut(CfgUnquote(t.substr(0, blank)), TemplateEntry::kFileWidth);
    // The npos test is needed because substr throws when its start lies past the end, as it would
    // for a line with only a file name.
    std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : CfgTrim(t.substr(blank));
    // Only an opening quote marks a description. Without one, the rest goes to the address parser.
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        std::string_view after;
        e.description = CfgCut(CfgTakeWord(rest, after), TemplateEntry::kDescriptionWidth);
        rest = after;
    }
    if (!rest.empty()) e.addr.parse(rest);
    // The file name stands in for a missing or empty description, cut to the shorter description
    // width of 44.
    if (e.description.empty()) e.description = CfgCut(e.file, TemplateEntry::kDescriptionWidth);
    kw().templates.push_back(std::move(e));
}

void HandleTemplateAlwaysAsk(std::string_view v) {
    if (cfg) CfgSetNumber(kw().template_always_ask, switch_of(v), kItemTemplateAsk);
}

void HandleTemplateByAddress(std::string_view v) {
    if (cfg) CfgSetNumber(kw().template_by_address, switch_of(v), kItemTemplateByAddress);
}

void HandleGif(std::string_view v) {
    if (!cfg) return;
    std::string_view t = CfgUnquote(CfgTrim(v));
    // Everything from the first dot on is dropped, so "photo.gif" is stored as "photo". With no
    // dot, find returns npos and the whole name stays. A text that starts with a dot leaves
    // nothing and is ignored.
    t = t.substr(0, t.find('.'));
    if (t.empty()) return;
    const std::string name = CfgCut(t, CfgEditorKw::kGifWidth);
    if (CfgParse.in_group) {
        CfgAddGroupText(kItemGif, name);
        return;
    }
    // Outside a group the names pile up, one per line, and repeats are kept.
    kw().gif_names.push_back(name);
}

void HandlePictureDir(std::string_view v) {
    if (!cfg) return;
    const std::string_view t = CfgUnquote(CfgTrim(v));
    kw().picture_dir = t.empty() ? std::string() : copy_dir_path(t);
}

void HandleNetworkName(std::string_view v) {
    if (cfg)
        CfgSetText(kw().network_name, CfgUnquote(CfgTrim(v)), CfgEditorKw::kNetworkNameWidth,
                   kItemNetworkName);
}

void HandleFirstName(std::string_view v) {
    if (cfg) CfgSetText(kw().first_name, CfgTrim(v), CfgEditorKw::kNameWidth, kItemFirstName);
}

void HandleLoadLanguage(std::string_view v) {
    if (cfg)
        CfgSetText(kw().load_language, CfgUnquote(CfgTrim(v)), CfgEditorKw::kPathWidth,
                   kItemLoadLanguage);
}

void HandleDefaultTo(std::string_view v) {
    if (cfg) CfgSetText(kw().default_to, CfgTrim(v), CfgEditorKw::kDefaultToWidth, kItemDefaultTo);
}

void HandleImportHead(std::string_view v) {
    if (cfg) kw().import_head = CfgCut(CfgUnquote(CfgTrim(v)), CfgEditorKw::kImportLineWidth);
}

void HandleImportTail(std::string_view v) {
    if (cfg) kw().import_tail = CfgCut(CfgUnquote(CfgTrim(v)), CfgEditorKw::kImportLineWidth);
}

void HandleNeutralise(std::string_view v) {
    if (!cfg) return;
    std::string_view rest;
    // The first word picks the slot in the neutralise array. An unknown word drops the line and
    // leaves the three pairs as they were.
    const std::string_view which = CfgTakeWord(v, rest);
    std::size_t k;
    if (CfgSameText(which, "ORIGIN"))
        k = CfgEditorKw::NeutOrigin;
    else if (CfgSameText(which, "TEARLINE"))
        k = CfgEditorKw::NeutTearline;
    else if (CfgSameText(which, "SEENBYLINE"))
        k = CfgEditorKw::NeutSeenBy;
    else
        return;
    std::string_view replacement;
    const std::string_view find = CfgTakeWord(rest, replacement);
    // The limit depends on the slot, 19 characters for the origin pair and 9 for the others, and
    // applies to both texts. The index k must therefore match the order of kNeutraliseWidth.
    const std::size_t w = CfgEditorKw::kNeutraliseWidth[k];
    kw().neutralise[k] = {CfgCut(find, w), CfgCut(CfgUnquote(replacement), w)};
}

void HandleKludgeName(std::string_view v) {
    if (!cfg) return;
    // Control-line names are stored without their lead-in, which may be the control character
    // itself or the two characters ^A in either case: "^aMSGID" becomes "MSGID". Only one lead-in
    // is removed, and a name that is then empty is not added.
    std::string_view t = CfgUnquote(CfgTrim(v));
    if (!t.empty() && t.front() == '\x01')
        t.remove_prefix(1);
    else if (t.size() >= 2 && t[0] == '^' && (t[1] == 'A' || t[1] == 'a'))
        t.remove_prefix(2);
    if (t.empty()) return;
    kw().kludge_names.push_back(CfgCut(t, CfgEditorKw::kKludgeNameWidth));
}

void HandleSoupWidth(std::string_view v) {
    if (!cfg) return;
    // Text cannot be wrapped into no room at all.
    const std::int32_t n = CfgNumber(v);
    if (n > 0) kw().soup_width = n;
}

// ---- character sets ----

// Upper-cased, '_' as blank (unless only upper-casing), at most 16.
std::string charset_name(std::string_view v, bool blanks) {
    std::string s = CfgCut(CfgTrim(v), CfgEditorKw::kXlatNameWidth);
    for (char& c : s) {
        // Only the letters a to z are changed, by plain arithmetic, so the result does not depend
        // on the locale and bytes above 127 stay as they are. With blanks set, "latin_1" becomes
        // "LATIN 1"; without it, "LATIN_1".
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (blanks && c == '_') c = ' ';
    }
    return s;
}

void HandleXlatLocal(std::string_view v) {
    if (cfg) kw().xlat_local = charset_name(v, false);
}

void HandleXlatImport(std::string_view v) {
    if (cfg)
        CfgSetText(kw().xlat_import, charset_name(v, true), CfgEditorKw::kXlatNameWidth,
                   kItemXlatImport);
}

void HandleXlatExport(std::string_view v) {
    if (cfg)
        CfgSetText(kw().xlat_export, charset_name(v, true), CfgEditorKw::kXlatNameWidth,
                   kItemXlatExport);
}

void add_charset(std::vector<CharsetMap>& list, std::string_view v) {
    if (!cfg) return;
    std::vector<std::string_view> words;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Stops after three words, so anything further on the line is ignored.
    while (i < v.size() && words.size() < 3) {
        while (i < v.size() && sep(v[i])) ++i;
        std::size_t e = i;
        while (e < v.size() && !sep(v[e])) ++e;
        if (e > i) words.push_back(v.substr(i, e - i));
        i = e;
    }
    // Import name, export name and file are all required; a shorter line adds nothing.
    if (words.size() < 3) return;
    // A reference, so the fallback to the home directory is written into cfg and holds for later
    // lines too.
    std::string& dir = cfg->paths.xlat_source_dir;
    if (dir.empty()) dir = copy_dir_path(CfgHomeDir());
    CharsetMap m;
    m.import_name = charset_name(words[0], true);
    m.export_name = charset_name(words[1], true);
    // The directory is joined at once. Changing it after this line does not move tables already
    // listed.
    m.path = join_path_name(dir, words[2]);
    list.push_back(std::move(m));
}

void HandleXlatTable(std::string_view v) {
    if (cfg) add_charset(kw().xlat_tables, v);
}

void HandleXlatEscape(std::string_view v) {
    if (cfg) add_charset(kw().xlat_escapes, v);
}

// Each name must lead to the handler for the right object: EDITQUOTEWIDTH sets the quote margin in
// editor_settings, while QUOTEWIDTH sets the quote width in cfg->editor_kw.
constexpr CfgKeyword kEditorKeywords[] = {
    {"EDITATTACHFILES", HandleAttachFiles},
    {"EDITSAVEEVERY", HandleSaveEvery},
    {"EDITRESTAMP", HandleRestamp},
    {"EDITCRCHAR", HandleCrChar},
    {"EDITBLANKCHAR", HandleBlankChar},
    {"EDITCOMMENT", HandleComment},
    {"EDITAUTOTEXT", HandleAutoText},
    {"EDITCRLF", HandleCrLf},
    {"EDITCLEARONTYPE", HandleClearOnType},
    {"EDITWRAPMARK", HandleWrapMark},
    {"EDITWRAPMARKTEXT", HandleWrapMarkText},
    {"EDITHARDBREAKS", HandleHardBreaks},
    {"EDITHEADERNAME", HandleHeaderName},
    {"EDITHEADERADDR", HandleHeaderAddr},
    {"EDITATTRWINDOW", HandleAttrWindow},
    {"EDITSTARTHEADER", HandleStartHeader},
    {"EDITBUILTIN", HandleBuiltin},
    {"EDITEXITMENU", HandleExitMenu},
    {"EDITNAMECASE", HandleNameCase},
    {"EDITMAXMSGSIZE", HandleMaxMsgSize},
    {"EDITOR", HandleEditor},
    {"EDITMSGFILE", HandleMsgFile},
    {"EDITQUOTEWIDTH", HandleQuoteMargin},
    {"EDITREPLYPREFIX", HandleReplyPrefix},
    {"EDITSAVECHOICE", HandleSaveChoice},
    {"EDITSAVETOOL", HandleSaveTool},
    {"EDITSOFTCRCHAR", HandleSoftCrChar},
    {"EDITSPELLCHECK", HandleSpellCheck},
    {"EDITUNDELETE", HandleUndelete},
    {"ATTRATTACH", HandleAttrAttach},
    {"ATTRCOPIES", HandleAttrCopies},
    {"ATTRRECEIPT", HandleAttrReceipt},
    {"ATTRECHO", HandleAttrEcho},
    {"ATTREMAIL", HandleAttrEmail},
    {"ATTRFREQREPLY", HandleAttrFreqReply},
    {"ATTRLOCAL", HandleAttrLocal},
    {"ATTRNETMAIL", HandleAttrNetmail},
    {"ATTRNEWS", HandleAttrNews},
    {"ATTRIBUTES", HandleAttributes},
    {"ATTACHDIR", HandleAttachDir},
    {"AREASENTCOPY", HandleAreaSentCopy},
    {"CONTROLINFO", HandleControlInfo},
    {"CONTROLINFOECHO", HandleControlEcho},
    {"CONTROLINFOEMAIL", HandleControlEmail},
    {"CONTROLINFOLOCAL", HandleControlLocal},
    {"CONTROLINFONET", HandleControlNet},
    {"CONTROLINFONEWS", HandleControlNews},
    {"NETTEARLINE", HandleNetTearline},
    {"COPYLISTMODE", HandleCopyListMode},
    {"CROSSPOSTNOTE", HandleCrosspostNote},
    {"ZONEGATE", HandleZoneGate},
    {"QUOTEBUFFERNAME", HandleQuoteBufferName},
    {"QUOTEBUFFERMODE", HandleQuoteBufferMode},
    {"QUOTEMARKS", HandleQuoteMarks},
    {"QUOTEPREFIX", HandleQuotePrefix},
    {"QUOTEWRAP", HandleQuoteWrap},
    {"QUOTEWIDTH", HandleQuoteWidth},
    {"TEMPLATE", HandleTemplate},
    {"TEMPLATEALWAYSASK", HandleTemplateAlwaysAsk},
    {"TEMPLATEBYADDRESS", HandleTemplateByAddress},
    {"GIF", HandleGif},
    {"PICTUREDIR", HandlePictureDir},
    {"NETWORKNAME", HandleNetworkName},
    {"FIRSTNAME", HandleFirstName},
    {"LOADLANGUAGE", HandleLoadLanguage},
    {"DEFAULTTO", HandleDefaultTo},
    {"IMPORTHEADLINE", HandleImportHead},
    {"IMPORTTAILLINE", HandleImportTail},
    {"NEUTRALISE", HandleNeutralise},
    {"KLUDGENAME", HandleKludgeName},
    {"SOUPWIDTH", HandleSoupWidth},
    {"XLATLOCAL", HandleXlatLocal},
    {"XLATIMPORT", HandleXlatImport},
    {"XLATEXPORT", HandleXlatExport},
    {"XLATTABLE", HandleXlatTable},
    {"XLATESCAPE", HandleXlatEscape},
};

}  // namespace

std::span<const CfgKeyword> editor_keywords() {
    // The span points into a constant with static storage, so it stays valid for the whole run.
    return kEditorKeywords;
}

std::int32_t ControlInfoValue(std::string_view text) {
    // YES assigns while the other two add bits, so it has to be tested first. A text with none of
    // the words, such as "NO", gives 0.
    std::int32_t n = 0;
    if (CfgContains(text, "YES")) n = CtlInfo::Tearline | CtlInfo::Origin;
    if (CfgContains(text, "TEARLINE")) n |= CtlInfo::Tearline;
    if (CfgContains(text, "ORIGIN")) n |= CtlInfo::Origin;
    return n;
}

void AdjustEditorWidths(CfgEditorKw& k, int columns) {
    // Starting from the typed value makes repeated calls harmless: with -5 typed, 80 columns give
    // 75, and a later call with 132 gives 127 rather than adding to 75.
    k.quote_width = k.quote_width_cfg;
    if (k.quote_width <= 0) k.quote_width += columns;
}

const ftn_attr& CfgEditorKw::area_default_attr(std::uint32_t type) const {
    // Netmail is tested first, so an area with both type bits gets the netmail attributes.
    if (type & area_type::netmail) return attr_netmail;
    if (type & area_type::echomail) return attr_echo;
    return attr_local;
}
