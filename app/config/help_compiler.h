// The help compiler (help text to the indexed help file the help viewer reads)
// and the paragraph index of a text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Layout of the compiled help file: "*I" CR LF, one 36-byte record per topic
// and an end record (id 0, empty title, offset -1), CR LF CR LF, then each
// topic's lines from its "*B" line through its "*E" line as in the source.
inline constexpr std::string_view kHelpIndexMark = "*I\r\n";
inline constexpr std::string_view kHelpIndexEnd = "\r\n\r\n";
inline constexpr std::size_t kHelpRecordSize = 36;
inline constexpr std::size_t kHelpTitleRoom = 27;  // characters; the field has a zero byte more

struct HelpTopic {
    std::int32_t id = 0;
    std::string title;
    std::int32_t offset = -1;  // file position of the first line after the "*B" line
};

// Builds the compiled help image from the help text. Broken lines (a topic
// without a number, "*E" outside a topic, a topic opened inside another or
// never closed) are reported as configuration errors naming `label` and the
// line; a topic without a usable number is left out.
std::vector<std::uint8_t> BuildHelpImage(std::string_view source, std::string_view label);

// The index of a compiled help image, end record excluded; empty when the
// image is not a help file.
std::vector<HelpTopic> ReadHelpIndex(std::string_view image);

// Compiles source into compiled (written through a temporary file); false
// when the source cannot be read or the result cannot be written, and then
// the compiled file is left as it was.
bool CompileHelpFile(std::string_view source, std::string_view compiled);

// The help text installed with the program: "virehelp.cfg" next to it (the
// build tree), else "../share/vireon/virehelp.cfg" from it (an install); empty
// when neither exists.
std::string ShippedHelpSource(std::string_view program_dir);

// Compiles the configured help file (or, when it does not exist, the shipped
// one; the compiled file goes where the configuration says) when force is 2 or more, when the
// compiled file is missing, or when the source changed since it was compiled;
// then binds help to F1 on the compiled file. Returns 1 when the help text was
// compiled (its stamp in the configuration record changed), else 0.
int CompileHelp(int force);

// Run as the help window opens: help is read in quiet, so a sound file still
// playing stops.
void HelpWindowOpened();

// Writes the start offsets (u32, little-endian) of the paragraphs of a text:
// the start, then the line after each blank line, and the last paragraph's
// start again when the text does not end with a blank line.
std::vector<std::uint32_t> ParagraphOffsets(std::string_view text);
// False when the text cannot be read (nothing is written) or the index
// cannot be written.
bool BuildParagraphIndex(std::string_view text_file, std::string_view index_file);

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& out);
