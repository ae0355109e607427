// Journal.retire_output: reads the journal and its four record tables strictly into the plain rows
// of the retirement core, runs the core, and writes the outcome back in place.
#pragma once

#include "bindings/ownership/journal.h"

namespace yelmo::bindings::ownership {

// Runs inside Journal.retire_output, with the journal (`state`) exclusively borrowed and `tables`, `inputs` and
// `states` already known to be tuples. Returns (moved fills, final order counter, any region moved).
// Nothing of the caller's changes before the journal rows are retired; the four tables stay
// exclusively borrowed until the call returns.
PyResult<PyRef> retire_output_body(JournalState& state, PyObject* tables, PyObject* inputs, PyObject* order,
                                   PyObject* states);

}  // namespace yelmo::bindings::ownership
