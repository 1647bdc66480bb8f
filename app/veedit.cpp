/*
 * Answers Drop at once; message and start line stay untouched.
 */
#include "veedit.h"

#include "vemnus.h"

int RunInternalEditor(int, int&, MessageRecord&) {
    return WriterAction::Drop;
}
