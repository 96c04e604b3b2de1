// Every limit of the interpreter in one place.
#pragma once

#include <cstddef>
#include <cstdint>

// Nested catcher invocations allowed before "catcher limit reached ..." is raised.
inline constexpr int32_t MAX_CATCHER_DEPTH = 16384;
// The "args" texts that nested catcher invocations may hold together, beyond which the
// catcher limit is reached too: a catcher whose unknown calls grow with each invocation
// would otherwise hold memory quadratic in the depth.
inline constexpr uint64_t MAX_CATCHER_BYTES = uint64_t{16} << 20;

// Names longer than this are cut, with "...", in the messages that quote them.
inline constexpr std::size_t MOX_MESSAGE_NAME_LENGTH = 1000;

// First capacity of a list's item array; it then grows by half (32, 48, 72, ...).
inline constexpr uint32_t MOX_LIST_FIRST_CAPACITY = 32;

// Largest value length: the length field has 32 bits.
inline constexpr uint64_t MOX_MAX_VALUE_LENGTH = 0xFFFFFFFEu;

// Raised when nesting (calls, brackets, watches, parentheses) would exhaust the stack.
#define MOX_TOO_DEEP_MESSAGE "too many nested evaluations"
