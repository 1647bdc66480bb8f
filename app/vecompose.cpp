/*
 * Returns at once, leaving the action and every other argument unchanged.
 */
#include "vecompose.h"

void ComposeText(int, int&, int&, int&, CrossPostList&, MessageRecord&, MessageRecord&,
                 const MessageRecord&) {}
