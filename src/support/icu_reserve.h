// The locale-data library's allocations, and the reserve that keeps them from failing.
//
// That library does not survive every failed allocation: a decimal formatter whose number
// formatter could not be built reads a null symbol table, and an entry of its shared cache whose
// maker ran out of memory is waited for forever by the next lookup. So its allocations go through
// here: one that fails is tried again after the reserve (held while memory lasts) is given back,
// and the module enters the library only with a reserve in hand. A call that spent the reserve
// still completes on it; the next entry makes a new one, or raises MemoryError before the library
// runs when none can be made.
#pragma once

#include <new>

#include <unicode/utypes.h>

namespace yelmo::support {

// Routes the library's allocations through the reserve. Once, before the library's first use.
void install_icu_allocator();

// Makes sure a reserve is held (thread-safe, cheap while one is). Throws std::bad_alloc when none
// can be made: the caller has not entered the library yet.
void hold_icu_reserve();

// Throws std::bad_alloc for the library's allocation failure, so that it is reported as running out
// of memory (MemoryError) and not as a fault of the data or of the input.
inline void throw_if_out_of_memory(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

}  // namespace yelmo::support
