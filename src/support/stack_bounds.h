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

// Sanitizer builds have much larger frames: every stack budget of the module scales with this.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Stack a walk keeps free for what runs after its check: unwinding, building the error and the
// Python exception, ICU calls at the leaves.
inline constexpr size_t kStackMarginBytes = (kSanitizedBuild ? 96 : 48) * 1024;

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

// `stack_is_short` for a walk that asks at every node: the thread's bound is read once, when the
// floor is made, and each question is then one compare of the frame address with no thread-local
// lookup. The floor belongs to the walk that made it and is only asked on the same thread.
class StackFloor {
 public:
  explicit StackFloor(size_t margin = kStackMarginBytes) noexcept {
    const size_t remaining = stack_remaining();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // A thread of unknown shape (SIZE_MAX) is limited only by the fixed depth bounds.
    floor_ = remaining > here ? 0 : here - remaining + margin;
  }

  // True when fewer than the floor's margin of stack remain below the caller.
  [[gnu::always_inline]] bool is_short() const noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor_;
  }

 private:
  uintptr_t floor_;
};

}  // namespace yelmo::support
