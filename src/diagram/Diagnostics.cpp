/*
 * Holds one process-wide sink; the text it receives belongs to the caller's string, so a sink must
 * copy what it keeps.
 */
#include "diagram/Diagnostics.h"

namespace blockflow {
namespace {
DiagnosticSink g_sink = nullptr;
void* g_context = nullptr;
}  // namespace

void SetDiagnosticSink(DiagnosticSink sink, void* context) {
  g_sink = sink;
  g_context = sink ? context : nullptr;
}

void ReportDiagnostic(const std::string& text) {
  if (g_sink) g_sink(text.c_str(), g_context);
}

}  // namespace blockflow
