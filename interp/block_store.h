// Per-thread stores of freed blocks of one size. Scripts make and drop small records (value
// handles, short buffers, variables) by the million, in bursts too large for the C
// library's own small caches; a store hands the same blocks out again. The sanitizers see
// every block's own life instead.
#pragma once

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMoxKeepBlocks = false;
#else
constexpr bool kMoxKeepBlocks = true;
#endif

template <uint32_t Kept>
class MoxBlockStore {
 public:
  MoxBlockStore() = default;
  ~MoxBlockStore() { Release(); }
  MoxBlockStore(const MoxBlockStore&) = delete;
  MoxBlockStore& operator=(const MoxBlockStore&) = delete;

  // A kept block, or a new one from malloc (null when that fails).
  void* Take(std::size_t size) {
    if (count_) return blocks_[--count_];
    return std::malloc(size);
  }
  // Keeps the block for Take, or frees it when the store is full.
  void Give(void* block) {
    if (kMoxKeepBlocks && count_ < Kept) {
      blocks_[count_++] = block;
      return;
    }
    std::free(block);
  }
  // Does nothing but make the store be there: a thread's stores go in the reverse order
  // of their first use, so one that another's destructor gives blocks to must be used
  // first.
  void Hold() {}
  // Frees every kept block.
  void Release() {
    while (count_) std::free(blocks_[--count_]);
  }

 private:
  void* blocks_[Kept];
  uint32_t count_ = 0;
};
