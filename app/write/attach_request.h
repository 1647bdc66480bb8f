// File attaches, file requests and update requests of netmail messages: the
// file-spec list built from a subject, the subject rebuilt from the list, the
// default texts, the save as one message per subject-full of files, and the
// reader's file-request command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MessageRecord;

// One file the picker found.
struct FoundFile {
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint64_t size = 0;
    std::string name;  // without directory
    bool tagged = false;
};

// One entry of a file subject.
struct FileSpecEntry {
    static constexpr std::size_t kSpecWidth = 259, kPasswordWidth = 19;
    std::string spec;      // as typed; after the picker, the directory of the files
    std::string password;  // the "!" word of a request, with its "!"
    std::uint32_t found = 0;
    bool del = false;              // typed with "^": delete after sending
    std::vector<FoundFile> files;  // chosen files; empty for requests
};

// The file-spec list of the message being written: emptied (one zeroed
// entry) at the start of every writer pass, released at its end.
void ResetFileSpecList();
void FreeFileSpecList();
// Files the list names in total.
std::size_t FileSpecFileCount();
const std::vector<FileSpecEntry>& FileSpecEntries();

// The subject text of one file of an entry ("^", directory as the mailer sees
// it, name, password). Request names are upper-cased; local paths keep their case.
std::string FileSubjectEntry(const FileSpecEntry& entry, const FoundFile* file, bool request);

// Rebuilds the list from `subject`, then the subject (in place, at most 71
// characters of entries) from the list. `subject` has room for the record's
// subject field.
void MakeFileList(MessageRecord& msg, char* subject);
// The language text for the message's kind with its tokens expanded.
void MakeDefaultText(MessageRecord& msg);
// Stores a netmail attach or request as one message per subject-full of files.
void SaveFileMsgs(int mode, MessageRecord& msg);

// Finds a file name at the start of `text` and the size and description
// after it (a null `desc` skips them); true when the description continues
// on the next line. `name` is empty when the text starts with no file name.
bool ParseFileEntry(std::string& name, std::string* desc, std::string& size, std::string_view text);
// Empties a description without letters or digits (true); else an empty one
// becomes one blank and trailing blanks, control bytes and bytes from 0x80 go.
bool TrimFileDesc(std::string& desc);

// The request candidates the displayed lines of a message announce, from
// display line `first` on: " %-12s %8s %s" rows (name, size, description),
// 76 characters wide. `extensions` are the known file extensions (".ZIP").
std::vector<std::string> FindRequestCandidates(const MessageRecord& msg, std::size_t first,
                                               const std::vector<std::string>& extensions);

// The reader's file-request command on the message: candidates found in its
// text, picked by the user, written as a request reply.
void FileRequest(MessageRecord& msg);
// The reader command: FileRequest on the reader's current message.
void ReadFileRequest();
