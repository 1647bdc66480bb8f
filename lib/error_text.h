// Texts of a fatal report: the name of each error type, the error-exit text
// (type, source file, line) and the text of the last saved OS error.
#pragma once

// Error types of the error exit, indexed by type 0 to 15.
inline constexpr int kErrorTypeCount = 16;
extern const char* const error_type_names[kErrorTypeCount];

// Keeps the OS's last error number (errno) as the saved OS error.
void save_os_error();
// The saved OS error (0 until the first save).
int saved_os_error();

// The OS name and version shown by os_error_text. Start-up records them; until
// then the running kernel's version is used.
void set_os_version(int major, int minor);

// "%s error exit at [%s,%u]." with the type's name, the base name of the
// source file and the line. Types whose failure comes from the OS (open, read,
// seek, write, tell, close, lock) first save the OS error unless one was
// saved already. The text lives in a buffer of its own until the next call.
const char* error_exit_text(int type, const char* source_file, unsigned line);

// "%s %d.%02d reports error %u: %s." with the OS name and version, the saved
// OS error and its symbolic name and meaning. Buffer of its own, as above.
const char* os_error_text();

// The symbolic name and meaning of an errno value ("ENOENT (No such file or
// directory)"); "Unknown error" for a value the table does not hold.
const char* os_error_meaning(int code);

// The part of a source path after its last '/' or '\'; the whole text when
// there is neither; "<invalid>" for null.
const char* source_base_name(const char* path);
