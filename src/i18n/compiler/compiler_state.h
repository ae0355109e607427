// The state of one CatalogCompiler (its parse cache) behind the compiler's lock, with the poison
// mark: an internal fault that escapes while the lock is held leaves the state poisoned for good,
// and every later acquisition fails with "I18N_COMPILER_POISONED". Running out of memory is no
// such fault: every change to the cache is made whole or not at all (an entry is stored, replaced
// or erased by one map operation), so an allocation failure leaves a consistent cache and the
// next call, with memory back, works. Acquisition is generic over the lock so the poisoning rule
// runs without an interpreter in the units; the bindings use a PyMutex.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "i18n/compiler/parse_cache.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

struct CompilerState {
  bool poisoned = false;  // guarded by the owner's lock; set once, never cleared
  ParseCache cache;       // guarded by the owner's lock
};

inline I18nError compiler_poisoned_error() {
  return I18nError::of("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned");
}

// Holds `Lock` (lock()/unlock(), not re-entrant) over a CompilerState. Releasing it during the
// unwinding of an exception that was not yet in flight at acquisition poisons the state, unless
// that exception is an allocation failure that escaped run().
template <typename Lock>
class LockedCompilerState {
 public:
  // Blocks until the lock is free. A poisoned state gives the lock back at once and fails.
  static I18nResult<LockedCompilerState> acquire(Lock& lock, CompilerState& state) {
    lock.lock();
    LockedCompilerState locked(lock, state, std::uncaught_exceptions());
    if (state.poisoned) return support::unexpected(compiler_poisoned_error());
    return locked;
  }

  LockedCompilerState(LockedCompilerState&& other) noexcept
      : lock_(std::exchange(other.lock_, nullptr)),
        state_(other.state_),
        faults_at_entry_(other.faults_at_entry_),
        out_of_memory_(other.out_of_memory_) {}
  LockedCompilerState(const LockedCompilerState&) = delete;
  LockedCompilerState& operator=(const LockedCompilerState&) = delete;
  LockedCompilerState& operator=(LockedCompilerState&&) = delete;
  ~LockedCompilerState() {
    if (lock_ == nullptr) return;
    if (std::uncaught_exceptions() > faults_at_entry_ && !out_of_memory_) state_->poisoned = true;
    lock_->unlock();
  }

  // Runs `body(state)`; a std::bad_alloc escaping it unwinds without poisoning the state.
  template <typename Body>
  decltype(auto) run(Body&& body) {
    try {
      return body(*state_);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
      throw;
    }
  }

  CompilerState& operator*() const { return *state_; }
  CompilerState* operator->() const { return state_; }

 private:
  LockedCompilerState(Lock& lock, CompilerState& state, int faults)
      : lock_(&lock), state_(&state), faults_at_entry_(faults) {}

  Lock* lock_;
  CompilerState* state_;
  int faults_at_entry_;
  bool out_of_memory_ = false;  // an allocation failure escaped run()
};

}  // namespace yelmo::i18n::compiler
