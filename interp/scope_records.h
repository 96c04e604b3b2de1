// The records behind variables and environments: the public fields, and the bookkeeping
// that lets the evaluator remember where a name was found. Only the interpreter's own
// units see this; every MoxVar and MoxEnv is one of these records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mox.h"

struct MoxVarRecord : MoxVar {
  MoxVarRecord(std::string ownName, MoxEnv* owner, MoxValuePtr initial)
      : MoxVar(std::move(ownName), owner, std::move(initial)) {}
  // The environment's stamps just before and just after this record joined it (see
  // MoxEnvRecord::spare).
  uint64_t stampBefore = 0;
  uint64_t stampAfter = 0;
  uint64_t shapeAfter = 0;  // the environment's shape just after
};

struct MoxEnvRecord : MoxEnv {
  // Changes, to a value never used before in the process, whenever a variable is created
  // here: a lookup remembered under older stamps of this and the root may be stale.
  uint64_t stamp = 0;
  // A call's environment with a few variables: the names it holds, in their order, as a
  // value every environment holding the same names in the same order shares
  // (MoxShapeAdded); 0 for none. A lookup remembered as a place in one such environment
  // holds in all of them (while the root is unchanged), at every depth of a recursion.
  uint64_t shape = 0;
  // A freed environment keeps its variables' records (without values or watch code) for
  // its next use: creating the same names in the same order takes them back, each with
  // the stamp the environment had after it before (MoxCreateVariable), so the lookups
  // remembered under those stamps still hold. While empty it has `firstStamp`.
  std::vector<std::unique_ptr<MoxVar>> spare;
  std::size_t spareNext = 0;  // the record the next new variable may take back
  uint64_t firstStamp = 0;
};

inline MoxVarRecord* MoxRecordOf(MoxVar* var) {
  return static_cast<MoxVarRecord*>(var);
}
inline MoxEnvRecord* MoxRecordOf(MoxEnv* env) {
  return static_cast<MoxEnvRecord*>(env);
}
inline const MoxEnvRecord* MoxRecordOf(const MoxEnv* env) {
  return static_cast<const MoxEnvRecord*>(env);
}

// A new stamp for the environment.
void MoxRestamp(MoxEnvRecord* env);
// The environment's shape once a variable NAME joins it.
void MoxShapeAdded(MoxEnvRecord* env, std::string_view name);
