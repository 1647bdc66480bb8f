/*
 * Runs a text entry form inside a window: fields are filled from destination strings, edited by
 * key and copied back at the end. run draws the fields, enters the first one and sends each key
 * through dispatch_key to act_on_key, which moves between fields, edits the current one or sets
 * done to end the loop. Edits stay in each field's own text until store_fields copies them out,
 * which run skips after Esc. Drawing and cursor placement select the owner window first and do
 * nothing if it is gone, so the window should be open before the form runs.
 */
#include "winkit/form.h"

#include <algorithm>
#include <string_view>

#include "lib/str_util.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"
#include "winkit/window_out.h"

namespace {

// Letters and digits of code page 437 as well as ASCII.
bool is_word_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 128 && c <= 155) || c == 157 || (c >= 159 && c <= 165) || c == 225;
}

bool is_blank_char(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// i must lie between 0 and the string's length. At the length itself std::string gives a zero; a
// negative i would become a huge index.
unsigned char at(const std::string& s, int i) {
    return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
}

}  // namespace

// ---- vwindow ----------------------------------------------------------------------

vwindow::~vwindow() {
    close();
}

// An object holds one window at a time, so opening again closes the earlier one. Returns WERR_NONE
// or an error code; a failed open leaves the object closed.
int vwindow::open(int row1, int col1, int row2, int col2, int box_type, int border_attr,
                  int window_attr, int scrollbar_attr) {
    if (open_) close();
    int h = win_open(row1, col1, row2, col2, box_type, border_attr, window_attr, scrollbar_attr);
    if (h <= 0) return winsys.last_error != 0 ? winsys.last_error : WERR_ALLOC;
    handle_ = h;
    open_ = true;
    return WERR_NONE;
}

int vwindow::close() {
    if (!open_) return WERR_NONE;
    // Cleared before anything can fail, so a second close, or the destructor after it, does
    // nothing.
    open_ = false;
    if (!win_find(handle_)) return win_set_error(WERR_NOTFOUND);
    // win_close takes no handle and works on the active window, so this one has to be made active
    // first.
    if (win_active_handle() != handle_) win_select(handle_);
    return win_close();
}

// Null when the window is not open and also when its handle is no longer known; the drawing code
// relies on both.
win_record* vwindow::record() const {
    return open_ ? win_find(handle_) : nullptr;
}

// ---- input_field ------------------------------------------------------------------

void input_field::draw(int from) const {
    if (!editable() || !form) return;
    const int h = form->owner.handle();
    if (!form->owner.record()) return;
    if (win_active_handle() != h) win_select(h);
    // from counts cells from the field's left edge. With first_visible 5 and from 2, printing
    // starts at the eighth character, two cells into the field.
    from = std::clamp(from, 0, width());
    const int start = first_visible + from;
    std::string_view shown;
    // Past the end of the text nothing is taken and only fill characters are printed; substr would
    // throw for a start beyond the length.
    if (start < length()) shown = std::string_view(text).substr(static_cast<std::size_t>(start));
    win_print_padded(row, col + from, attr, shown, width() - from, fill, attr);
}

void input_field::place_cursor() const {
    if (!editable() || !form) return;
    const int h = form->owner.handle();
    if (!form->owner.record()) return;
    if (win_active_handle() != h) win_select(h);
    win_goto(row, col + cursor_offset);
}

// For use after text was changed from outside: cuts it to max_chars and puts the cursor at its
// end, without drawing.
void input_field::update_length() {
    if (length() > max_chars) text.resize(static_cast<std::size_t>(max_chars));
    move_end();
}

// Switches to editing, which ends the state where the first typed character replaces the old text.
// Read-only fields stay as they are. The new colours show only after the caller draws.
void input_field::begin_edit() {
    if (state == kFieldEditing || state == kFieldReadOnly) return;
    state = kFieldEditing;
    if (form) {
        attr = form->edit_attr;
        fill = form->edit_fill;
    }
}

// Cursor movement keeps cursor equal to first_visible plus cursor_offset. At the left edge the
// text scrolls instead of the cursor moving.
void input_field::step_left() {
    if (cursor <= 0) return;
    --cursor;
    if (cursor_offset == 0) {
        first_visible = std::max(0, first_visible - 1);
        draw(0);
    } else {
        --cursor_offset;
    }
}

// Does not look at the text length; callers must. In a field 10 cells wide with cursor 9 and
// offset 9, one step gives cursor 10, first_visible 1 and offset 9.
void input_field::step_right() {
    ++cursor;
    if (cursor_offset >= width_m1) {
        ++first_visible;
        draw(0);
    } else {
        ++cursor_offset;
    }
}

void input_field::move_home() {
    cursor = first_visible = cursor_offset = 0;
}

void input_field::move_end() {
    cursor = std::min(length(), max_chars);
    // The cursor goes behind the last character, scrolled into view: 15 characters in 10 cells
    // give offset 9 and first_visible 6. The lower bound of 0 covers a width of 0, where width_m1
    // is -1.
    cursor_offset = std::max(0, std::min(width_m1, cursor));
    first_visible = cursor - cursor_offset;
}

void input_field::convert_case() {
    switch (case_conv) {
        case kCaseLower:
            for (auto& c : text) c = ascii_lower(c);
            break;
        case kCaseUpper:
            for (auto& c : text) c = ascii_upper(c);
            break;
        case kCaseName:
            capitalize_name(text.data());
            break;
        default:
            break;
    }
}

// Takes at most max_chars characters; without a destination the field becomes empty. The cursor is
// left alone, so callers with a field in use must place it again.
void input_field::load_from_dest() {
    text.clear();
    if (dest) {
        std::string_view d(dest->c_str(), static_cast<std::size_t>(dest->length()));
        text.assign(
            d.substr(0, std::min<std::size_t>(d.size(), static_cast<std::size_t>(max_chars))));
    }
    convert_case();
}

// ---- vwinput ----------------------------------------------------------------------

vwinput::vwinput(vwindow& owner_window) : owner(owner_window) {}

vwinput::~vwinput() = default;

// Hook for keys that act_on_key has no use for. 0 means not handled, and a printable key is then
// typed into the field.
int vwinput::handle_key(vkey) {
    return 0;
}

// Hook asked when Enter is pressed. Only a result of 1 lets the form go on; anything else keeps
// the field current.
int vwinput::validate() {
    return 1;
}

void vwinput::field_entered() {
    input_field* f = current;
    if (!f) return;
    f->state = f->entry_mode;
    // In these two modes the cursor goes to the end and the text keeps the active colours. In the
    // entered state type_char will replace the whole text.
    if (f->entry_mode == kFieldEntered || f->entry_mode == kFieldReadOnly) {
        f->attr = active_attr;
        f->fill = active_fill;
        f->move_end();
    } else {
        // Editing starts at once, also for a field whose entry mode is already 1.
        f->state = kFieldNotEdited;
        f->begin_edit();
        f->move_home();
    }
    f->draw(0);
    f->place_cursor();
}

// Shows the field in idle colours from its first character again. It works on current, so it must
// be called before current moves to another field.
void vwinput::field_left() {
    input_field* f = current;
    if (!f) return;
    f->attr = idle_attr;
    f->fill = idle_fill;
    f->move_home();
    f->draw(0);
}

// ---- vwinput2: fields -------------------------------------------------------------

void vwinput2::setup(int idle, int active, int edit, unsigned char fill_char, int further) {
    // add_field copies idle_attr and further_attr into each new field, so call this before adding
    // fields.
    idle_attr = idle;
    active_attr = active;
    edit_attr = edit;
    further_attr = further;
    active_fill = fill_char;
    edit_fill = fill_char;
}

// Adds a field and makes it current. The form owns it; the returned pointer stays valid as more
// are added, because the vector holds pointers. destination must outlive the form's use of it.
input_field* vwinput2::add_field(int id, int row, int col, int width, vstring* destination,
                                 int maximum_length, int case_conversion, int entry_mode) {
    auto f = std::make_unique<input_field>();
    f->form = this;
    f->id = id;
    f->row = row;
    f->col = col;
    // Width 10 at column 5 gives width_m1 9 and end_col 14, the last column that belongs to the
    // field.
    f->width_m1 = std::max(-1, width - 1);
    f->end_col = col + f->width_m1;
    f->dest = destination;
    // maximum_length includes one place for a terminator: 31 allows 30 characters.
    f->max_chars = std::max(0, maximum_length - 1);
    f->case_conv = case_conversion;
    f->entry_mode = std::clamp(entry_mode, 0, 3);
    f->state = f->entry_mode;
    f->attr = idle_attr;
    f->fill = idle_fill;
    f->further_attr = further_attr;
    // A field in mode kFieldNotEdited starts empty instead of showing its destination.
    if (f->entry_mode != kFieldNotEdited) f->load_from_dest();
    current = f.get();
    fields.push_back(std::move(f));
    return current;
}

input_field* vwinput2::get_field(int id) const {
    for (const auto& f : fields)
        if (f->id == id) return f.get();
    return nullptr;
}

input_field* vwinput2::field_at(int row, int col) const {
    for (const auto& f : fields)
        if (f->editable() && f->row == row && col >= f->col && col <= f->end_col) return f.get();
    return nullptr;
}

void vwinput2::enter_field(input_field* f) {
    current = f;
    field_entered();
}

// Returns 0 and leaves the current field untouched if no editable field covers the cell, so
// move_vertical can try cell after cell.
int vwinput2::goto_field_at(int row, int col) {
    input_field* f = field_at(row, col);
    if (!f) return 0;
    field_left();
    enter_field(f);
    return 1;
}

// Only sets current; run calls field_entered afterwards. Id 0, or an id that no editable field
// has, selects the first editable field.
void vwinput2::goto_field(int id) {
    current = nullptr;
    for (const auto& f : fields) {
        if (f->editable() && (id == 0 || f->id == id)) {
            current = f.get();
            return;
        }
    }
    current = first_editable();
}

input_field* vwinput2::first_editable() const {
    for (const auto& f : fields)
        if (f->editable()) return f.get();
    return nullptr;
}

input_field* vwinput2::last_editable() const {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if ((*it)->editable()) return it->get();
    return nullptr;
}

void vwinput2::show_fields() {
    for (const auto& f : fields) f->draw(0);
}

void vwinput2::reload_fields() {
    for (const auto& f : fields) {
        // Fields still in kFieldNotEdited are emptied, in keeping with how add_field starts them.
        if (f->state != kFieldNotEdited)
            f->load_from_dest();
        else
            f->text.clear();
        if (f.get() == current)
            f->move_end();
        else
            f->move_home();
        f->draw(0);
    }
}

void vwinput2::next_field() {
    input_field* next = nullptr;
    // Without a current field the search accepts the first editable one. Otherwise it passes
    // current first, and after the last field it wraps round to the first.
    bool past = current == nullptr;
    for (const auto& f : fields) {
        if (past && f->editable()) {
            next = f.get();
            break;
        }
        if (f.get() == current) past = true;
    }
    if (!next) next = first_editable();
    if (!next) return;
    field_left();
    enter_field(next);
}

void vwinput2::previous_field() {
    input_field* prev = nullptr;
    bool past = current == nullptr;
    // The same search as next_field, run backwards, wrapping from the first editable field to the
    // last.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        if (past && (*it)->editable()) {
            prev = it->get();
            break;
        }
        if (it->get() == current) past = true;
    }
    if (!prev) prev = last_editable();
    if (!prev) return;
    field_left();
    enter_field(prev);
}

void vwinput2::move_vertical(int direction) {
    input_field* f = current;
    const win_record* w = owner.record();
    if (!f || !w) return;
    const int cursor_col = f->col + f->cursor_offset;
    const int last_row = w->interior_rows() - 1;
    // Goes row by row without wrapping. For a field in columns 10 to 19 with the cursor at 13,
    // each row is tried at 13 to 19, then 12 down to 10, and the first field hit is entered.
    for (int r = f->row + direction; r >= 0 && r <= last_row; r += direction) {
        for (int c = cursor_col; c <= f->end_col; ++c)
            if (goto_field_at(r, c)) return;
        for (int c = cursor_col - 1; c >= f->col; --c)
            if (goto_field_at(r, c)) return;
    }
}

// ---- vwinput2: editing ------------------------------------------------------------

void vwinput2::type_char(unsigned char ch) {
    input_field* f = current;
    if (!f || !f->editable() || f->state == kFieldReadOnly) return;
    // The first character typed into a field just entered replaces its text. This must precede
    // begin_edit, which changes the state.
    if (f->state == kFieldEntered) {
        f->text.clear();
        f->first_visible = f->cursor = f->cursor_offset = 0;
    }
    f->begin_edit();
    char c = static_cast<char>(ch);
    if (f->case_conv == kCaseLower) c = ascii_lower(c);
    if (f->case_conv == kCaseUpper) c = ascii_upper(c);
    const auto pos = static_cast<std::size_t>(f->cursor);
    // A full field refuses characters in insert mode and at its end, but overwriting inside the
    // text still works because the length does not grow.
    if (insert_mode) {
        if (f->length() >= f->max_chars) {
            f->draw(0);
            return;
        }
        f->text.insert(pos, 1, c);
    } else if (f->cursor >= f->length()) {
        if (f->length() >= f->max_chars) {
            f->draw(0);
            return;
        }
        f->text.push_back(c);
    } else {
        f->text[pos] = c;
    }
    // Name case is applied to the whole text rather than to the one character typed.
    if (f->case_conv == kCaseName) f->convert_case();
    f->draw(0);
    f->step_right();
}

// Deletes the run of blanks or of non-blanks before the cursor. In "ab  cd" with the cursor at 4
// the two blanks go; at 6 it is "cd". current must not be null.
void vwinput2::delete_run_back() {
    input_field* f = current;
    if (f->cursor <= 0) return;
    const bool blank = is_blank_char(at(f->text, f->cursor - 1));
    int start = f->cursor;
    while (start > 0 && is_blank_char(at(f->text, start - 1)) == blank) --start;
    const int n = f->cursor - start;
    // The cursor moves back step by step so that scrolling stays right, and before the erase so
    // that it never points past the text.
    for (int i = 0; i < n; ++i) f->step_left();
    f->text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
}

// The counterpart of delete_run_back: the run after the cursor goes and the cursor stays where it
// is.
void vwinput2::delete_run_forward() {
    input_field* f = current;
    if (f->cursor >= f->length()) return;
    const bool blank = is_blank_char(at(f->text, f->cursor));
    int end = f->cursor;
    while (end < f->length() && is_blank_char(at(f->text, end)) == blank) ++end;
    f->text.erase(static_cast<std::size_t>(f->cursor), static_cast<std::size_t>(end - f->cursor));
}

void vwinput2::dispatch_key(vkey key) {
    act_on_key(key);
    if (current) current->place_cursor();
}

// Handles keys for the whole form first, then those for the current field. What neither takes goes
// to handle_key and at last to type_char.
void vwinput2::act_on_key(vkey key) {
    using namespace form_keys;
    input_field* f = current;
    switch (key) {
        case kEsc:
            field_left();
            done = 1;
            aborted = 1;
            return;
        // Ends the form from any field and keeps the input; unlike Enter it does not ask validate.
        case kCtrlEnter:
            field_left();
            done = 1;
            return;
        case kEnter: {
            if (validate() != 1) return;
            field_left();
            input_field* next = nullptr;
            // Enter does not wrap as Tab does: on the last editable field there is no next one and
            // the form ends.
            bool past = false;
            for (const auto& g : fields) {
                if (past && g->editable()) {
                    next = g.get();
                    break;
                }
                if (g.get() == current) past = true;
            }
            if (next)
                enter_field(next);
            else
                done = 1;
            return;
        }
        case kTab:
            next_field();
            return;
        case kShiftTab:
            previous_field();
            return;
        case kUp:
            move_vertical(-1);
            return;
        case kDown:
            move_vertical(1);
            return;
        case kCtrlHome:
        case kCtrlEnd: {
            input_field* g = key == kCtrlHome ? first_editable() : last_editable();
            if (!g) return;
            field_left();
            enter_field(g);
            // Starts editing at once, so the next character is added to the text rather than
            // replacing it.
            g->begin_edit();
            if (key == kCtrlHome)
                g->move_home();
            else
                g->move_end();
            g->draw(0);
            return;
        }
        case kIns:
            insert_mode = !insert_mode;
            // The cursor shape shows the mode: normal for insert, block for overwrite.
            if (insert_mode)
                vid_normal_cursor();
            else
                vid_block_cursor();
            return;
        case kCtrlY:
        case kCtrlU:
            return;
        default:
            break;
    }

    if (!f || !f->editable()) {
        if (handle_key(key) == 0 && (key & 0xFF) >= 0x20)
            type_char(static_cast<unsigned char>(key & 0xFF));
        return;
    }
    const bool read_only = f->state == kFieldReadOnly;
    switch (key) {
        case kLeft:
            f->begin_edit();
            f->draw(0);
            // At the start of the text, or in a read-only field, Left goes to the previous field.
            if (read_only || f->cursor == 0)
                previous_field();
            else
                f->step_left();
            return;
        case kRight: {
            const bool started = f->state != kFieldEditing && !read_only;
            f->begin_edit();
            f->draw(0);
            // The first Right in a field not yet being edited only starts editing; the cursor
            // moves from the next press on.
            if (started) return;
            if (read_only || f->cursor >= f->length())
                next_field();
            else
                f->step_right();
            return;
        }
        case kHome:
            f->begin_edit();
            f->move_home();
            f->draw(0);
            return;
        case kEnd:
            f->begin_edit();
            f->move_end();
            f->draw(0);
            return;
        case kCtrlLeft:
            f->begin_edit();
            // Goes to the start of a word. In "one two" from 7 the loops stop on the blank at 3
            // and the step right gives 4; from 4 the cursor reaches 0 and stays.
            if (f->cursor > 0) f->step_left();
            while (f->cursor > 0 && !is_word_char(at(f->text, f->cursor))) f->step_left();
            while (f->cursor > 0 && is_word_char(at(f->text, f->cursor))) f->step_left();
            if (f->cursor > 0) f->step_right();
            f->draw(0);
            return;
        case kCtrlRight: {
            f->begin_edit();
            if (f->cursor < f->length()) {
                // Leaves the rest of the current word, then skips to the next one: in "one two"
                // from 0 to 4, and from 4 to the end at 7.
                const bool from_word = is_word_char(at(f->text, f->cursor));
                f->step_right();
                if (from_word)
                    while (f->cursor < f->length() && is_word_char(at(f->text, f->cursor)))
                        f->step_right();
                while (f->cursor < f->length() && !is_word_char(at(f->text, f->cursor)))
                    f->step_right();
            }
            f->draw(0);
            return;
        }
        case kBackspace:
            f->begin_edit();
            if (!read_only && f->cursor > 0) {
                // After the step the cursor is on the character to erase. The draw below is still
                // needed, as any scrolling done by step_left showed the old text.
                f->step_left();
                f->text.erase(static_cast<std::size_t>(f->cursor), 1);
            }
            f->draw(0);
            return;
        case kDel:
            f->begin_edit();
            if (!read_only && f->cursor < f->length())
                f->text.erase(static_cast<std::size_t>(f->cursor), 1);
            f->draw(0);
            return;
        case kCtrlBackspace:
            f->begin_edit();
            if (!read_only) delete_run_back();
            f->draw(0);
            return;
        case kCtrlT:
            f->begin_edit();
            if (!read_only) delete_run_forward();
            f->draw(0);
            return;
        case kCtrlR:
            // Throws away the edits and enters the field afresh, which restores its entry state
            // and cursor.
            f->load_from_dest();
            field_entered();
            return;
        default:
            break;
    }
    // Control codes are never typed into a field.
    if (handle_key(key) == 0 && (key & 0xFF) >= 0x20)
        type_char(static_cast<unsigned char>(key & 0xFF));
}

// Writes every field that has a destination, edited or not.
void vwinput2::store_fields() {
    for (const auto& f : fields)
        if (f->dest) *f->dest = f->text.c_str();
}

// Runs the form until a key sets done. Returns 1 with the destinations written, or 0 after Esc
// with them untouched. done is not reset here, so it must be 0 on entry for any key to be read.
int vwinput2::run(int help_category) {
    cursor_was_hidden = vid_cursor_hidden();
    show_fields();
    // Only chooses the field; field_entered then gives it the active colours and the cursor, over
    // what show_fields drew.
    goto_field(initial_field_id);
    field_entered();
    if (insert_mode)
        vid_normal_cursor();
    else
        vid_block_cursor();
    help_push_category(help_category);
    while (!done) {
        if (current) current->place_cursor();
        dispatch_key(kbd_get_key(0));
    }
    // Popped on every way out of the loop, so the help category of the caller is in force again
    // after an abort too.
    help_pop_category();
    if (!aborted) store_fields();
    if (cursor_was_hidden) vid_hide_cursor();
    return aborted ? 0 : 1;
}
