// The heap budget and its blocks.
#include "platform/heap.h"

namespace einricht {

HeapBlock::HeapBlock(Heap& heap, std::uint32_t size) : heap_(heap), bytes_(size) {
  heap_.held_ += static_cast<std::int32_t>(size);
}

HeapBlock::~HeapBlock() {
  heap_.held_ -= static_cast<std::int32_t>(bytes_.size());
}

}  // namespace einricht
