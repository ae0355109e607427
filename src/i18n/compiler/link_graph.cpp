// The reference walks (link_graph.h).
#include "i18n/compiler/link_graph.h"
