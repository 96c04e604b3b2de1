// The tier's programs of brackets that call natives which only read their words: a bracket
// such as "[index $row [count $l]]" runs as one call of each native on the variables' own
// values, without an evaluation of its text, a copy of any word or a lookup of any name.
#pragma once

#include "forms.h"
#include "mox.h"

// Runs the bracket `part` (of one command of simple words, see MoxFormCommand::simpleWords)
// through its program, made on its first run, when every command in it calls a native
// that only reads its words (MoxReadsOnly) and each word is a literal, a plain "$NAME" or
// such a bracket. True with `result` set when done; false, having changed nothing the
// script can see, when the evaluator must run the bracket its own way: then it was not such
// a bracket, the runtime was not as the program assumes, or a native failed (the
// evaluator's run raises the failure as it always does).
//
// The caller has checked what RunBracketCall checks: no error set, QuietReads.
bool MoxRunPureBracket(MoxRuntime* runtime, const MoxFormPart& part, MoxValuePtr& result);

// Whether the bracket `part` has a program (made now when it has none yet): whether
// MoxRunPureBracket may run it once the runtime is as the program assumes.
bool MoxPureBracketCompiles(const MoxFormPart& part);
