// The generators of runaway cases. Input layout (byte 0 chooses the generator, modulo 4;
// every later byte is taken modulo the size of its table; a depth is two bytes, an
// exponent and a mantissa; the fragment is whatever follows):
//   0 nest:      kind, depth (2), closing, use, fragment place, fragment
//   1 recursion: kind, depth (2), fragment place, fragment
//   2 value:     piece, grower, doublings, operation, repeats, fragment place, fragment
//   3 repeat:    joining, split point, count (2), fragment
// make_seeds.py writes seeds in this layout; keep the two in step.
#include "runaway_cases.h"

#include <algorithm>
#include <cstdio>

namespace runaway {

namespace {

struct Reader {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

uint8_t Take(Reader& in) {
  return in.at < in.size ? in.data[in.at++] : 0;
}

template <typename T, std::size_t N>
const T& Pick(Reader& in, const T (&table)[N]) {
  return table[Take(in) % N];
}

// Spread over every scale from 1 to kMaxDepth, so that small mutations of the exponent
// jump between scales and those of the mantissa move within one.
uint32_t TakeDepth(Reader& in) {
  uint32_t exponent = Take(in) % 21u;
  uint64_t mantissa = Take(in);
  uint64_t depth = (uint64_t{1} << exponent) + ((mantissa << exponent) >> 8);
  return static_cast<uint32_t>(std::min<uint64_t>(depth, kMaxDepth));
}

std::string TakeRest(Reader& in) {
  std::size_t left = in.at < in.size ? in.size - in.at : 0;
  std::string rest(reinterpret_cast<const char*>(in.data + in.at), std::min(left, kMaxFragment));
  in.at = in.size;
  return rest;
}

enum class Place : uint8_t { None, Before, Inside, After };
constexpr Place kPlaces[] = {Place::None, Place::Before, Place::Inside, Place::After};
constexpr const char* kPlaceNames[] = {"none", "before", "inside", "after"};

// Printable and short enough for a message line; other bytes as \xNN.
std::string Escaped(const std::string& text) {
  constexpr std::size_t kShown = 160;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (text.size() > kShown) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Replaces every `mark` in `pattern` by `with`.
std::string Filled(std::string pattern, const std::string& mark, const std::string& with) {
  for (std::size_t at = pattern.find(mark); at != std::string::npos;
       at = pattern.find(mark, at + with.size()))
    pattern.replace(at, mark.size(), with);
  return pattern;
}

std::string FragmentNote(Place place, const std::string& fragment) {
  if (place == Place::None) return "";
  return " fragment(" + std::string(kPlaceNames[static_cast<int>(place)]) + ")=\"" +
         Escaped(fragment) + "\"";
}

// Puts the fragment before or after the generated script, as its place asks.
std::string Around(Place place, const std::string& fragment, const std::string& script) {
  if (place == Place::Before) return fragment + "\n" + script;
  if (place == Place::After) return script + "\n" + fragment;
  return script;
}

// `x` is at once a variable and a function whose value and result are "x", so that
// any chain of reads and calls on it goes on to its end.
constexpr const char* kUniversalX = "set x x; func x args {return x}\n";

// ---- nesting

enum class Family : uint8_t { Word, Expression, Command };

struct NestKind {
  const char* name;
  const char* open;
  const char* close;
  Family family;
};

constexpr NestKind kNestKinds[] = {
    {"dollar-brace", "${", "}", Family::Word},
    {"bracket", "[", "]", Family::Word},
    {"quote-bracket", "\"[", "]\"", Family::Word},
    {"single-quote-bracket", "'[", "]'", Family::Word},
    {"dollar", "$", "", Family::Word},
    {"brace", "{", "}", Family::Word},
    {"bracket-set", "[set v ", "]", Family::Word},
    {"bracket-list", "[list ", "]", Family::Word},
    {"quote-dollar-brace", "\"${", "}\"", Family::Word},
    {"paren", "(", ")", Family::Expression},
    {"minus", "-", "", Family::Expression},
    {"not", "!", "", Family::Expression},
    {"complement", "~", "", Family::Expression},
    {"paren-minus", "-(", ")", Family::Expression},
    {"expr-bracket", "[expr {", "}]", Family::Expression},
    {"eval", "eval {", "}", Family::Command},
    {"try", "try {", "}", Family::Command},
    {"if", "if 1 {", "}", Family::Command},
    {"foreach", "foreach i a {", "}", Family::Command},
    {"enveval", "enveval {", "}", Family::Command},
    {"jaileval", "jaileval {", "}", Family::Command},
    {"upeval", "upeval {", "}", Family::Command},
    {"topeval", "topeval {", "}", Family::Command},
    {"filter", "filter a {[", "]}", Family::Command},
    {"subst", "subst {[", "]}", Family::Command},
};

// Where the nest stands in the script; @ marks it.
constexpr const char* kWordUses[] = {
    "print @", "set v @",           "count @",         "subst {@}",
    "@",       "foreach i @ {}",    "eval [list @]",   "func g {} {return @}; g",
    "list @",  "set v {@}; eval $v", "catcher {quote @}; nosuch"};
constexpr const char* kExpressionUses[] = {"expr {@}",    "expr @",          "if {@} {}",
                                           "filter a {@}", "set v [expr {@}]", "while {@} {return}"};
constexpr const char* kCommandUses[] = {"@",
                                        "func g {} {@}; g",
                                        "catcher {@}; nosuch",
                                        "watch w {@}; set w 1",
                                        "try {@}",
                                        "set v {@}; eval $v"};

const char* TakeUse(Reader& in, Family family) {
  if (family == Family::Word) return Pick(in, kWordUses);
  if (family == Family::Expression) return Pick(in, kExpressionUses);
  return Pick(in, kCommandUses);
}

// How many of the closers are written: all, none, half, all but one.
uint32_t Closed(uint8_t choice, uint32_t depth) {
  switch (choice % 4) {
    case 0: return depth;
    case 1: return 0;
    case 2: return depth / 2;
    default: return depth ? depth - 1 : 0;
  }
}

Case Nest(Reader& in) {
  const NestKind& kind = Pick(in, kNestKinds);
  uint32_t depth = TakeDepth(in);
  uint8_t closing = Take(in);
  const char* use = TakeUse(in, kind.family);
  Place place = Pick(in, kPlaces);
  std::string fragment = TakeRest(in);

  std::size_t perLevel = std::string(kind.open).size() + std::string(kind.close).size();
  depth = static_cast<uint32_t>(std::min<std::size_t>(depth, kMaxScript / perLevel));
  uint32_t closed = Closed(closing, depth);
  std::string core = kind.family == Family::Expression ? "1" : "x";
  if (place == Place::Inside) core = fragment;
  std::string nest = Repeated(kind.open, depth) + core + Repeated(kind.close, closed);
  std::string script = kUniversalX + Filled(use, "@", nest);

  Case made;
  made.script = Around(place, fragment, script);
  made.description = std::string("nest kind=") + kind.name + " depth=" +
                     std::to_string(depth) + " closed=" + std::to_string(closed) +
                     " use=\"" + use + "\"" + FragmentNote(place, fragment);
  return made;
}

// ---- recursion at run time: the script is small, the depth is a counter in it. @N is
// the depth, @F where an inside fragment goes.

struct RecursionKind {
  const char* name;
  const char* pattern;
};

constexpr RecursionKind kRecursionKinds[] = {
    {"call", "func f {n} {@F; if {$n > 0} {f [expr {$n - 1}]}}; f @N"},
    {"eval", "func f {n} {@F; if {$n > 0} {eval {f [expr {$n - 1}]}}}; f @N"},
    {"upeval", "func f {n} {@F; if {$n > 0} {upeval [list f [expr {$n - 1}]]}}; f @N"},
    {"foreach", "func f {n} {@F; if {$n > 0} {foreach i a {f [expr {$n - 1}]}}}; f @N"},
    {"filter", "func f {n} {@F; if {$n > 0} {filter a {[f [expr {$n - 1}]] || 1}}}; f @N"},
    {"call-result", "func f {n} {@F; if {$n > 0} {return [f [expr {$n - 1}]]x}}; f @N"},
    {"try", "func f {n} {@F; if {$n > 0} {try {f [expr {$n - 1}]} {error [reflect error]}} "
            "else {error deep}}; f @N"},
    {"try-grow", "func f {n} {@F; if {$n > 0} {try {f [expr {$n - 1}]} {error "
                 "x[reflect error]}} else {error deep}}; f @N"},
    {"watch", "set n @N; watch n {@F; if {$n > 0} {set n [expr {$n - 1}]}}; set n @N"},
    {"catcher", "set n @N; catcher {@F; if {$n > 0} {set n [expr {$n - 1}]; nosuch$args}}; foo"},
    {"catcher-unbounded", "catcher {@F; nosuch$args}; foo @N"},
    {"catcher-eval", "set n @N; catcher {@F; if {$n > 0} {set n [expr {$n - 1}]; eval $args}}; foo"},
    {"source", "set n @N; store f {@F; if {$n > 0} {set n [expr {$n - 1}]; source f}}; source f"},
    {"jaileval", "set c {@F}; for {set i 0} {$i < @N} {inc i} {set c [list jaileval $c]}; eval $c"},
};

Case Recursion(Reader& in) {
  const RecursionKind& kind = Pick(in, kRecursionKinds);
  uint32_t depth = TakeDepth(in);
  Place place = Pick(in, kPlaces);
  std::string fragment = TakeRest(in);

  std::string script = Filled(kind.pattern, "@N", std::to_string(depth));
  script = Filled(script, "@F", place == Place::Inside ? fragment : "");
  Case made;
  made.script = Around(place, fragment, kUniversalX + script);
  made.description = std::string("recursion kind=") + kind.name +
                     " depth=" + std::to_string(depth) + FragmentNote(place, fragment);
  return made;
}

// ---- large values built in the script by doubling, then read by the natives

constexpr const char* kPieces[] = {
    "x ",     "{a b} ", "{} ",  "\"q r\" ", "ab",       "x\n",  "$x ",
    "[x] ",   "{{{x}}} ", "x;", "\\{ ",     "a b c d e f g h ", "1 ", " ",
    "\\[ ",   "y",      "x x y "};

// @P is the piece, @K the number of doublings.
struct Grower {
  const char* name;
  const char* pattern;
};

constexpr Grower kGrowers[] = {
    {"double", "set s {@P}; for {set i 0} {$i < @K} {inc i} {set s $s$s}"},
    {"append", "set s {@P}; for {set i 0} {$i < @K} {inc i} {append s $s}"},
    {"concat", "set s {@P}; for {set i 0} {$i < @K} {inc i} {set s [concat $s $s]}"},
    {"list", "set s {@P}; for {set i 0} {$i < @K} {inc i} {set s [list $s $s]}"},
    {"quoted", "set s {@P}; for {set i 0} {$i < @K} {inc i} {set s \"$s$s\"}"},
    {"repstr", "set s {@P}x; for {set i 0} {$i < @K} {inc i} "
               "{set s [repstr $s x {y y}]; set s [repstr $s y {x x}]}"},
};

// What is done with the value s.
constexpr const char* kOperations[] = {
    "count $s",
    "index $s 1000000000",
    "index $s [expr {[count $s] - 1}]",
    "indexof $s nosuch",
    "slice $s 1",
    "slice $s 0 3",
    "concat $s $s",
    "set t [concat $s $s]; count $t",
    "split $s",
    "split $s {x y}",
    "count [split $s]",
    "filter $s {0}",
    "filter v $s {$v == 1}",
    "foreach $s {}",
    "foreach v $s {set v}",
    "foreach v [split $s] {}",
    "lmap $s a b c",
    "list $s $s",
    "append t $s $s",
    "subst $s",
    "length $s $s",
    "strpos $s nosuch",
    "strpos $s {y z}",
    "substr $s 1",
    "trim $s",
    "rtrim $s {x }",
    "repstr $s x y",
    "repstr $s { } {}",
    "strcmp $s $s.",
    "streq $s $s.",
    "charat $s 99999999",
    "store f $s; read f",
    "store f $s; source f",
    "eval $s",
    "set t $s$s",
    "set t [list $s]",
    "quote $s $s",
    "print $s",
    "expr {[count $s] + 1}",
    "unusedname $s",
};

Case Value(Reader& in) {
  const char* piece = Pick(in, kPieces);
  const Grower& grower = Pick(in, kGrowers);
  uint32_t doublings = Take(in) % 28u;
  const char* operation = Pick(in, kOperations);
  uint32_t repeats = Take(in) % 4u + 1;
  Place place = Pick(in, kPlaces);
  std::string fragment = TakeRest(in);

  std::string chosenPiece = place == Place::Inside ? fragment : piece;
  std::string script = Filled(grower.pattern, "@P", chosenPiece);
  script = Filled(script, "@K", std::to_string(doublings));
  std::string work = repeats == 1 ? std::string(operation)
                                  : "for {set j 0} {$j < " + std::to_string(repeats) +
                                        "} {inc j} {" + operation + "}";
  Case made;
  made.script = Around(place, fragment, kUniversalX + script + "\n" + work);
  made.description = std::string("value grower=") + grower.name + " piece=\"" +
                     Escaped(chosenPiece) + "\" doublings=" + std::to_string(doublings) +
                     " operation=\"" + operation + "\" repeats=" + std::to_string(repeats) +
                     FragmentNote(place, fragment);
  return made;
}

// ---- the fragment itself, many times over

constexpr const char* kJoinings[] = {"plain", "lines", "nest", "nest-around-x"};

Case Repeat(Reader& in) {
  uint8_t joining = Take(in) % 4u;
  uint8_t split = Take(in);
  uint32_t count = TakeDepth(in);
  std::string fragment = TakeRest(in);

  std::size_t cut = fragment.empty() ? 0 : split % (fragment.size() + 1);
  std::string head = fragment.substr(0, cut);
  std::string tail = fragment.substr(cut);
  std::string unit = joining == 1 ? fragment + "\n" : fragment;
  count = static_cast<uint32_t>(std::min<std::size_t>(count, kMaxScript / (unit.size() + 1)));

  Case made;
  if (joining < 2) made.script = Repeated(unit, count);
  if (joining == 2) made.script = Repeated(head, count) + Repeated(tail, count);
  if (joining == 3) made.script = kUniversalX + Repeated(head, count) + "x" + Repeated(tail, count);
  made.description = std::string("repeat joining=") + kJoinings[joining] +
                     " count=" + std::to_string(count) + " head=\"" + Escaped(head) +
                     "\" tail=\"" + Escaped(tail) + "\"";
  return made;
}

}  // namespace

Case MakeCase(const uint8_t* data, std::size_t size) {
  Reader in{data, size};
  switch (Take(in) % 4) {
    case 0: return Nest(in);
    case 1: return Recursion(in);
    case 2: return Value(in);
    default: return Repeat(in);
  }
}

}  // namespace runaway
