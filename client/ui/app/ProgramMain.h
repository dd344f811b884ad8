// The program's whole run, from the claim of the user session to the end of the window, as the program mirrel
// makes it; the start-up benchmark runs it too, and ends it at the first paint of the page the start shows.
#pragma once

#include <functional>

class TFormMain;

// Runs the program with argc and argv; beforeShow, when given, sees the window once its start is done and
// before it shows. The program's exit code.
int RunProgram(int argc, char** argv, const std::function<void(TFormMain&)>& beforeShow = {});
