/*
 * Defines the toggle services object and the reader's toggle, margin, attribute and exit commands.
 * They take no arguments, return nothing and leave the reader's state as it was.
 */
#include "app/vetoggle.h"

ToggleServices toggle_services;

void ReadToggleHidden() {}
void ReadToggleKludges() {}
void ReadToggleHiddenKludges() {}
void ReadToggleQuotes() {}
void ReadToggleRot13() {}
void ReadToggleHexdump() {}
void ReadToggleScrollBar() {}
void ReadToggleRealMsgno() {}
void ReadDecreaseMargin() {}
void ReadIncreaseMargin() {}
void ReadToggleStyles() {}
void ReadToggleTwits() {}
void ReadToggleMark() {}
void ReadToggleBookmark() {}
void ReadChangeAttrs() {}
void ReadQuitNow() {}
void ReadAskExit() {}
void ReadNoOp() {}
void ReadIgnore() {}
