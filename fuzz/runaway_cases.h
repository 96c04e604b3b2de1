// Scripts that push the interpreter towards runaway time or memory, made from a fuzz
// input: its first bytes choose a generator and its parameters, the rest is a script
// fragment that the generator puts somewhere in what it makes. The input stays small
// while the script it stands for nests a million levels deep or builds values near the
// value limit in the script itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runaway {

struct Case {
  std::string script;
  // The generator and every parameter it took, for the finding's message: enough to
  // write the script again by hand.
  std::string description;
};

// How deep nesting and repetition go, and how large a script may grow.
constexpr uint32_t kMaxDepth = 1u << 20;
constexpr std::size_t kMaxScript = 8u << 20;
// The longest fragment taken from an input.
constexpr std::size_t kMaxFragment = 512;

// Never fails: missing bytes read as zeros, so every input is some case.
Case MakeCase(const uint8_t* data, std::size_t size);

}  // namespace runaway
