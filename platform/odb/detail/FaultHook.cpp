/*
 * Calls the installed hook, if any, with the name of the point.
 */
#include "detail/FaultHook.h"

namespace bf_odb_detail {

namespace {
FaultHook g_hook = nullptr;
}  // namespace

void SetFaultHook(FaultHook hook) {
  g_hook = hook;
}

void FaultPoint(const char* point) {
  if (g_hook) g_hook(point);
}

}  // namespace bf_odb_detail
