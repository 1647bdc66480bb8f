// Reader commands that reach outside the message base: the command shell,
// the configured external utilities, uudecoding of a message, the user list
// and the PATH report of an area, and touching semaphore files.
#pragma once

#include <string>
#include <string_view>

struct MessageRecord;

// Starts the command interpreter for the user; RunShell's result.
int DosShell();

// What RunShell asks of the program around a child: the current area's base
// released and taken again, the screen saved (cleared with the attribute when
// not 0, the cursor shown with the flag) and written back afterwards with the
// configured video settings, the key after the child (-1: no time-out), and
// the SHELLPROMPT switch with its reminder text.
void SuspendAreaForChild();
void ResumeAreaAfterChild();
void ReleaseScreenForChild(int clear_attr, bool cursor);
void ReclaimScreenAfterChild(bool cursor);
int WaitKeyAfterChild(int timeout_ms);
bool ShellPromptOn();
std::string ShellPromptText();
// Creates or empties the netmail semaphore; with `notify` says so and waits for a key.
void TouchNetmailSemaphore(bool notify);

// Runs utility n (1 to 24) on the message; returns 1 (show the message again).
int RunExternUtil(MessageRecord& msg, int n);
// The utility command with its tokens replaced: "@path", "@file" and
// "@tmpfile" by those paths, then the template tokens of the message; every
// inserted value is one quoted word for the shell.
std::string ExpandUtilityCommand(std::string_view command, const std::string& home,
                                 const std::string& file, const std::string& tmpfile,
                                 const MessageRecord& msg);

// The reports, written for the current area.
void MakeUserlist(const std::string& file_name);
void MakePathreport(const std::string& file_name);

// Reader commands.
void ReadDosShell();
void ReadExternUtil();
// Where the uudecode key writes without UUDECODEDIR: ~/vireon-uudecode.
std::string DefaultUudecodeDir();
void ReadUUDecode();
void ReadMakeUserlist();
void ReadMakePathreport();
void ReadTouchSemaphore();
void ReadTouchNetmailSemaphore();
