// File attaches, file requests and update requests of netmail messages.
#pragma once

#include <cstddef>

struct MessageRecord;

// The file-spec list of the message being written: emptied (one zeroed
// entry) at the start of every writer pass, released at its end.
void ResetFileSpecList();
void FreeFileSpecList();
// Files the list names in total.
std::size_t FileSpecFileCount();

// Rebuilds the list from `subject`, then the subject (in place) from the list.
void MakeFileList(MessageRecord& msg, char* subject);
// The language text for the message's kind with its tokens expanded.
void MakeDefaultText(MessageRecord& msg);
// Stores a netmail attach or request as one message per file group.
void SaveFileMsgs(int mode, MessageRecord& msg);
