#pragma once
// Test seam inside the durable writes: a test can end the process at a named point of a write
// to show that an interrupted write leaves the previous content intact.
#include "hostapi/HostExport.h"

namespace bf_odb_detail {

using FaultHook = void (*)(const char* point);

// Points: "json-temp-written" (temporary file complete, not yet renamed),
// "sqlite-mid-transaction" (half of the objects inserted, transaction not committed).
BF_HOST_API void SetFaultHook(FaultHook hook);
void FaultPoint(const char* point);

}  // namespace bf_odb_detail
