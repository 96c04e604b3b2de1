// MOX interpreter: the host interface.
//
// A host creates a runtime, installs callbacks, defines its own natives and evaluates text.
// Every MOX value is a byte string. Ownership follows one rule: a value has exactly one
// owner. Operations that return `MoxValuePtr` / `MoxListPtr` hand ownership to the caller;
// `const MoxValue*` arguments are borrowed and never kept. A null value pointer is an
// "absent" value and reads as the empty text everywhere.
//
// Script failures never throw: they are runtime state, raised with `MoxRuntime::RaiseError`
// and reported once by the outermost evaluation through callback slot 5.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define MOX_VERSION_STRING "0.1"

struct MoxValue;
struct MoxList;
struct MoxRuntime;
struct MoxEnv;
struct MoxFunc;
struct MoxVar;

using MoxValuePtr = std::unique_ptr<MoxValue>;
using MoxListPtr = std::unique_ptr<MoxList>;

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

// A form derived from a value's bytes (parsed code, a number, a list) that a later
// evaluator may keep beside them. It belongs to the byte buffer and is dropped whenever
// the bytes change.
struct MoxCachedForm {
  virtual ~MoxCachedForm() = default;
  // Which kind of form this is: 0 for the host's own; the evaluator's kinds are its own.
  uint32_t kind = 0;
};

// Reference-counted byte buffer behind values. Its bytes never change while more than one
// value refers to it, so cloning a value costs one reference count.
struct MoxBuffer {
  uint32_t refs;         // number of values sharing this buffer
  uint32_t length;       // bytes in use; a zero byte always follows them
  uint32_t capacity;     // bytes available before the terminating zero
  uint8_t numbers;       // which readings below are known (MoxNumberReading bits)
  MoxCachedForm* cache;  // owned; dropped when the bytes change
  // Numbers the bytes read as, kept once read; forgotten when the bytes change.
  int64_t integer;      // MoxValue::ToInteger
  double floating;      // MoxValue::ToDouble
  double exprFloating;  // the expression reader's double, for a floating operand text
  char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

// Bits of MoxBuffer::numbers.
enum MoxNumberReading : uint8_t {
  MOX_KNOWN_INTEGER = 1,   // `integer` holds ToInteger
  MOX_KNOWN_DOUBLE = 2,    // `floating` holds ToDouble
  MOX_KNOWN_OPERAND = 4,   // whether the text is one expression operand is known
  MOX_OPERAND_INTEGER = 8, // the whole text is an integer operand: its value is `integer`
  MOX_OPERAND_DOUBLE = 16, // the whole text is a floating operand: its value is exprFloating
  // The bytes are the decimal text of `integer`, not yet written (`length` is already
  // right): a number made by arithmetic is often only ever read as a number again. Data
  // writes them on first use.
  MOX_TEXT_PENDING = 32,
  MOX_TEXT_WHOLE = 64,  // the bytes hold no zero byte: TextView is all of them
  // The bytes are being evaluated as code further out (the evaluator counts the texts
  // that nested evaluations hold, each once).
  MOX_IN_EVALUATION = 128,
};

// A length-counted byte string. It may hold zero bytes of its own: operations on its text
// (names, comparisons, numbers) stop at the first zero byte, while appending and
// evaluation as code use every byte.
struct MoxValue {
  MoxBuffer* buffer = nullptr;  // owned reference; null for the empty value

  MoxValue() = default;
  ~MoxValue() {
    if (buffer && --buffer->refs == 0) FreeBuffer(buffer);
  }
  MoxValue(const MoxValue&) = delete;
  MoxValue& operator=(const MoxValue&) = delete;

  // Handles come from a per-thread store of freed ones: scripts make and drop them by the
  // million, in bursts too large for the C library's own small caches.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  // Gives the stores' handles, variable records and environments back to the C library
  // (for tests that count blocks).
  static void ReleaseFreeHandles();
  // Frees a buffer nothing refers to any more (for the destructor).
  static void FreeBuffer(MoxBuffer* buffer);

  // New value holding a copy of `count` bytes (absent bytes give the empty value). Returns
  // absent when memory runs out or the length does not fit 32 bits.
  static MoxValuePtr FromBytes(const char* bytes, std::size_t count);
  // FromBytes of a zero-terminated text; an absent text gives the empty value.
  static MoxValuePtr FromText(const char* text);
  static MoxValuePtr FromText(std::string_view text);
  // New value of the pieces' bytes one after another (absent pieces are empty), made at
  // once; absent as FromBytes is.
  static MoxValuePtr Joined(const MoxValue* const* pieces, uint32_t count);
  // Absent for an absent value, otherwise a new value with the same bytes (shared buffer).
  static MoxValuePtr Clone(const MoxValue* value);
  // Makes `target` hold the same bytes as `source` (shared, as Clone shares them; absent
  // reads as empty), letting go of its own.
  static void Share(MoxValue* target, const MoxValue* source);
  // Decimal text: optional minus, no plus, no leading zeros.
  static MoxValuePtr FromInteger(int64_t number);
  // Makes the value FromInteger's text, in place when nothing else shares its bytes;
  // false, the value unchanged and the allocation noted, when it cannot.
  static bool SetInteger(MoxValue* value, int64_t number);
  // Writes the bytes of a buffer marked MOX_TEXT_PENDING (for Data and the evaluator).
  static void WritePendingText(MoxBuffer* buffer);
  // The "%f" form: six decimals, never an exponent ("2.500000", "-0.100000").
  static MoxValuePtr FromDouble(double number);

  // Number of bytes (0 for absent).
  static uint32_t Length(const MoxValue* value);
  // The bytes followed by a zero byte; a static empty text for absent or empty values.
  static const char* Data(const MoxValue* value);
  // Borrowed zero-terminated text (Data); never null. Readers stop at the first zero byte.
  static const char* ToText(const MoxValue* value);
  // The text up to its first zero byte.
  static std::string_view TextView(const MoxValue* value);
  // TextView of a text not yet known to hold no zero byte (which it then notes).
  static std::string_view ScanText(const MoxValue* value);
  // Integer of the text: leading blanks, one sign, decimal digits, wrapping modulo 2^64.
  static int64_t ToInteger(const MoxValue* value);
  // Double of the longest decimal prefix of the text (0.0 when there is none).
  static double ToDouble(const MoxValue* value);
  // 0 for the empty text and for texts made only of zeros with at most one full stop.
  static int ToBoolean(const MoxValue* value);

  // Appends to `value` (which must be present). True on success; false leaves it unchanged
  // when memory runs out or the length would exceed 32 bits.
  static bool AppendChar(MoxValue* value, char byte);
  static bool AppendText(MoxValue* value, const char* text);
  static bool AppendBytes(MoxValue* value, const char* bytes, std::size_t count);
  // Appends every byte of `other`, zero bytes included; absent appends nothing.
  static bool AppendValue(MoxValue* value, const MoxValue* other);
  // Makes room for `count` more bytes, so that appending that many copies no bytes again;
  // false (the allocation noted) when it cannot.
  static bool Reserve(MoxValue* value, std::size_t count);
  // Releases a value the caller owns as a raw pointer (from `MoxValuePtr::release`).
  static void Free(MoxValue* value);

  // The cached form of the value's bytes, or null.
  static MoxCachedForm* CachedForm(const MoxValue* value);
  // Attaches a cached form to the bytes (takes ownership); dropped when the bytes change.
  static void SetCachedForm(const MoxValue* value, std::unique_ptr<MoxCachedForm> form);
};

// ---------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------

// The two readers every operation uses, inline.
inline uint32_t MoxValue::Length(const MoxValue* value) {
  return value && value->buffer ? value->buffer->length : 0;
}

inline const char* MoxValue::Data(const MoxValue* value) {
  if (!value || !value->buffer) return "";
  if (value->buffer->numbers & MOX_TEXT_PENDING) WritePendingText(value->buffer);
  return value->buffer->Bytes();
}

inline std::string_view MoxValue::TextView(const MoxValue* value) {
  MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (buffer && (buffer->numbers & (MOX_TEXT_WHOLE | MOX_TEXT_PENDING)) == MOX_TEXT_WHOLE)
    return {buffer->Bytes(), buffer->length};
  return ScanText(value);
}

// An owned sequence of values: the words of a command, the items of a script list.
struct MoxList {
  MoxValue** items = nullptr;  // owned items
  uint32_t count = 0;
  uint32_t capacity = 0;

  MoxList() = default;
  ~MoxList();
  MoxList(const MoxList&) = delete;
  MoxList& operator=(const MoxList&) = delete;

  static MoxListPtr Create();
  // Appends the value and takes ownership of it; an absent value is stored as the empty
  // value. A list that cannot grow drops the value.
  static void Append(MoxList* list, MoxValuePtr value);
  static uint32_t Count(const MoxList* list);
  // Makes room for `capacity` items at least; false when it cannot.
  static bool Reserve(MoxList* list, uint32_t capacity);
  // Borrowed item, or null when the index is not below the count.
  static MoxValue* At(const MoxList* list, uint32_t index);
  // The items joined by single spaces. With `quote`, items that are empty or hold a blank
  // or punctuation byte are wrapped in braces, their own braces escaped, so that reading
  // the text back as a list gives the items again.
  static MoxValuePtr ToText(const MoxList* list, bool quote);
  static void Free(MoxList* list);
};

// ---------------------------------------------------------------------------------------
// Name map
// ---------------------------------------------------------------------------------------

// Map from names (texts without zero bytes) to borrowed records. Entries are never
// removed: a name is hidden by putting a null record under it.
struct MoxHashMap {
  struct Entry {
    std::string key;  // owned copy of the name
    void* value;      // borrowed record, or null when hidden
    uint32_t hash;
  };
  std::vector<Entry> entries;  // in insertion order
  uint32_t* table = nullptr;   // owned open-addressing index: entry index + 1, 0 = free
  uint32_t tableSize = 0;      // a power of two, or 0 before the first entry

  MoxHashMap() = default;
  ~MoxHashMap();
  MoxHashMap(const MoxHashMap&) = delete;
  MoxHashMap& operator=(const MoxHashMap&) = delete;

  static uint32_t Hash(std::string_view key);
  // Overwrites the record of an existing entry or appends a new entry with a copy of key.
  // False (and nothing changed) when the map cannot grow.
  static bool Put(MoxHashMap* map, std::string_view key, void* record);
  // The entry's record, or null when the name is missing or hidden.
  static void* Get(const MoxHashMap* map, std::string_view key);
  // True when an entry exists, even a hidden one.
  static bool Contains(const MoxHashMap* map, std::string_view key);
  static void Clear(MoxHashMap* map);
  // Removes every entry; a small table is kept for the next entries.
  static void Reset(MoxHashMap* map);
};

// ---------------------------------------------------------------------------------------
// Runtime records
// ---------------------------------------------------------------------------------------

// A native function. Receives the runtime, the argument count and borrowed arguments (the
// command name is not among them); returns a new value, or absent for an empty result.
// It reports failure with `MoxRuntime::RaiseError` and returns.
using MoxNativeProc = MoxValuePtr (*)(MoxRuntime* runtime, uint32_t argc,
                                      const MoxValue* const* argv);

enum class MoxErrorState : int { None = 0, Positioned = 1, Pending = 2 };

enum class MoxAssignMode : int { Global = 0, Visible = 1, NewLocal = 2, LocalOnly = 3 };

// Callback slot numbers.
enum : int {
  MOX_CALLBACK_EXIT = 0,
  MOX_CALLBACK_WRITE = 1,
  MOX_CALLBACK_READ = 2,
  MOX_CALLBACK_STORE = 3,
  MOX_CALLBACK_SOURCE = 4,
  MOX_CALLBACK_ERROR_REPORT = 5,
  MOX_CALLBACK_VAR_ASSIGN = 6,
  MOX_CALLBACK_VAR_FETCH = 7,
};

// Slot 0: "exit" with its first argument or null. Empty slot: nothing happens.
using MoxExitProc = void (*)(MoxRuntime* runtime, const MoxValue* status);
// Slot 1: text written by "write" and "print". Empty slot: the text goes to stdout.
using MoxWriteProc = void (*)(MoxRuntime* runtime, const char* text);
// Slots 2 and 4: the contents of a file as a text allocated with malloc, which the
// interpreter frees, or null. Empty slot 4 falls back to slot 2; empty slot 2 reads the
// file directly.
using MoxReadProc = char* (*)(MoxRuntime* runtime, const char* fileName);
// Slot 3: "store" of a text. Empty slot: the file is written directly.
using MoxStoreProc = void (*)(MoxRuntime* runtime, const char* fileName, const char* text);
// Slot 5: an error that ended an outermost evaluation. Empty slot: nothing happens.
using MoxErrorReportProc = void (*)(MoxRuntime* runtime, uint32_t position, const char* message);
// Slot 6: a global assignment. `*value` starts as the borrowed value being assigned.
// Return < 0 to refuse, 0 to let it proceed, > 0 to store `*value` instead, which must then
// be a value the callback created with a MoxValue constructor (the variable takes it over)
// or null. Empty slot: the assignment proceeds.
using MoxVarAssignProc = int (*)(MoxRuntime* runtime, const char* name, MoxValue** value);
// Slot 7: a read of a global or unknown variable. `*value` starts as the lookup result;
// return non-zero to make the value left there the result (the callback keeps owning it and
// must keep it alive until the next call). Empty slot: the lookup result stands.
using MoxVarFetchProc = int (*)(MoxRuntime* runtime, const char* name, const MoxValue** value);

// An interrupt hook: polled at command boundaries, on every loop iteration and in every
// expression while it is installed; returning true ends the running script with the
// error "interrupted".
using MoxInterruptProc = bool (*)(MoxRuntime* runtime);

// Where a code came from: the host's number for one of its texts (0: none) and a byte
// offset into that text.
struct MoxOrigin {
  uint32_t source = 0;
  uint32_t offset = 0;
};
// A debug hook: called before every command while installed (SetDebugHook), with where the
// command starts (source 0 for a code that came from no host text). It may run code of its
// own through EvaluateWhilePaused, or wait for its user; the command runs when it returns.
using MoxDebugProc = void (*)(MoxRuntime* runtime, MoxOrigin command);

// One running evaluation as a debug hook sees it: where its current command starts and the
// environment it runs in.
struct MoxDebugFrame {
  const char* code = nullptr;  // the evaluator's: the text being run
  uint32_t length = 0;
  MoxOrigin origin;  // of the text's first byte (source 0: none)
  MoxOrigin command;  // where the command it runs starts (source 0: no origin)
  MoxEnv* env = nullptr;
};

struct MoxCallbacks {
  MoxExitProc exit = nullptr;
  MoxWriteProc write = nullptr;
  MoxReadProc read = nullptr;
  MoxStoreProc store = nullptr;
  MoxReadProc source = nullptr;
  MoxErrorReportProc errorReport = nullptr;
  MoxVarAssignProc varAssign = nullptr;
  MoxVarFetchProc varFetch = nullptr;
};

// One function: a native (proc set) or a script function (argNames and code set).
// The standard natives the evaluator may run in a way of its own, as the standard
// library's registration table tags them; every other function is None.
enum class MoxStandardNative : uint8_t {
  None, Set, Inc, Dec, Expr, Append, Return, List, If, While, For
};

// Standard natives that only read their words: they run no code, assign no variable, write
// nothing and raise no error but "out of memory", so the evaluator may lend them the
// variables' own values. Reading a word as a list may substitute (and so run code) unless
// the list's items are kept; such natives say which words they read as lists.
enum class MoxReadsOnly : uint8_t {
  No,
  Texts,      // every word is read as a text
  FirstList,  // the first word is read as a list, the others as texts
  Lists,      // every word is read as a list
  // With one word, reads the variable that word names ("set NAME"): only read while no
  // host callback sees variables; with more words it assigns.
  OneVariable,
};

struct MoxFunc {
  std::string name;     // owned; any text without zero bytes
  MoxValuePtr code;     // owned body of a script function; null for natives
  MoxListPtr argNames;  // owned argument names of a script function; null for natives
  MoxNativeProc proc = nullptr;
  bool hostNative = false;  // defined by the host after the standard library
  MoxStandardNative standard = MoxStandardNative::None;
  MoxReadsOnly readsOnly = MoxReadsOnly::No;
  // A native that only reads its words except under this first word (a static text), with
  // which it changes the runtime: "reflect dollar-prefix".
  const char* writesWith = nullptr;
};

// A variable, owned by its environment. Only the interpreter makes variables (through
// AssignVariable), as records that carry its own bookkeeping beside these fields.
struct MoxVar {
  std::string name;   // owned, non-empty
  MoxValuePtr watch;  // owned code run after every assignment, or null
  MoxEnv* env;        // the owning environment
  MoxValuePtr value;  // owned; null reads as empty

  // Records come from a per-thread store of freed ones, as value handles do: every call
  // makes and drops its arguments' records. Deleting a variable destroys its whole record.
  static void* operator new(std::size_t size);
  static void operator delete(MoxVar* var, std::destroying_delete_t) noexcept;
  static void operator delete(void* block) noexcept;  // a record whose making threw

 protected:
  MoxVar(std::string ownName, MoxEnv* owner, MoxValuePtr initial)
      : name(std::move(ownName)), env(owner), value(std::move(initial)) {}
};

// Variables an environment holds before it indexes them by name.
constexpr std::size_t kMoxScannedVariables = 8;

// An environment: the root, or one per running call, catcher invocation or "enveval".
struct MoxEnv {
  MoxEnv* parent = nullptr;                   // environment current when this was pushed
  MoxFunc* func = nullptr;                    // script function running here, or null
  const MoxValue* catcherFor = nullptr;       // borrowed name word of the unknown call handled
  std::vector<std::unique_ptr<MoxVar>> vars;  // owned, in creation order
  // Name to the newest variable of that name; filled only once the environment holds more
  // than kMoxScannedVariables variables (fewer are found by looking through `vars`).
  MoxHashMap varMap;
  MoxValuePtr returnValue;                    // owned value stored by "return" or "result"
  bool returnSet = false;
  bool breakRun = false;

  // A new empty environment with the given parent (from a per-thread store of freed ones).
  static MoxEnv* Create(MoxEnv* parent);
  // Frees the environment with its variables and return value; null is ignored.
  static void Free(MoxEnv* env);

 protected:
  // Only the interpreter makes environments (Create), as records that carry its own
  // bookkeeping beside these fields.
  MoxEnv() = default;
  ~MoxEnv() = default;
};

struct MoxRuntimeDeleter {
  void operator()(MoxRuntime* runtime) const;
};
using MoxRuntimePtr = std::unique_ptr<MoxRuntime, MoxRuntimeDeleter>;

// One interpreter instance. Used by one thread at a time.
struct MoxRuntime {
  // Parser state of the running evaluation.
  const char* code = nullptr;  // borrowed text being parsed; null when idle
  uint32_t codeLength = 0;
  uint32_t head = 0;          // parse position in code
  bool ignoreEol = false;     // list mode: newline and ";" do not end a command
  bool parseOnly = false;     // IsComplete: read words without running any code
  bool unterminated = false;  // a brace, bracket, quote or comment ran to the end
  MoxValuePtr rootCode;       // owned copy of the latest outermost evaluation's text

  std::vector<std::unique_ptr<MoxFunc>> functions;  // owned, in registration order
  uint32_t standardFunctionCount = 0;
  bool standardLibraryRegistered = false;  // natives defined from now on are the host's
  MoxHashMap functionMap;                  // name to function record
  // Changes, to a value never used before in the process, whenever anything that the
  // evaluator may have taken for granted about this runtime changes (see Changed):
  // whatever was worked out under an older epoch is stale.
  uint64_t epoch = 0;
  std::vector<std::unique_ptr<MoxFunc>> retiredFunctions;  // deleted while code may run

  MoxValuePtr catcher;  // owned code for calls of unknown functions, or null
  int32_t catcherDepth = 0;
  uint64_t catcherBytes = 0;  // bytes of the "args" texts the running catchers hold
  std::string dollarPrefix;  // put before the name after "$"; "set " initially

  MoxEnv* env = nullptr;  // current environment (owned chain up to rootEnv)
  MoxEnv* rootEnv = nullptr;
  MoxEnv* downEnv = nullptr;  // borrowed: where "downeval" returns to

  MoxValuePtr emptyValue;  // owned shared empty value

  MoxErrorState errorState = MoxErrorState::None;
  uint32_t errorHead = 0;
  std::string errorMessage;  // latest raised message; kept after it was cleared
  // The start of the command the outermost evaluation is running, and its value when the
  // latest failed outermost evaluation ended (see ErrorCommandOffset).
  uint32_t outermostCommand = 0;
  uint32_t errorCommand = 0;

  MoxCallbacks callbacks;
  int32_t evalDepth = 0;
  void* hostData = nullptr;  // the host's; never interpreted

  MoxValuePtr embedBuffer;  // owned output collected by EvaluateEmbedded

  // Interruption. `pollInterrupts` is the one flag the hot paths read: it is set while a
  // hook, a budget or a request is present, here or in `parentRuntime`.
  std::atomic<bool> pollInterrupts{false};
  std::atomic<bool> interruptRequested{false};  // set by RequestInterrupt, even from signals
  bool interrupted = false;  // the current error is an interrupt, which "try" cannot catch
  // Set by the evaluator for the native it calls: whoever runs the command drops the
  // result, so a native may skip making it. Read at the native's entry (it changes with the
  // next command run); the loops use it to keep no result of their passes.
  bool resultDropped = false;
  bool outOfMemory = false;  // the current error is a failed allocation
  MoxInterruptProc interruptHook = nullptr;
  MoxDebugProc debugHook = nullptr;
  // While a debug hook is installed: the running evaluations, outermost first.
  std::vector<MoxDebugFrame> debugFrames;
  MoxRuntime* parentRuntime = nullptr;  // borrowed: the runtime a "jaileval" runs inside
  double budgetSeconds = 0;             // per outermost evaluation; 0: no limit
  uint64_t budgetCommands = 0;          // per outermost evaluation; 0: no limit
  uint64_t commandCount = 0;
  std::chrono::steady_clock::time_point deadline;

  MoxRuntime() = default;
  MoxRuntime(const MoxRuntime&) = delete;
  MoxRuntime& operator=(const MoxRuntime&) = delete;

  // -- Lifecycle ----------------------------------------------------------------------
  // A new runtime with an empty root environment and the standard library registered.
  static MoxRuntimePtr Create();
  // Frees the runtime with its environments, functions and values; null is ignored. Host
  // data and callbacks are the host's and are not touched.
  static void Destroy(MoxRuntime* runtime);
  static void RegisterStandardLibrary(MoxRuntime* runtime);

  // -- Functions ------------------------------------------------------------------------
  // Defines (or replaces in place) a native under `name`. False when memory runs out.
  static bool DefineNative(MoxRuntime* runtime, std::string_view name, MoxNativeProc proc);
  // The function of that name, or null.
  static MoxFunc* FindFunction(const MoxRuntime* runtime, std::string_view name);
  // The record for `name`, emptied if it exists, else appended to the table.
  static MoxFunc* AddFunction(MoxRuntime* runtime, std::string_view name);
  // Removes a record from the table (by identity) and hides its name.
  static void DeleteFunction(MoxRuntime* runtime, MoxFunc* record);
  static uint32_t FunctionCount(const MoxRuntime* runtime);
  // Must follow every change of functionMap (the functions above call it): Changed.
  static void FunctionsChanged(MoxRuntime* runtime) { Changed(runtime); }
  // A new epoch. Must follow every change of what the evaluator may take for granted
  // between commands: the function table, the dollar prefix, a callback, the catcher, a
  // variable's watch code, the interrupt hook, the budget, the runtime a jail runs inside.
  // The operations that make such changes call it.
  static void Changed(MoxRuntime* runtime);

  // -- Callbacks ------------------------------------------------------------------------
  // Stores a procedure in a slot. The procedure's type must match the slot (MoxReadProc
  // fits slots 2 and 4); a mismatched or unknown slot changes nothing and returns false.
  // Passing nullptr empties slot 0 to 7.
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxExitProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxWriteProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxReadProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxStoreProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxErrorReportProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxVarAssignProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, MoxVarFetchProc proc);
  static bool InstallCallback(MoxRuntime* runtime, int slot, std::nullptr_t);
  // Hands text to slot 1, or writes it to standard output when the slot is empty.
  static void Write(MoxRuntime* runtime, const char* text);

  // -- Errors ---------------------------------------------------------------------------
  // Raises an error without a position (the evaluator positions it when the native that
  // raised it returns). The first error wins: while one is set, this does nothing. A null
  // message gives the empty text.
  static void RaiseError(MoxRuntime* runtime, const char* message);
  // The same with a source position.
  static void RaiseErrorAt(MoxRuntime* runtime, uint32_t position, const char* message);
  // Takes the current error: false when there is none; otherwise stores the message
  // (borrowed, owned by the runtime) and position, clears the error state and returns true.
  static bool TakeError(MoxRuntime* runtime, const char** message, uint32_t* position);
  // Where the latest error that ended an outermost evaluation was raised, as the host sees
  // it: the byte offset, in the text handed to Evaluate (or EvaluateValue), of the
  // outermost command that was running then. An error position (TakeError, slot 5) is an
  // offset into the innermost text being parsed: a function body, a bracket, an "eval"
  // argument. Set before slot 5 hears of the error; 0 until an evaluation has failed.
  static uint32_t ErrorCommandOffset(const MoxRuntime* runtime) { return runtime->errorCommand; }

  // -- Evaluation -----------------------------------------------------------------------
  // Evaluates `length` bytes of code (0: up to the terminating zero) and returns the last
  // command's result (never null). The code is borrowed for the call. With functionLevel 1
  // the evaluation collects "return"/"result" of the current environment. The outermost
  // evaluation clears the error state first and reports an uncaught error through slot 5.
  static MoxValuePtr Evaluate(MoxRuntime* runtime, const char* code, uint32_t length,
                              int functionLevel);
  // Evaluate of the value's bytes; an absent or empty value gives an empty value.
  static MoxValuePtr EvaluateValue(MoxRuntime* runtime, const MoxValue* value, int functionLevel);
  // The value read as a list, with dollar references and brackets substituted.
  static MoxListPtr SubstituteToList(MoxRuntime* runtime, const MoxValue* value);
  // SubstituteToList joined by single spaces without quoting.
  static MoxValuePtr SubstituteToText(MoxRuntime* runtime, const MoxValue* value);
  // Substitutes the value (variables, brackets) and evaluates the text as an arithmetic or
  // logical expression. Returns the decimal text of an integer or the "%f" text of a
  // double, or null after an error, which is raised on the runtime ("expression syntax
  // error", "division by zero in expression", ...). An empty text gives "0".
  static MoxValuePtr EvaluateExpression(MoxRuntime* runtime, const MoxValue* value);
  // Calls a function by name with borrowed argument values; null when no such function
  // exists (no error is raised).
  static MoxValuePtr CallFunction(MoxRuntime* runtime, const char* name, uint32_t count,
                                  const MoxValue* const* values);
  // Runs text with "<?mox ... ?>" code blocks, the rest being written literally, and
  // returns everything written as a malloc'ed text to release with FreeText.
  static char* EvaluateEmbedded(MoxRuntime* runtime, const char* text);
  static void FreeText(char* text);

  // -- Variables ------------------------------------------------------------------------
  // Assigns a copy of `value` to `name` by the scope rule of `mode`; returns the variable
  // that holds it, or null when nothing was assigned (empty name, refused by slot 6).
  static MoxVar* AssignVariable(MoxRuntime* runtime, std::string_view name, const MoxValue* value,
                                MoxAssignMode mode);
  // The borrowed value of the visible variable (current environment, then the root), or
  // `emptyValue` / the given default. Slot 7 may supply another value.
  static const MoxValue* LookupVariable(MoxRuntime* runtime, std::string_view name);
  static const MoxValue* LookupVariable(MoxRuntime* runtime, std::string_view name,
                                        const MoxValue* fallback);
  static MoxVar* FindLocalVariable(const MoxEnv* env, std::string_view name);
  static MoxVar* FindVariable(const MoxRuntime* runtime, const MoxEnv* env, std::string_view name);

  // -- Environments ---------------------------------------------------------------------
  static MoxEnv* PushEnv(MoxRuntime* runtime);
  // Frees the current environment and makes its parent current; the root stays.
  static void PopEnv(MoxRuntime* runtime);

  // -- Limits and interruption ----------------------------------------------------------
  // Installs (or with null removes) the interrupt hook.
  static void SetInterruptHook(MoxRuntime* runtime, MoxInterruptProc hook);
  // Asks the running script to stop with "interrupted" at its next check. Safe to call
  // from a signal handler or another thread; a request made while nothing runs is kept
  // for the next evaluation, so hosts clear it with ClearInterrupt when they wish.
  static void RequestInterrupt(MoxRuntime* runtime);
  static void ClearInterrupt(MoxRuntime* runtime);
  // A budget for every outermost evaluation: wall-clock seconds and commands (0: no
  // limit). Running out ends the script with "interrupted".
  static void SetBudget(MoxRuntime* runtime, double seconds, uint64_t commands);
  // Polls the hook, the budget and requests; on an interrupt raises "interrupted" (which
  // "try" cannot catch) and returns true. One flag test when none is present. Every poll
  // counts as one step of a command budget.
  static bool CheckInterrupt(MoxRuntime* runtime) {
    return (runtime->pollInterrupts.load(std::memory_order_relaxed) || runtime->parentRuntime) &&
           PollInterrupt(runtime);
  }
  static bool PollInterrupt(MoxRuntime* runtime);
  // For work inside one command that grows with its input (a native reading a long list,
  // splitting a long text): polls as CheckInterrupt does, reading the clock each time, but
  // counts no step of a command budget, so that where such a budget ends a script does not
  // depend on how a native divides its work. Call it every fraction of a millisecond.
  static bool CheckWorkInterrupt(MoxRuntime* runtime) {
    return (runtime->pollInterrupts.load(std::memory_order_relaxed) || runtime->parentRuntime) &&
           PollWorkInterrupt(runtime);
  }
  static bool PollWorkInterrupt(MoxRuntime* runtime);
  // Starts the budget of an outermost evaluation (called by the evaluator).
  static void StartBudget(MoxRuntime* runtime);
  // The largest value any operation may create, in bytes, for every runtime of the
  // process (default 1 GiB, at most 4 GiB - 2). Operations that would go beyond it, or
  // that cannot allocate, end the script with "out of memory".
  static void SetMaxValueLength(uint64_t bytes);
  static uint64_t MaxValueLength();

  // -- Debugging ------------------------------------------------------------------------
  // Installs (or with null removes) the debug hook. While one is installed every code is
  // read afresh as it runs (no recorded form is used), and the hook hears of each command
  // before it runs. A braced word cut from a text with an origin keeps the origin of its
  // first byte, and so do the codes made of it (function bodies, loop codes, catcher and
  // watch code), until their bytes change.
  static void SetDebugHook(MoxRuntime* runtime, MoxDebugProc hook);
  // The origin of a value's first byte: given by the host to a text it evaluates, kept by
  // every value that shares the bytes; lost when they change. Source 0: none.
  static void SetOrigin(const MoxValue* value, MoxOrigin origin);
  static MoxOrigin OriginOf(const MoxValue* value);
  // The running evaluations while a debug hook is installed, 0 the outermost.
  static uint32_t DebugFrameCount(const MoxRuntime* runtime);
  static const MoxDebugFrame& DebugFrameAt(const MoxRuntime* runtime, uint32_t index);
  // From a debug hook: evaluates code in the environment of the command about to run, as a
  // nested evaluation that leaves that command's run as it was (its read position, error
  // state and return). Returns the result; after an error, null with the message in
  // *error (when given). The hook does not hear of the code's own commands.
  static MoxValuePtr EvaluateWhilePaused(MoxRuntime* runtime, const char* code, uint32_t length,
                                         std::string* error);

  // -- Plain mode -----------------------------------------------------------------------
  // Plain mode turns every cache and fast path off for every runtime of the process, so
  // that each text is read afresh each time it runs. It starts on when the environment
  // variable MOX_PLAIN is set to anything but "" or "0".
  static void SetPlainMode(bool plain);
  static bool PlainMode();

  // -- Names and host data --------------------------------------------------------------
  // A name that is neither a function nor a variable visible from here:
  // "!!un!PART!000000000!nu!!" with the first free counter. Null when none is free.
  static MoxValuePtr UnusedName(MoxRuntime* runtime, const char* part);
  static void SetHostData(MoxRuntime* runtime, void* data);
  static void* GetHostData(const MoxRuntime* runtime);

  // -- Parser steps (used by the evaluator and the standard library) -------------------
  static void SkipSpace(MoxRuntime* runtime);
  static MoxValuePtr ParseWord(MoxRuntime* runtime);
  static MoxValuePtr SubstituteDollar(MoxRuntime* runtime);
  static MoxValuePtr SubstituteBracket(MoxRuntime* runtime);
  static MoxListPtr ParseCommand(MoxRuntime* runtime);
  // Whether the code is complete as it stands, by the parser's own rules: false when a
  // brace, bracket, quote or block comment is still open at its end, or it ends in a line
  // continuation. Runs no code. Used by interactive sessions to ask for more lines.
  static bool IsComplete(MoxRuntime* runtime, const char* code, uint32_t length);
};
