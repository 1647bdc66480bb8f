// Attribute keys: Alt-letter keys that change a message's attributes while a
// header is edited or the attribute prompt waits, the attribute line of the
// header window that shows the result at once, and the help window that
// lists the keys (Alt-F1).
#pragma once

#include "msgbase/message.h"
#include "winkit/keyboard.h"

// Applies one attribute key with its side rules to the set. attach_attrs are
// the attributes a file attach brings along. False (nothing changed) for a
// key that is not an attribute key.
bool ApplyAttrKey(ftn_attr& attrs, vkey key, const ftn_attr& attach_attrs);

// The attribute line (row 1, from the header's attribute column) and the
// subject label (row 4) of the header window.
void ShowMsgAttrs(const MessageRecord& msg);

// -1 toggles, 1 opens, 0 closes the attribute help window.
void AttrHelpWindow(int mode);
bool AttrHelpWindowOpen();

// 1 or 2 installs the attribute keys for msg (2 also opens the help window),
// saving the keyboard's on-key handlers; 0 closes the help window and puts
// the saved handlers back. Calls must be paired.
void SetAttrKeys(int mode, MessageRecord* msg);
// The message the attribute keys are installed for; null when they are off.
MessageRecord* AttrKeysMessage();

// The attribute prompt: attribute keys change msg until another key is pressed.
void ChangeAttrs(MessageRecord& msg);

// Before an attribute edit of a stored message is saved: the export
// character set, a fresh FLAGS line, the raw text rebuilt from the lines.
bool RebuildAttrEditText(MessageRecord& msg);
