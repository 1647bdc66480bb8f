// The header editor: the form in which the user types or changes the sender,
// the addressee and the subject of a message being written, drawn over the
// header window so that the fields stand where the header shows them. Enter
// in the to-name field resolves the typed text into an addressee (address
// macros, the address book, the Internet gate, the user file, the nodelist);
// an accepted form stores the fields into the message and picks the sender
// address that suits the destination.
#pragma once

#include "lib/vstring.h"
#include "winkit/form.h"

class Area;
class HeaderView;
struct AreaSettings;
struct MessageRecord;

class VMsgHeaderEdit : public vwinput2 {
  public:
    enum Field : int { FromName = 0, FromAddr = 1, ToName = 2, ToAddr = 3, Subject = 4 };

    VMsgHeaderEdit(vwindow& window, HeaderView& header, MessageRecord& message, Area& area,
                   int address_editable);

    // F10 the address book, Shift-F10 the nodelist.
    int handle_key(vkey key) override;
    // Always 1; resolves the to-name field and splits the subject of a file
    // attach or request.
    int validate() override;

    // The five strings the form edits, in field order.
    vstring text[5];
    HeaderView& view;
    MessageRecord& msg;
    Area& area;
    int address_editable;

  private:
    std::string field_text(int id) const;
    void set_field(int id, std::string_view value);
    void move_on();
    void validate_to_name();
    void lookup_nodelist();
    void browse_addressbook();
    void show_attr_line();
    AreaSettings& settings() const;
};

// Runs the form on the message the header view shows; `mode` is the writer
// mode and only chooses the field the cursor starts in. 1 when the user
// cancelled (Esc) or the program is quitting, 0 when the fields were stored.
// The header view is painted again either way.
int EditMsgHeader(int mode, HeaderView& view);
