#pragma once

#include <string>
#include <vector>

// UTF-8 of at most 32,767 UTF-16 units of `text`; null or text that is not
// valid UTF-16 (an unpaired surrogate) gives "".
std::string toUtf8(const wchar_t *text);
// The arguments of `commandLine` without the program path, each as UTF-8;
// empty when the line cannot be split.
std::vector<std::string> commandLineArguments(const wchar_t *commandLine);
// The same for this process's command line.
std::vector<std::string> commandLineArguments();
