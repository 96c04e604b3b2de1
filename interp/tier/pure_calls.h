// The tier's programs of brackets that call natives which only read their words: a bracket
// such as "[index $row [count $l]]" runs as one call of each native on the variables' own
// values, without an evaluation of its text, a copy of any word or a lookup of any name.
#pragma once

#include "forms.h"
#include "mox.h"

// Whether the tier may run the bracket `part` (of one command of at most kMoxSimpleWords
// words) under the runtime's epoch: every command in it calls a native that only reads its
// words (MoxReadsOnly), and each word is a literal, a plain "$NAME", literals and plain
// reads joined (MoxFormWord::joined) or such a bracket. The program is made on the first question and bound again
// when the epoch moves on.
bool MoxBindPureBracket(const MoxRuntime* runtime, const MoxFormPart& part);
inline bool MoxPureBracketReady(const MoxRuntime* runtime, const MoxFormPart& part) {
  return part.tierEpoch == runtime->epoch ? part.tierReady : MoxBindPureBracket(runtime, part);
}

// Runs a bracket that is ready (MoxPureBracketReady) through its program. True with
// `result` set when done; false, having changed nothing the script can see, when the
// evaluator must run the bracket its own way: the runtime was not as the program assumes,
// or a native failed (the evaluator's run raises the failure as it always does).
//
// The caller has checked what RunBracketCall checks: no error set, QuietReads.
bool MoxRunPureBracket(MoxRuntime* runtime, const MoxFormPart& part, MoxValuePtr& result);
