#pragma once
// Test helpers: a usable Diagram on a small process database written as JSON objects, and a
// collector for the diagnostics the system reports.
#include <memory>
#include <string>
#include <vector>

#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/odb.h"
#include "support/MemDb.h"

namespace bftest {

// A Diagram whose process database is "mem:NAME" made from `objects`; its block-diagram
// database is "mem:NAME-out". Check `valid` before use.
inline std::unique_ptr<Diagram> MakeDiagram(const std::string& name, const std::string& objects) {
  const std::string proc = MemDb(name, objects);
  const std::string out = "mem:" + name + "-out";
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  Diagram::SetProcFileName(const_cast<char*>(proc.c_str()));
  Diagram::SetBlkDigFileName(const_cast<char*>(out.c_str()));
  return std::make_unique<Diagram>();
}

// Collects the diagnostics reported while it lives.
class DiagnosticLog {
 public:
  DiagnosticLog() { blockflow::SetDiagnosticSink(&DiagnosticLog::Collect, this); }
  ~DiagnosticLog() { blockflow::SetDiagnosticSink(nullptr, nullptr); }
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;
  std::vector<std::string> texts;

 private:
  static void Collect(const char* text, void* self) {
    static_cast<DiagnosticLog*>(self)->texts.push_back(text);
  }
};

}  // namespace bftest
