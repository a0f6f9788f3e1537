/*
 * Carries project, scenario and case names as plain values and keeps one current project and
 * scenario for the whole process. The constructors copy their texts, turning null into empty, and
 * IsValid judges only whether the required names are present. Constructing a CzoProject does not
 * make it current; that takes SetCurrentProjectScenario.
 */
#include "hostapi/CzoProject.h"

#include <cstring>

namespace {

// The static is built on first use, and the returned reference is the storage itself, so the
// setter assigns through it.
std::string& CurrentProject() {
  static std::string name;
  return name;
}
std::string& CurrentScenario() {
  static std::string name;
  return name;
}

// Size of the host's name buffers, terminating NUL included.
constexpr std::size_t kNameBuffer = 128;

}  // namespace

CzoProject::CzoProject(unsigned long /*userInstance*/, const char* projectName,
                       const char* scenarioName, int /*flags*/, void* /*reserved1*/,
                       void* /*reserved2*/, int /*reserved3*/)
    : project_(projectName ? projectName : ""), scenario_(scenarioName ? scenarioName : "") {}
CzoProject::~CzoProject() = default;
int CzoProject::IsValid() {
  return project_.empty() ? 0 : 1;
}
const char* CzoProject::ProjectName() const {
  return project_.c_str();
}
const char* CzoProject::ScenarioName() const {
  return scenario_.c_str();
}

CzoSimCase::CzoSimCase(unsigned long /*userInstance*/, const char* caseName,
                       const char* projectName, const char* /*description*/, int /*flags*/,
                       int simulatorType)
    : case_(caseName ? caseName : ""),
      project_(projectName ? projectName : ""),
      simulatorType_(simulatorType) {}
CzoSimCase::~CzoSimCase() = default;
int CzoSimCase::IsValid() {
  return case_.empty() || project_.empty() ? 0 : 1;
}
const char* CzoSimCase::CaseName() const {
  return case_.c_str();
}
const char* CzoSimCase::ProjectName() const {
  return project_.c_str();
}
int CzoSimCase::SimulatorType() const {
  return simulatorType_;
}

int CzoQorLib::GetCurrentProjectScenario(char* project, char* scenario) {
  // Both outputs are emptied before the length check, so a refusal leaves empty strings.
  if (project) *project = '\0';
  if (scenario) *scenario = '\0';
  const std::string& p = CurrentProject();
  const std::string& s = CurrentScenario();
  // A name cut to fit would name another project, so a long one is refused whole.
  if (p.size() >= kNameBuffer || s.size() >= kNameBuffer) return 0;
  if (project) std::memcpy(project, p.c_str(), p.size() + 1);
  if (scenario) std::memcpy(scenario, s.c_str(), s.size() + 1);
  // Only the project decides the result; an empty scenario still gives 1.
  return p.empty() ? 0 : 1;
}

int CzoQorLib::GetCurrentProjectScenario(std::string& project, std::string& scenario) {
  project = CurrentProject();
  scenario = CurrentScenario();
  return project.empty() ? 0 : 1;
}

// Null clears a name. Length is not limited here: a name of 128 characters can be read through the
// string overload, but the buffer overload refuses it.
void CzoQorLib::SetCurrentProjectScenario(const char* project, const char* scenario) {
  CurrentProject() = project ? project : "";
  CurrentScenario() = scenario ? scenario : "";
}
