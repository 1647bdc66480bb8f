// Random lines: one line drawn at random from a text file through its
// companion index of line offsets (same directory and name, extension ".sdx",
// one little-endian u32 per line: the offset where the line starts).
//
// The index keeps exactly that format so other programs can read it. What it
// was built from (the text's modification time in nanoseconds and its size,
// and the index length) is kept in a separate stamp beside it (extension
// ".sdt"); the index is rebuilt whenever the stamp is missing or disagrees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names of the index and of its stamp for a text file (any extension of the
// file name is replaced).
std::string RandomLineIndexName(std::string_view text_file);
std::string RandomLineStampName(std::string_view text_file);

// Replaces the buffer (room `size`, at most size - 1 characters) with a random
// line of the file, blanks, control characters and one pair of enclosing
// quotes removed; leaves it unchanged when the file cannot be read or holds no
// line. A name without a path is looked up in the home directory. Returns buffer.
char* GetRandomLine(char* buffer, std::size_t size, std::string_view file_name);
// The same into a text of at most `width` characters; true when a line was drawn.
bool GetRandomLine(std::string& text, std::size_t width, std::string_view file_name);

// The start offsets of the file's lines as the index holds them, rebuilding
// the index (and its stamp) when needed; empty when the file cannot be read.
// A directory where the index cannot be written still gives the offsets.
std::vector<std::uint32_t> RandomLineOffsets(std::string_view file_name);
