/*
 * Keeps no list: the count is zero and subjects stay unchanged.
 */
#include "vefile.h"

void ResetFileSpecList() {}
void FreeFileSpecList() {}
std::size_t FileSpecFileCount() {
    return 0;
}
void MakeFileList(MessageRecord&, char*) {}
void MakeDefaultText(MessageRecord&) {}
void SaveFileMsgs(int, MessageRecord&) {}
