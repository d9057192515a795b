#pragma once
// 8-bit ANSI text files with the runtime's open modes. Failures throw base::RuntimeError
// (53 File not found, 76 Path not found, 70 Permission denied, 75 Path/File access error ...).
#include <string>
#include <vector>

namespace base {

// "Open for Append": creates the file when missing, writes at its end.
void AppendText(const std::string& path, const std::string& text);
// Appends whole lines after the file's last: a last line left without its line break (cut short, or
// an editor's) gets one first, so that the new lines never join it. Creates the file when missing.
void AppendLines(const std::string& path, const std::string& lines);
// "Open for Output": creates or truncates, then writes.
void WriteText(const std::string& path, const std::string& text);
// The whole content, bytes as they are.
std::string ReadWhole(const std::string& path);
// Lines as "Line Input" gives them: split at CR LF, lone CR or lone LF; no trailing empty line;
// the byte order mark an editor's UTF-8 save puts first is no part of the first line. A line an
// earlier build wrote in the legacy code page is read in it (base::StoredText).
std::vector<std::string> ReadLines(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);
// The same lines with their bytes as they are, for a rewrite that keeps them.
std::vector<std::string> SplitRawLines(const std::string& text);
// 3 when the text begins with the UTF-8 byte order mark, else 0.
size_t ByteOrderMarkLength(const std::string& text);
// True when a file's bytes carry no byte order mark (UTF-8 or UTF-16) and are no UTF-8 as a whole:
// a file written in the legacy code page, which the UTF-8 code page's readers would not read.
bool InLegacyCodePage(const std::string& bytes);
// A text file (a language pack, the splash) as the system's profile reader takes it, in the
// program's text: with a byte order mark, UTF-16 or UTF-8; without one, in the code page the
// program runs in, but in the UTF-8 code page a file InLegacyCodePage in the legacy one.
std::string FileText(const std::string& bytes);
// An editor's UTF-16 save (either byte order, with its byte order mark) as the program's text;
// false when the bytes are no such save, are cut inside a character, or hold characters the
// program's text cannot hold exactly: a file read so is never written back from a guess.
bool ExactUtf16Text(const std::string& bytes, std::string& text);
// A line StoredText read in the legacy code page, in that code page again: written back, it is
// the bytes that were read.
std::string LegacyBytes(const std::string& text);

// A file (not a folder) is there; a path past MAX_PATH is asked by its short form.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);  // a folder is there, as FileExists asks
// Size in bytes; throws 53 when missing.
unsigned long long FileLength(const std::string& path);

}  // namespace base
