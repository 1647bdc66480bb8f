/*
 * Defines WriteMsg with an empty body: a call returns at once.
 */
#include "vewrmsg.h"

void WriteMsg(int, const char*, MessageRecord&) {}
