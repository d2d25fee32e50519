#ifndef RUNNER_UTILS_H_
#define RUNNER_UTILS_H_

#include <string>
#include <vector>

// Gives standard output and standard error a buffer, so that a line costs one
// write rather than one per character on a console or terminal (where the C
// run time leaves them unbuffered). Every writer ends its lines with a flush
// (std::endl), so each line is still out whole before the next step begins.
void BufferStandardOutput();

// Gives the process a console of its own (for a run under a debugger with no
// parent console) and points the standard streams at it.
void CreateAndAttachConsole();

// The command-line arguments after the program path, as UTF-8. An argument
// that is not valid UTF-16 becomes an empty string, keeping the count.
std::vector<std::string> GetCommandLineArguments();

// UTF-16 to UTF-8; empty for null, empty or invalid input.
std::string Utf8FromUtf16(const wchar_t* utf16_string);

#endif  // RUNNER_UTILS_H_
