#pragma once

// Started from a console, output goes to it; started by a debugger without
// one, a new console is opened; otherwise there is none.
void attachConsole();
// Opens a console of the program's own and points standard output and error at it.
void openDebugConsole();
