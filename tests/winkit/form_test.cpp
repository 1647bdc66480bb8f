/*
 * Drives input forms on a headless 80x25 screen and checks the edited text, the caller's strings,
 * the screen cells and the cursor. Some tests queue keys and let run() consume them up to an
 * accepting or cancelling key; others show the fields, enter one and pass keys to dispatch_key, so
 * that the state can be checked after each key. A form edits its own copy of each text, and the
 * caller's string changes only when the form is accepted. Keyboard queue, screen and window list
 * are global, so the fixture resets them around each test.
 */
#include "winkit/form.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window_out.h"

namespace {

using namespace form_keys;

// The window's interior starts at screen row 3, column 11.
constexpr int kTop = 3, kLeftCol = 11;

// The low byte of a screen cell is the character, the high byte its attribute; only the characters
// are collected here.
std::string cells_text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}
int cell_attr(int row, int col) {
    return vid_read_cell(row, col) >> 8;
}

void stuff(std::initializer_list<vkey> keys) {
    for (vkey k : keys) kbd_stuff_key(k);
}
// Going through unsigned char keeps characters above 0x7F from turning into negative,
// sign-extended key codes.
void stuff_text(const std::string& s) {
    for (unsigned char c : s) kbd_stuff_key(c);
}

// Gives each test one open window and an empty key queue. A key left over from one test would
// otherwise be read as input by the next.
class InputForm : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        // The frame takes one row and one column, so a window opened at 2,10 has its interior at
        // 3,11, which is where kTop and kLeftCol come from.
        ASSERT_EQ(win.open(2, 10, 10, 60, 0, 0x1F, 0x17), WERR_NONE);
    }
    void TearDown() override {
        kbd_clear_stuffed();
        platform::term_in_reset();
        win.close();
        win_close_all();
    }
    // Counts from the interior's left edge, so for a field at column 0 the result is the cursor's
    // offset within the field.
    static int cursor_col() {
        int r = 0, c = 0;
        vid_get_cursor(r, c);
        return c - kLeftCol;
    }
    vwindow win;
};

// Mode 2 starts with the cursor behind the text. Left therefore moves it from 8 to 7, and the x
// lands before the final t: "old texxt". Home, Del and O replace the first letter only, because
// Home has already started the editing and the text is no longer replaced as a whole.
TEST_F(InputForm, EntryModesDecideWhatTheFirstKeysDo) {
    const struct {
        int mode;
        std::vector<vkey> keys;
        const char* stored;
    } cases[] = {
        {0, {'x', 'y'}, "xy"},            // starts empty
        {1, {'x'}, "xold text"},          // starts with the text, cursor at its start
        {2, {'x', 'y'}, "xy"},            // the first character replaces the text
        {2, {kLeft, 'x'}, "old texxt"},   // a cursor key keeps the text
        {2, {kRight, 'x'}, "old textx"},  // Right only starts the editing
        {2, {kHome, kDel, 'O'}, "Old text"},
        {3, {'x', kBackspace, kDel, kHome, kCtrlT}, "old text"},  // read-only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " keys " << c.keys.size());
        vstring dest("old text");
        // A new string and form for each row, since accepting the previous row has overwritten the
        // destination.
        vwinput2 form(win);
        form.add_field(1, 0, 0, 20, &dest, 30, kCaseNone, c.mode);
        for (vkey k : c.keys) kbd_stuff_key(k);
        kbd_stuff_key(kCtrlEnter);
        EXPECT_EQ(form.run(0), 1);
        EXPECT_STREQ(dest.c_str(), c.stored);
    }
}

TEST_F(InputForm, MaximumLengthLimitsTypingInBothModes) {
    vstring a("123456789"), b("abc"), c("abc");
    vwinput2 form(win);
    // The length limit includes the terminating zero: 10 allows 9 characters, 4 allows 3, and 8
    // allows 7.
    form.add_field(1, 0, 0, 12, &a, 10, kCaseNone, 1);
    form.add_field(2, 1, 0, 12, &b, 4, kCaseNone, 1);
    form.add_field(3, 2, 0, 5, &c, 8, kCaseNone, 0);
    form.initial_field_id = 1;
    // Tests that bypass run() prepare the form themselves: draw the fields, choose one, then enter
    // it, before the first key is dispatched.
    form.show_fields();
    form.goto_field(1);
    form.field_entered();
    form.dispatch_key(kEnd);
    EXPECT_EQ(form.current->cursor, 9);
    EXPECT_EQ(cursor_col(), 9);
    form.dispatch_key('X');  // full: insert mode takes nothing
    EXPECT_EQ(form.current->text, "123456789");
    form.dispatch_key(kHome);
    form.dispatch_key('X');
    EXPECT_EQ(form.current->text, "123456789");

    form.dispatch_key(kIns);  // overwrite replaces, but adds nothing at the end of a full field
    ASSERT_EQ(form.insert_mode, 0);
    form.dispatch_key('X');
    EXPECT_EQ(form.current->text, "X23456789");
    // Overwriting needs a character under the cursor. At the end there is none, so the key would
    // lengthen the text and is refused.
    form.dispatch_key(kEnd);
    form.dispatch_key('Y');
    EXPECT_EQ(form.current->text, "X23456789");
    form.dispatch_key(kIns);

    form.dispatch_key(kTab);  // "abc" in a field of 3 characters
    ASSERT_EQ(form.current->id, 2);
    form.dispatch_key(kEnd);
    form.dispatch_key('d');
    EXPECT_EQ(form.current->text, "abc");

    form.dispatch_key(kTab);  // a field narrower than its text scrolls
    ASSERT_EQ(form.current->id, 3);
    // Of the ten letters seven fit. With the cursor at 7 in a field 5 wide, the view starts at
    // offset 3, shows "defg" and leaves the last column for the cursor.
    for (char ch : std::string("abcdefghij")) form.dispatch_key(static_cast<unsigned char>(ch));
    EXPECT_EQ(form.current->text, "abcdefg");
    EXPECT_EQ(cells_text(kTop + 2, kLeftCol, 5), "defg ");
    EXPECT_EQ(cursor_col(), 4);
    form.dispatch_key(kHome);
    EXPECT_EQ(cells_text(kTop + 2, kLeftCol, 5), "abcde");
    EXPECT_EQ(cursor_col(), 0);
}

TEST_F(InputForm, EscLeavesTheCallersStringsAloneAndAcceptingStoresThem) {
    // Enter is among the accepting keys because it is pressed in the last field; in the first
    // field it only moves on.
    for (vkey end_key : {kEsc, kCtrlEnter, kEnter}) {
        SCOPED_TRACE(end_key);
        vstring name("Jo"), city("Bern");
        vwinput2 form(win);
        form.add_field(1, 0, 0, 20, &name, 30, kCaseNone, 1);
        form.add_field(2, 1, 0, 20, &city, 30, kCaseNone, 2);
        // The first field is in mode 1 with the cursor at its start, so End is needed for "hn" to
        // make "John". The second is in mode 2, where "Basel" replaces "Bern" without any
        // deleting.
        stuff({kEnd});
        stuff_text("hn");
        stuff({kEnter});
        stuff_text("Basel");
        stuff({end_key});
        int rc = form.run(0);
        if (end_key == kEsc) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(form.aborted, 1);
            EXPECT_STREQ(name.c_str(), "Jo");
            EXPECT_STREQ(city.c_str(), "Bern");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_STREQ(name.c_str(), "John");
            EXPECT_STREQ(city.c_str(), "Basel");
        }
    }
}

// Field 9 stands between fields 1 and 2 in the order of adding, so a Tab from 1 that did not skip
// it would stop there.
TEST_F(InputForm, FieldMovesSkipFieldsOfWidthZero) {
    vstring a("a"), hidden("kept"), b("b"), c("c");
    vwinput2 form(win);
    form.add_field(1, 0, 0, 10, &a, 20, kCaseNone, 1);
    form.add_field(9, 0, 12, 0, &hidden, 20, kCaseNone, 0);
    form.add_field(2, 1, 0, 10, &b, 20, kCaseNone, 1);
    form.add_field(3, 2, 0, 10, &c, 20, kCaseNone, 1);
    form.show_fields();
    // No field has the id 0. The first Tab below leads to field 2, which shows that field 1 was
    // the one entered.
    form.goto_field(0);
    form.field_entered();
    const struct {
        vkey key;
        int id;
    } steps[] = {
        {kTab, 2},      {kTab, 3},      {kTab, 1},  // wraps to the first editable field
        {kShiftTab, 3}, {kShiftTab, 2}, {kCtrlHome, 1},
        {kCtrlEnd, 3},  {kLeft, 3},     {kLeft, 2},  // at the start of the text
        {kEnd, 2},      {kRight, 3},                 // at the end of the text
    };
    // The steps build on each other: each starts from the field and cursor position the previous
    // one left. The first Left in field 3 reaches or finds the start of the text, and the second
    // leaves for field 2.
    for (const auto& s : steps) {
        form.dispatch_key(s.key);
        EXPECT_EQ(form.current->id, s.id) << "key " << std::hex << s.key;
    }
    // A refused move keeps the current field, whether the id is unknown or belongs to a field of
    // width 0.
    form.goto_field(9);  // an id of a field that cannot be entered
    EXPECT_EQ(form.current->id, 1);
    form.goto_field(42);
    EXPECT_EQ(form.current->id, 1);
    // A field of width 0 covers no cell, so a lookup by position does not find it either.
    EXPECT_EQ(form.field_at(0, 12), nullptr);
    // Accepting stores a width-0 field's start text too (entry mode 0: empty).
    stuff({kCtrlEnter});
    EXPECT_EQ(form.run(0), 1);
    EXPECT_STREQ(hidden.c_str(), "");
}

// Up and Down look for a field sharing columns with the current one, not simply the next row. From
// field 2 (columns 5-14) Down passes over field 3 (30-34) and stops at field 4 (0-19); Up from
// there returns to field 2.
TEST_F(InputForm, UpAndDownFindTheNearestOverlappingField) {
    vstring s[5];
    vwinput2 form(win);
    form.add_field(1, 0, 0, 10, &s[0], 20, kCaseNone, 0);  // row 0, columns 0-9
    form.add_field(2, 2, 5, 10, &s[1], 20, kCaseNone, 0);  // row 2, columns 5-14
    form.add_field(3, 4, 30, 5, &s[2], 20, kCaseNone, 0);  // row 4, columns 30-34
    form.add_field(4, 6, 0, 20, &s[3], 20, kCaseNone, 0);  // row 6, columns 0-19
    form.show_fields();
    form.goto_field(1);
    form.field_entered();
    const struct {
        vkey key;
        int id;
    } steps[] = {
        {kDown, 2},  // cursor column 0: only columns 5-9 of the field overlap, tried backwards
        {kDown, 4},  // row 4 lies outside columns 5-14
        {kUp, 2},   {kUp, 1}, {kUp, 1},  // nothing above
    };
    for (const auto& st : steps) {
        form.dispatch_key(st.key);
        EXPECT_EQ(form.current->id, st.id) << "key " << std::hex << st.key;
    }
    form.goto_field(3);
    form.field_entered();
    // Fields 2 and 4 end at columns 14 and 19, so from column 30 on there is nothing to move to
    // and the field stays current.
    for (vkey k : {kUp, kDown}) {  // no field above or below overlaps columns 30-34
        form.dispatch_key(k);
        EXPECT_EQ(form.current->id, 3);
    }
}

// In "alpha beta" the words start at 0 and 6 and the text ends at 10. Ctrl-Right stops at 6 and
// then at 10; Ctrl-Left from 6 goes back to 0.
TEST_F(InputForm, WordMovesAndRunDeletion) {
    vstring dest("alpha beta");
    vwinput2 form(win);
    form.add_field(1, 0, 0, 30, &dest, 40, kCaseNone, 1);
    form.show_fields();
    form.goto_field(1);
    form.field_entered();
    auto* f = form.current;
    form.dispatch_key(kRight);
    form.dispatch_key(kRight);
    ASSERT_EQ(f->cursor, 2);
    form.dispatch_key(kCtrlRight);
    EXPECT_EQ(f->cursor, 6);  // first letter of the second word
    form.dispatch_key(kCtrlLeft);
    EXPECT_EQ(f->cursor, 0);  // first letter of the first word
    form.dispatch_key(kCtrlRight);
    form.dispatch_key(kCtrlRight);
    EXPECT_EQ(f->cursor, 10);  // the end
    // A run is either letters or blanks, not both: the first press removes "beta", the second only
    // the blank before it.
    form.dispatch_key(kCtrlBackspace);
    EXPECT_EQ(f->text, "alpha ");
    form.dispatch_key(kCtrlBackspace);
    EXPECT_EQ(f->text, "alpha");
    form.dispatch_key(kHome);
    // Ctrl-T deletes the run to the right of the cursor, so Home has to come first for it to take
    // "alpha".
    form.dispatch_key(kCtrlT);
    EXPECT_EQ(f->text, "");
    // The destination has not been stored to yet, so it still holds the text the form began with.
    form.dispatch_key(kCtrlR);  // the caller's text again
    EXPECT_EQ(f->text, "alpha beta");
    form.dispatch_key(kCtrlY);
    form.dispatch_key(kCtrlU);
    EXPECT_EQ(f->text, "alpha beta");
    form.dispatch_key(0x1E01);  // Ctrl-A: a control code is not typed
    EXPECT_EQ(f->text, "alpha beta");
}

// Name case is worked out anew for each key from the text so far: j becomes J at the start of a
// word, O becomes o inside one, and b after the blank becomes B.
TEST_F(InputForm, CaseConversionAndNameCaseAfterEveryKeystroke) {
    vstring up, low, name;
    vwinput2 form(win);
    form.add_field(1, 0, 0, 20, &up, 30, kCaseUpper, 0);
    form.add_field(2, 1, 0, 20, &low, 30, kCaseLower, 0);
    form.add_field(3, 2, 0, 20, &name, 30, kCaseName, 0);
    form.show_fields();
    form.goto_field(3);
    form.field_entered();
    const struct {
        char ch;
        const char* shown;
    } typed[] = {{'j', "J"},    {'O', "Jo"},    {'E', "Joe"},
                 {' ', "Joe "}, {'b', "Joe B"}, {'L', "Joe Bl"}};
    for (const auto& t : typed) {
        form.dispatch_key(static_cast<unsigned char>(t.ch));
        // Compares only as many cells as the expected text has, leaving the fill characters after
        // it out of the check.
        EXPECT_EQ(cells_text(kTop + 2, kLeftCol, 6).substr(0, std::string(t.shown).size()),
                  t.shown);
    }
    form.goto_field(1);
    form.field_entered();
    // These keys only wait in the queue until run() below reads them.
    stuff_text("MiXed");
    stuff({kTab});
    stuff_text("MiXed");
    stuff({kCtrlEnter});
    form.initial_field_id = 1;
    // Accepting stores every field, including the name typed earlier through dispatch_key; run()
    // does not reset it.
    EXPECT_EQ(form.run(0), 1);
    EXPECT_STREQ(up.c_str(), "MIXED");
    EXPECT_STREQ(low.c_str(), "mixed");
    EXPECT_STREQ(name.c_str(), "Joe Bl");
}

// The setup values are, in order, the attributes of an idle, an active and an edited field, then
// the fill character and one further attribute that each added field takes over.
TEST_F(InputForm, FieldsAreDrawnInTheirAttributesAndFillCharacters) {
    vstring a("one"), b("two");
    vwinput2 form(win);
    form.setup(0x30, 0x4F, 0x70, 0xB0, 0x11);
    form.add_field(1, 0, 0, 6, &a, 20, kCaseNone, 1);
    form.add_field(2, 1, 0, 6, &b, 20, kCaseNone, 2);
    EXPECT_EQ(form.get_field(2)->further_attr, 0x11);
    form.show_fields();
    EXPECT_EQ(cells_text(kTop, kLeftCol, 6), "one   ");  // idle: blanks
    EXPECT_EQ(cell_attr(kTop, kLeftCol), 0x30);
    form.goto_field(1);
    form.field_entered();  // mode 1: editing at once
    EXPECT_EQ(cells_text(kTop, kLeftCol, 6), "one\xB0\xB0\xB0");
    EXPECT_EQ(cell_attr(kTop, kLeftCol + 5), 0x70);
    EXPECT_EQ(cursor_col(), 0);
    // Leaving field 1 redraws it as idle, with blanks in place of the fill characters. Field 2 is
    // now entered but not yet edited, so it has its active attribute.
    form.dispatch_key(kTab);  // mode 2: active colours, cursor at the end
    EXPECT_EQ(cells_text(kTop, kLeftCol, 6), "one   ");
    EXPECT_EQ(cell_attr(kTop + 1, kLeftCol), 0x4F);
    EXPECT_EQ(cursor_col(), 3);
    // Any cursor key ends the waiting state of mode 2; Left also moves the cursor, from 3 to 2.
    form.dispatch_key(kLeft);  // editing starts
    EXPECT_EQ(cell_attr(kTop + 1, kLeftCol), 0x70);
    EXPECT_EQ(cursor_col(), 2);
}

// Reloading discards what was typed: the x in field 1 gives way to the destination's new text,
// which passes through the field's case conversion like typed text.
TEST_F(InputForm, ReloadTakesTheDestinationsAgain) {
    vstring a("first"), b("second");
    vwinput2 form(win);
    form.add_field(1, 0, 0, 10, &a, 20, kCaseUpper, 1);
    form.add_field(2, 1, 0, 10, &b, 20, kCaseNone, 0);
    form.show_fields();
    form.goto_field(1);
    form.field_entered();
    form.dispatch_key('x');
    a = "changed";
    form.reload_fields();
    EXPECT_EQ(form.get_field(1)->text, "CHANGED");
    EXPECT_EQ(form.get_field(2)->text, "");  // not yet edited: emptied
    EXPECT_EQ(cells_text(kTop, kLeftCol, 7), "CHANGED");
}

TEST_F(InputForm, ClosingTheOwnerWindowRestoresTheScreen) {
    // The fixture's window would cover the cell, so it is closed to read the bare screen. TearDown
    // closes it a second time and relies on that being allowed.
    win.close();
    const vcell before = vid_read_cell(kTop, kLeftCol);
    {
        vwindow w;
        ASSERT_EQ(w.open(2, 10, 10, 60, 0, 0x1F, 0x17), WERR_NONE);
        vwindow other;
        ASSERT_EQ(other.open(5, 5, 12, 30, 1, 0x2F, 0x20), WERR_NONE);
        // The second window overlaps this cell as well, so both windows must be gone before the
        // saved value can show again.
        EXPECT_NE(vid_read_cell(kTop, kLeftCol), before);
    }  // both close, the one below first brought to the front
    EXPECT_EQ(vid_read_cell(kTop, kLeftCol), before);
    EXPECT_EQ(win_active(), nullptr);
}

}  // namespace
