// The package graph and the missing-parameter-type policy (package_graph.h).
#include "i18n/compiler/package_graph.h"
