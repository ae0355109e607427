// The one include of the CPython headers for the binding layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
