// Input forms: one-line edit fields placed in a window. The user moves between
// fields and edits them with a fixed set of keys; an accepted form stores every
// field's text in the caller's string, an aborted one (Esc) changes nothing.
// `vwinput` holds the state and the four operations a form class overrides;
// `vwinput2` adds the fields and the key loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/vstring.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

// A window that closes itself: the destructor brings it to the front when
// another window is active and closes it.
class vwindow {
  public:
    vwindow() = default;
    virtual ~vwindow();
    vwindow(const vwindow&) = delete;
    vwindow& operator=(const vwindow&) = delete;

    int open(int row1, int col1, int row2, int col2, int box_type, int border_attr, int window_attr,
             int scrollbar_attr = -1);
    int close();
    bool is_open() const { return open_; }
    int handle() const { return handle_; }
    // The window-manager record, or nullptr when the window is not open.
    win_record* record() const;

  private:
    int handle_ = 0;
    bool open_ = false;
};

// Key codes the forms act on.
namespace form_keys {
inline constexpr vkey kEsc = 0x011B;
inline constexpr vkey kEnter = 0x1C0D;
inline constexpr vkey kCtrlEnter = 0x1C0A;
inline constexpr vkey kTab = 0x0F09;
inline constexpr vkey kShiftTab = 0x0F00;
inline constexpr vkey kUp = 0x4800;
inline constexpr vkey kDown = 0x5000;
inline constexpr vkey kLeft = 0x4B00;
inline constexpr vkey kRight = 0x4D00;
inline constexpr vkey kHome = 0x4700;
inline constexpr vkey kEnd = 0x4F00;
inline constexpr vkey kCtrlHome = 0x7700;
inline constexpr vkey kCtrlEnd = 0x7500;
inline constexpr vkey kCtrlLeft = 0x7300;
inline constexpr vkey kCtrlRight = 0x7400;
inline constexpr vkey kBackspace = 0x0E08;
inline constexpr vkey kDel = 0x5300;
inline constexpr vkey kCtrlBackspace = 0x0E7F;
inline constexpr vkey kCtrlT = 0x1414;
inline constexpr vkey kCtrlR = 0x1312;
inline constexpr vkey kIns = 0x5200;
inline constexpr vkey kCtrlY = 0x1519;
inline constexpr vkey kCtrlU = 0x1615;
}  // namespace form_keys

enum field_case : int { kCaseNone = 0, kCaseLower = 1, kCaseUpper = 2, kCaseName = 3 };
// Edit states, also the entry modes: the state a field takes when it is entered.
enum field_state : int {
    kFieldNotEdited = 0,
    kFieldEditing = 1,
    kFieldEntered = 2,  // the first typed character replaces the text
    kFieldReadOnly = 3,
};

class vwinput;

struct input_field {
    vwinput* form = nullptr;
    int cursor_offset = 0;  // cursor column within the visible part
    int width_m1 = -1;      // width - 1; -1: width 0, never entered
    int attr = 7;
    unsigned char fill = ' ';
    int state = kFieldNotEdited;
    std::string text;  // at most max_chars characters
    int first_visible = 0;
    int cursor = 0;     // index in the text
    int max_chars = 0;  // maximum length - 1
    vstring* dest = nullptr;
    int id = 0;
    int row = 0, col = 0, end_col = 0;
    int case_conv = kCaseNone;
    int entry_mode = kFieldNotEdited;
    int further_attr = 0;

    int length() const { return static_cast<int>(text.size()); }
    int width() const { return width_m1 + 1; }
    bool editable() const { return width_m1 >= 0; }

    // Draws the visible part from the given offset on.
    void draw(int from) const;
    void place_cursor() const;
    // After the caller changed the text: cut to the maximum, cursor to the end.
    void update_length();
    void begin_edit();
    void step_left();
    void step_right();
    void move_home();
    void move_end();
    // The destination's text (cut to the maximum) with the case conversion.
    void load_from_dest();
    void convert_case();
};

class vwinput {
  public:
    explicit vwinput(vwindow& owner_window);
    virtual ~vwinput();
    vwinput(const vwinput&) = delete;
    vwinput& operator=(const vwinput&) = delete;

    // Returns 0 when the key is to be typed into the field.
    virtual int handle_key(vkey key);
    // 1 when Enter may leave the current field.
    virtual int validate();
    virtual void field_entered();
    virtual void field_left();

    vwindow& owner;
    std::vector<std::unique_ptr<input_field>> fields;  // in the order of adding
    input_field* current = nullptr;
    int idle_attr = 7;
    int active_attr = 7;
    int edit_attr = 7;
    int further_attr = 0;
    unsigned char idle_fill = ' ';
    unsigned char active_fill = ' ';
    unsigned char edit_fill = ' ';
    int insert_mode = 1;
    int done = 0;
    int aborted = 0;
    int initial_field_id = 0;
    bool cursor_was_hidden = false;
};

class vwinput2 : public vwinput {
  public:
    explicit vwinput2(vwindow& owner_window) : vwinput(owner_window) {}

    void setup(int idle, int active, int edit, unsigned char fill_char, int further);
    // maximum_length counts a terminator: the field holds maximum_length - 1 characters.
    input_field* add_field(int id, int row, int col, int width, vstring* destination,
                           int maximum_length, int case_conversion, int entry_mode);
    input_field* get_field(int id) const;
    input_field* field_at(int row, int col) const;
    int goto_field_at(int row, int col);
    // An id that no field has leaves the first editable field current.
    void goto_field(int id);
    void show_fields();
    void reload_fields();
    void next_field();
    void previous_field();
    void dispatch_key(vkey key);
    // 1 accepted (fields stored), 0 aborted.
    int run(int help_category);

  protected:
    void act_on_key(vkey key);
    void type_char(unsigned char ch);
    void enter_field(input_field* f);
    input_field* first_editable() const;
    input_field* last_editable() const;
    void move_vertical(int direction);
    void delete_run_back();
    void delete_run_forward();
    void store_fields();
};
