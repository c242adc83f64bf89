// The heap budget: a DOS program had a heap of at most 550000 bytes, and the copy buffers are
// sized from its largest free block. Blocks are given back when their owner goes.
#pragma once

#include <cstdint>
#include <vector>

namespace einricht {

class Heap;

// A block taken from the heap; its bytes return to the budget when it is destroyed.
class HeapBlock {
 public:
  HeapBlock(Heap& heap, std::uint32_t size);
  ~HeapBlock();
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  std::uint8_t* data() { return bytes_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  Heap& heap_;
  std::vector<std::uint8_t> bytes_;
};

class Heap {
 public:
  static constexpr std::int32_t kLargestHeap = 550000;
  explicit Heap(std::int32_t budget = kLargestHeap) : budget_(budget) {}

  // The largest block that can be taken now (0 when the budget is spent).
  std::int32_t LargestFreeBlock() const { return budget_ > held_ ? budget_ - held_ : 0; }
  std::int32_t Held() const { return held_; }

 private:
  friend class HeapBlock;
  std::int32_t budget_;
  std::int32_t held_ = 0;
};

}  // namespace einricht
