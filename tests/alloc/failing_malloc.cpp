// Replaces the C allocator for this program by glibc's own functions behind a counter.
// operator new and the standard containers allocate through malloc, so they fail too.
#include "failing_malloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

bool armed = false;
bool persistentFailure = false;
bool refused = false;
uint64_t failAtCount = 0;
uint64_t allocations = 0;
int64_t liveBlocks = 0;

// A place for a debugger's breakpoint: "break OnRefusal if allocations == N".
[[gnu::noinline]] void OnRefusal() {
  asm volatile("");
}

// Counts one allocation and tells whether it must fail.
bool Refuse() {
  if (!armed) return false;
  ++allocations;
  bool fail = failAtCount && (persistentFailure ? allocations >= failAtCount
                                                : allocations == failAtCount);
  if (fail) {
    refused = true;
    errno = ENOMEM;
    OnRefusal();
  }
  return fail;
}

}  // namespace

namespace failing_malloc {

void Arm(uint64_t failAt, bool persistent) {
  allocations = 0;
  failAtCount = failAt;
  persistentFailure = persistent;
  refused = false;
  armed = true;
}

uint64_t Disarm() {
  armed = false;
  return allocations;
}

int64_t LiveBlocks() {
  return liveBlocks;
}

bool Refused() {
  return refused;
}

Unfailing::Unfailing() : wasArmed_(armed) {
  armed = false;
}

Unfailing::~Unfailing() {
  armed = wasArmed_;
}

}  // namespace failing_malloc

extern "C" {

void* malloc(std::size_t size) {
  if (Refuse()) return nullptr;
  void* block = __libc_malloc(size);
  if (block) ++liveBlocks;
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  if (Refuse()) return nullptr;
  void* block = __libc_calloc(count, size);
  if (block) ++liveBlocks;
  return block;
}

void* realloc(void* block, std::size_t size) {
  if (!block) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  if (Refuse()) return nullptr;
  return __libc_realloc(block, size);
}

void free(void* block) {
  if (!block) return;
  --liveBlocks;
  __libc_free(block);
}

}  // extern "C"
