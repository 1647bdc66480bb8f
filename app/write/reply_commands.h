// The reader's writing commands: a new message, replies (also in another
// area than the one being read), the change of a message and the answer to
// a return-receipt request. Each checks whether writing is allowed, makes
// the area to write in current and hands over to the writer.
#pragma once

#include <cstdint>

struct MessageRecord;

void ReadEnterMsg();               // 0xFF77
void ReadReply();                  // 0xFF7B
void ReadQuoteReply();             // 0xFF7A
void ReadCommentReply();           // 0xFF4C
void ReadOtherAreaQuoteReply();    // 0xFF6E
void ReadOtherAreaCommentReply();  // 0xFF6D
void ReadChangeMsg();              // 0xFF46
// The reader loop calls it when the loaded message asked for a receipt.
void MakeConfirmationReceipt(MessageRecord& msg);

// Whether the message was written by the user: a configured user name with
// a matching address pattern (a wildcard net in a netmail area also needs
// one of the configured addresses as origin).
bool IsMsgFromUser(const MessageRecord& msg);

// The writer and the questions, replaceable one by one (tests); each left
// null runs the program's own.
struct ReplyHooks {
    void (*make_msg)(int mode, MessageRecord& source) = nullptr;  // MakeMsg
    bool (*ask_write_read_only)() = nullptr;                      // true: write anyway
    bool (*ask_change_msg)(const char* warning) = nullptr;        // true: change it
    bool (*ask_honor_receipt)() = nullptr;                        // true: answer it
    // The area picker: the chosen area number, or -1.
    long (*pick_area)(const char* title, std::uint32_t& area_id) = nullptr;
};
extern ReplyHooks reply_hooks;
