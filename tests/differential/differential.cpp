// Runs inputs through the interpreter in one mode and prints what each did, one line per
// input, so that the runs of the modes can be compared: plain (no forms), default (forms
// recorded on a text's second use) and eager (recorded on the first).
//
//   mox_differential MODE KIND PATH...
//
// KIND is "script" (evaluate the input), "expr" (MoxRuntime::EvaluateExpression of it) or
// "list" (read it as a list and write it back quoted). A PATH is a file or a folder of
// files; ".mox" files are split at "### case:" lines. The line of an input holds its
// output, result, every reported error with its position and the final error state, and
// what it printed to standard output itself (jailed code has no write callback).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/sandbox.h"
#include "forms.h"

namespace {

struct Input {
  std::string name;
  std::string bytes;
};

struct Seen {
  std::string output;
  std::string errors;
};

Seen& SeenBy(MoxRuntime* runtime) {
  return *static_cast<Seen*>(static_cast<fuzz::Files*>(MoxRuntime::GetHostData(runtime))->extra);
}

void Write(MoxRuntime* runtime, const char* text) {
  std::string& output = SeenBy(runtime).output;
  if (output.size() < 65536) output += text;
}

void Report(MoxRuntime* runtime, uint32_t position, const char* message) {
  SeenBy(runtime).errors += std::to_string(position) + ":" + message + ";";
}

MoxValuePtr CheckExpression(MoxRuntime* runtime, uint32_t, const MoxValue* const* argv) {
  return MoxRuntime::EvaluateExpression(runtime, argv[0]);
}

MoxValuePtr CheckList(MoxRuntime* runtime, uint32_t, const MoxValue* const* argv) {
  MoxListPtr items = MoxRuntime::SubstituteToList(runtime, argv[0]);
  MoxValuePtr quoted = MoxList::ToText(items.get(), true);
  // Reading the same text again takes the recorded form when there is one.
  MoxListPtr again = MoxRuntime::SubstituteToList(runtime, argv[0]);
  MoxValue::AppendText(quoted.get(), "|");
  MoxValuePtr second = MoxList::ToText(again.get(), true);
  MoxValue::AppendValue(quoted.get(), second.get());
  return quoted;
}

// Bytes as printable text: no line breaks, other control bytes escaped.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    if (byte >= 32 && byte < 127 && byte != '\\') {
      out.push_back(static_cast<char>(byte));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

// Standard output goes to a scratch file, read back after every input.
void CaptureStandardOutput() {
  std::FILE* scratch = std::tmpfile();
  if (!scratch || dup2(fileno(scratch), STDOUT_FILENO) < 0) std::exit(2);
}

std::string TakeStandardOutput() {
  std::fflush(stdout);
  std::string text;
  char chunk[4096];
  ssize_t got;
  for (off_t at = 0; (got = pread(STDOUT_FILENO, chunk, sizeof chunk, at)) > 0; at += got)
    text.append(chunk, static_cast<std::size_t>(got));
  if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) < 0) std::exit(2);
  return text;
}

std::string Run(const std::string& kind, const Input& input) {
  fuzz::FilesClosed closed;
  fuzz::Files files;
  Seen seen;
  files.extra = &seen;
  MoxRuntimePtr runtime = fuzz::CreateSandbox(&files, /*deterministic=*/true);
  if (!runtime) return "no runtime";
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, Write);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_ERROR_REPORT, Report);
  MoxValuePtr result;
  const auto* data = reinterpret_cast<const uint8_t*>(input.bytes.data());
  uint32_t length = fuzz::InputLength(input.bytes.size());
  if (kind == "script") {
    // Twice, so that the default mode runs the second time through recorded forms.
    for (int pass = 0; pass < 2; ++pass) {
      result = MoxRuntime::Evaluate(runtime.get(), length ? input.bytes.data() : "", length, 1);
      seen.output += "\n--\n";
    }
  } else {
    fuzz::RunAsCommand(runtime.get(), data, length,
                       kind == "expr" ? CheckExpression : CheckList);
    result = MoxRuntime::Evaluate(runtime.get(), "fuzz-check ${fuzz-input}", 0, 0);
  }
  // Under an error an evaluation returns its last result or an empty value, and which one
  // depends on where the error stopped it: only the result of a run that ended well counts.
  std::string resultText =
      runtime->errorState == MoxErrorState::None
          ? std::string(MoxValue::Data(result.get()), MoxValue::Length(result.get()))
          : "(error)";
  std::string line = "out=" + Printable(seen.output) + " result=" + Printable(resultText) +
                     " errors=" + Printable(seen.errors) + " state=" +
                     std::to_string(static_cast<int>(runtime->errorState)) + "@" +
                     std::to_string(runtime->errorHead) + ":" + Printable(runtime->errorMessage);
  runtime.reset();
  return line + " stdout=" + Printable(TakeStandardOutput());
}

void AddCases(const std::filesystem::path& path, std::vector<Input>& inputs) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string bytes = text.str();
  if (path.extension() != ".mox") {
    inputs.push_back({path.filename().string(), bytes});
    return;
  }
  std::string current;
  int number = 0;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("### case:", 0) == 0 && !current.empty()) {
      inputs.push_back({path.string() + "#" + std::to_string(number++), current});
      current.clear();
    }
    current += line + "\n";
  }
  if (!current.empty()) inputs.push_back({path.string() + "#" + std::to_string(number), current});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: mox_differential plain|default|eager script|expr|list PATH...\n");
    return 2;
  }
  std::string mode = argv[1], kind = argv[2];
  MoxRuntime::SetPlainMode(mode == "plain");
  MoxSetRecordOnUse(mode == "eager" ? 1 : 2);
  std::vector<Input> inputs;
  for (int i = 3; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) AddCases(file, inputs);
    } else if (std::filesystem::exists(path)) {
      AddCases(path, inputs);
    }
  }
  std::FILE* digest = fdopen(dup(STDOUT_FILENO), "w");
  if (!digest) return 2;
  CaptureStandardOutput();
  for (const Input& input : inputs)
    std::fprintf(digest, "%s %s\n", input.name.c_str(), Run(kind, input).c_str());
  return std::fclose(digest) == 0 ? 0 : 2;
}
