// The locale-data library's allocations and their reserve (icu_reserve.h).
#include "support/icu_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <unicode/uclean.h>

namespace yelmo::support {
namespace {

// Far more than any one formatter, parser or rule set the module builds asks of the library, so
// that a call which meets the end of memory finishes on the reserve.
constexpr size_t kReserveBytes = 2 << 20;

std::atomic<void*> reserve{nullptr};

// Gives the reserve back to the system allocator; false when there was none to give.
bool spend_reserve() {
  void* held = reserve.exchange(nullptr, std::memory_order_acq_rel);
  if (held == nullptr) return false;
  std::free(held);
  return true;
}

void* U_CALLCONV allocate(const void*, size_t size) {
  void* memory = std::malloc(size);
  if (memory == nullptr && spend_reserve()) memory = std::malloc(size);
  return memory;
}

void* U_CALLCONV reallocate(const void*, void* memory, size_t size) {
  void* moved = std::realloc(memory, size);
  if (moved == nullptr && size != 0 && spend_reserve()) moved = std::realloc(memory, size);
  return moved;
}

void U_CALLCONV release(const void*, void* memory) { std::free(memory); }

}  // namespace

void install_icu_allocator() {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, allocate, reallocate, release, &status);  // fails only for null functions
}

void hold_icu_reserve() {
  if (reserve.load(std::memory_order_acquire) != nullptr) return;
  void* fresh = std::malloc(kReserveBytes);
  if (fresh == nullptr) throw std::bad_alloc();
  void* none = nullptr;
  if (!reserve.compare_exchange_strong(none, fresh, std::memory_order_acq_rel)) std::free(fresh);
}

}  // namespace yelmo::support
