// The command line of MoxPad: splitting one command-line text into arguments, and the
// "/run" switch. Free of windows, so it can be tested alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command-line text at runs of blanks (tab, LF, VT, FF, CR, space); double quotes
// group and are removed, without any escape character. A blank run always ends an
// argument (even an empty one); a last empty argument is dropped.
std::vector<std::string> SplitCommandLine(std::string_view text);

// Whether an argument is the switch "/run", in any letter case.
bool IsRunSwitch(std::string_view argument);
