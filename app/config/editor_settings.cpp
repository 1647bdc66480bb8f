// The editor settings object and its stored form.
#include "app/config/editor_settings.h"

#include <string>

// Holds the editor settings as plain fields plus string bags, and writes them to and reads them
// from a byte stream. Four texts live in one bag and are reached through stored indexes. The
// constructor adds an entry for each, even an empty one, so that set_text always has an entry to
// change. save and load must list the fields in the same order.
EditorSettings::EditorSettings() {
    idx_external_editor = static_cast<std::uint32_t>(strings.add(""));
    idx_editor_file = static_cast<std::uint32_t>(strings.add("vireon.msg"));
    idx_wrap_mark = static_cast<std::uint32_t>(strings.add("<<"));
    idx_spell_checker = static_cast<std::uint32_t>(strings.add(""));
}

void EditorSettings::set_text(std::uint32_t index, std::string_view text) {
    // The view need not end in a zero byte, so a terminated copy is made for the bag. The index
    // stays the same.
    const std::string t(text);
    strings.change(static_cast<int>(index), t.c_str());
}

void EditorSettings::adjust_widths(int columns) {
    // Zero is a real value for the header fields but not for the width and margin: with 80 columns
    // a position of 0 stays 0, while a margin of 0 becomes 80.
    for (std::int32_t* v :
         {&header_name_pos, &header_name_width, &header_addr_pos, &header_addr_width})
        if (*v < 0) *v += columns;
    if (width <= 0) width += columns;
    if (quote_margin <= 0) quote_margin += columns;
}

void EditorSettings::save(vbytes::ByteWriter& out) const {
    // The plain fields up to the four indexes take 65 bytes, which kPlainSize states.
    out.u16(flags);
    out.i32(autosave);
    out.u8(static_cast<std::uint8_t>(line_end_char));
    out.u8(static_cast<std::uint8_t>(blank_char));
    out.i32(header_name_pos).i32(header_name_width);
    out.i32(header_addr_pos).i32(header_addr_width);
    out.i32(header_first);
    out.i32(width);
    out.i32(max_msg_size);
    out.i32(quote_margin);
    out.i32(reply_subject_mode);
    out.u8(static_cast<std::uint8_t>(soft_cr_char));
    out.i32(undelete_depth);
    out.u32(idx_external_editor).u32(idx_editor_file).u32(idx_wrap_mark).u32(idx_spell_checker);
    strings.save(out);
    comment_triggers.save(out);
    replace_triggers.save(out);
    save_utils.save(out);
}

bool EditorSettings::load(vbytes::ByteReader& in) {
    EditorSettings e;
    e.flags = in.u16();
    e.autosave = in.i32();
    e.line_end_char = static_cast<char>(in.u8());
    e.blank_char = static_cast<char>(in.u8());
    e.header_name_pos = in.i32();
    e.header_name_width = in.i32();
    e.header_addr_pos = in.i32();
    e.header_addr_width = in.i32();
    e.header_first = in.i32();
    e.width = in.i32();
    e.max_msg_size = in.i32();
    e.quote_margin = in.i32();
    e.reply_subject_mode = in.i32();
    e.soft_cr_char = static_cast<char>(in.u8());
    e.undelete_depth = in.i32();
    e.idx_external_editor = in.u32();
    e.idx_editor_file = in.u32();
    e.idx_wrap_mark = in.u32();
    e.idx_spell_checker = in.u32();
    if (!in.ok()) return false;
    // The constructor has already put its default texts in this bag, so they are released before
    // the stored ones are read.
    e.strings.free_buffer();
    if (!e.strings.load(in) || !e.comment_triggers.load(in) || !e.replace_triggers.load(in) ||
        !e.save_utils.load(in))
        return false;
    // Every text index names an entry of the bag.
    const auto entries = static_cast<std::uint32_t>(e.strings.entries());
    for (std::uint32_t i :
         {e.idx_external_editor, e.idx_editor_file, e.idx_wrap_mark, e.idx_spell_checker})
        if (i >= entries) return false;
    *this = e;
    return true;
}
