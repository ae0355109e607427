// Reads the calling thread's stack bounds once, for `stack_is_short`.
#include "support/stack_bounds.h"

#include <pthread.h>

namespace yelmo::support::stack_detail {

void read_thread_stack() noexcept {
  current_stack.known = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  size_t guard = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr && size != 0) {
    // The reported range can include the guard page(s) at its low end; never count them as usable.
    pthread_attr_getguardsize(&attr, &guard);
    current_stack.low = reinterpret_cast<uintptr_t>(address) + guard;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace yelmo::support::stack_detail
