// Program-wide flags of the run that the writer, the editor, the lists and
// the exit routines share, and the hook that lets the error exit see the
// editor-active flag.
#pragma once

// Set while a message is being written: the error exit names the external
// edit file, the header view hides the message size.
extern bool EditorActive;
// Set while the file-request command writes its request messages.
extern bool UnattendedWriting;
// Set while the message lister runs.
extern bool ListerRunning;
// Set after the reader's start-up scan and by the packet imports when they
// wrote messages: only then does the exit write the area state file.
extern bool AreasScanned;
