// Every heap allocation made through operator new in a benchmark program, counted: linked into each
// benchmark, so that a timed loop can show it allocates nothing.
#pragma once

// Allocations so far, by any thread.
long HeapAllocations();
