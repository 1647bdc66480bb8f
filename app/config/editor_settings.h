// The editor settings: the switches, widths and texts that the writer and
// the internal editor consult, with the comment and replace triggers and the
// save utilities of the save menu.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/bytes.h"
#include "lib/str_bag.h"

// Pairs (typed text, comment or replacement).
class VEditTrigger : public VStrBag2 {};
// Pairs (utility number as 4 bytes of data, menu text).
class VSaveUtil : public VStrBag2 {};

class EditorSettings {
  public:
    // Bits of the flag word.
    enum Flag : std::uint16_t {
        AttachFiles = 1u << 0,
        Restamp = 1u << 1,
        CrLf = 1u << 2,
        ClearOnType = 1u << 3,
        WrapMark = 1u << 4,
        HardBreaks = 1u << 5,
        AttrWindow = 1u << 6,
        Builtin = 1u << 7,
        ExitMenu = 1u << 8,
        NameCase = 1u << 9,
        SaveChoice = 1u << 10,
    };
    static constexpr std::uint16_t kDefaultFlags = AttachFiles | Restamp | ClearOnType | WrapMark |
                                                   AttrWindow | Builtin | ExitMenu | SaveChoice;
    // Bytes of the plain fields in the stored form.
    static constexpr std::size_t kPlainSize = 65;

    EditorSettings();

    bool flag(Flag f) const { return (flags & f) != 0; }
    void set_flag(Flag f, bool on) {
        flags = static_cast<std::uint16_t>(on ? (flags | f) : (flags & ~f));
    }

    // The four texts kept in the string bag.
    const char* external_editor() const { return strings.get(idx_external_editor); }
    const char* editor_file() const { return strings.get(idx_editor_file); }
    const char* wrap_mark() const { return strings.get(idx_wrap_mark); }
    const char* spell_checker() const { return strings.get(idx_spell_checker); }
    void set_external_editor(std::string_view text) { set_text(idx_external_editor, text); }
    void set_editor_file(std::string_view text) { set_text(idx_editor_file, text); }
    void set_wrap_mark(std::string_view text) { set_text(idx_wrap_mark, text); }
    void set_spell_checker(std::string_view text) { set_text(idx_spell_checker, text); }

    // Start-up: header-editor values below 0, and the width setting and the
    // quote margin at 0 or below, get the screen width added.
    void adjust_widths(int columns);

    // Stored form: the plain fields, then the bags in the order strings,
    // comment triggers, replace triggers, save utilities. A load that does
    // not hold together leaves the object as it was and returns false.
    void save(vbytes::ByteWriter& out) const;
    bool load(vbytes::ByteReader& in);

    std::uint16_t flags = kDefaultFlags;
    std::int32_t autosave = 30;
    char line_end_char = ' ';
    char blank_char = ' ';
    std::int32_t header_name_pos = 8;
    std::int32_t header_name_width = 36;
    std::int32_t header_addr_pos = 44;
    std::int32_t header_addr_width = 36;
    std::int32_t header_first = 15;  // 1 new, 2 changed, 4 replies, 8 forwards
    std::int32_t width = 80;
    std::int32_t max_msg_size = 512000;
    std::int32_t quote_margin = 75;
    std::int32_t reply_subject_mode = 0;
    char soft_cr_char = 0;
    std::int32_t undelete_depth = 50;
    std::uint32_t idx_external_editor = 0;
    std::uint32_t idx_editor_file = 0;
    std::uint32_t idx_wrap_mark = 0;
    std::uint32_t idx_spell_checker = 0;

    VStrBag strings;
    VEditTrigger comment_triggers;
    VEditTrigger replace_triggers;
    VSaveUtil save_utils;

  private:
    void set_text(std::uint32_t index, std::string_view text);
};
