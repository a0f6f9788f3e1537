#pragma once
#include "BlockflowExport.h"

// Integer-range and name helpers exported for the host, with unmangled names. Nothing inside the
// system calls them.
extern "C" {

// Places a share `a` of `a` + `b` onto `c` slots and returns the zero-based slot index, computed
// in single precision: trunc(float(a) / float(a + b) * float(c)) - 1, with a + b summed in
// 32-bit integers (wrapping). A share of 0 gives -1; so does a + b of 0. A result beyond the
// int range is clamped to it.
BLOCKFLOW_API int PushPull(int a, int b, int c);

// 1 when low <= value <= high (both bounds inclusive), else 0.
BLOCKFLOW_API int IsInRange(int value, int low, int high);

// Exchanges the two integers.
BLOCKFLOW_API void Swap(int* first, int* second);

// low when value < low, else high when value > high, else value (the lower bound wins).
BLOCKFLOW_API int PutInRange(int value, int low, int high);

// A fresh copy of `name` (strdup) cut at its first "."; the caller releases it with free().
BLOCKFLOW_API char* StripPostfix(const char* name);
}
