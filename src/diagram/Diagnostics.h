#pragma once
#include <string>

#include "BlockflowExport.h"

// Where the system's diagnostic texts go. The system composes a few texts about data it passes
// over (a project it cannot access, a block whose inlet and outlet share a stream, ...). They are
// never shown by the system itself; a host that wants them installs a sink. With no sink set
// (the default) they are dropped.
namespace blockflow {

using DiagnosticSink = void (*)(const char* text, void* context);

// Installs `sink` (null removes it); `context` is passed back with every text.
BLOCKFLOW_API void SetDiagnosticSink(DiagnosticSink sink, void* context);

// Hands `text` to the sink, if one is set.
BLOCKFLOW_API void ReportDiagnostic(const std::string& text);

}  // namespace blockflow
