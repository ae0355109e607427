// The current thread's stack bounds and a cheap "is the stack running short?" check.
//
// The module's recursive walks have fixed depth bounds sized for the main thread's 8 MiB stack.
// A thread started after `threading.stack_size(256 * 1024)` has a small fraction of that, so every
// recursive walk also asks `stack_is_short()` where it already counts depth, and fails with the
// error it gives at its depth bound. On the default stack the fixed bounds are met first.
//
// The bounds are read once per thread (`pthread_getattr_np`, the main thread included) and kept in
// a thread-local; the check itself is a load and a compare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yelmo::support {

// Stack a walk keeps free for what runs after its check: unwinding, building the error and the
// Python exception, ICU calls at the leaves. Sanitizer builds have much larger frames.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kStackMarginBytes = 96 * 1024;
#else
inline constexpr size_t kStackMarginBytes = 48 * 1024;
#endif

namespace stack_detail {
struct ThreadStack {
  uintptr_t low = 0;  // lowest usable address; 0 until read
  bool known = false;
};
inline thread_local ThreadStack current_stack;
// Reads the bounds of the calling thread into `current_stack` (once per thread).
void read_thread_stack() noexcept;
}  // namespace stack_detail

// Bytes of stack left below the caller's frame on this thread (SIZE_MAX when the bounds could not
// be read, so a thread of unknown shape is limited only by the fixed depth bounds).
inline size_t stack_remaining() noexcept {
  auto& stack = stack_detail::current_stack;
  if (!stack.known) stack_detail::read_thread_stack();
  if (stack.low == 0) return SIZE_MAX;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > stack.low ? here - stack.low : 0;
}

// True when fewer than `margin` bytes of this thread's stack remain.
inline bool stack_is_short(size_t margin = kStackMarginBytes) noexcept { return stack_remaining() < margin; }

}  // namespace yelmo::support
