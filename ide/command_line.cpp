/*
 * Splits a command-line text in one pass, collecting characters in a pending argument until a
 * blank run ends it, and recognises the run switch by folding ASCII letters itself, whatever the
 * locale.
 */
#include "command_line.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (IsBlank(c)) {
      while (i < text.size() && IsBlank(text[i])) ++i;
      // Leading blanks therefore give an empty first argument.
      arguments.push_back(current);
      current.clear();
    } else if (c == '"') {
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) {
        // An unclosed quote takes the rest of the text, blanks included, as part of the current
        // argument.
        current.append(text.substr(i + 1));
        break;
      }
      current.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      current.push_back(c);
      ++i;
    }
  }
  if (!current.empty()) arguments.push_back(current);
  return arguments;
}

bool IsRunSwitch(std::string_view argument) {
  if (argument.size() != 4) return false;
  static const char kSwitch[] = "/run";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = argument[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSwitch[i]) return false;
  }
  return true;
}
