// A host program built against the installed package: it draws nothing yet, it only makes a
// usable Diagram on an in-process model and reports it.
#include <blockflow/blockflow.h>

#include <cstdio>

int main() {
  const char* model =
      "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {"
      "\"_parent_object_\": {\"slots\": {}}}}";
  if (!CzoODB::CreateMemoryDatabase("mem:host-model", model)) {
    std::printf("model refused: %s\n", CzoODB::LastDiagnostic());
    return 1;
  }
  CzoQorLib::SetCurrentProjectScenario("HOST", "CASE");
  Diagram::SetProcFileName(const_cast<char*>("mem:host-model"));
  Diagram::SetBlkDigFileName(const_cast<char*>("mem:host-diagram"));
  Diagram diagram;
  diagram.GetDrawingData();
  std::printf("valid %d\n", diagram.valid);
  return diagram.valid == 1 ? 0 : 1;
}
