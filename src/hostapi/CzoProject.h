#pragma once
#include <cstddef>
#include <string>

#include "hostapi/CzoBaseMem.h"
#include "hostapi/HostExport.h"

// The host's project object; valid when its project name is not empty.
class BF_HOST_API CzoProject : public CzoBaseMem {
 public:
  CzoProject(unsigned long userInstance, const char* projectName, const char* scenarioName,
             int flags, void* reserved1, void* reserved2, int reserved3);
  ~CzoProject() override;
  int IsValid();
  const char* ProjectName() const;
  const char* ScenarioName() const;

 private:
  std::string project_;
  std::string scenario_;
};

// The host's scenario (simulation case) object; valid when its case and project names are not
// empty.
class BF_HOST_API CzoSimCase : public CzoBaseMem {
 public:
  CzoSimCase(unsigned long userInstance, const char* caseName, const char* projectName,
             const char* description, int flags, int simulatorType);
  ~CzoSimCase() override;
  int IsValid();
  const char* CaseName() const;
  const char* ProjectName() const;
  int SimulatorType() const;

 private:
  std::string case_;
  std::string project_;
  int simulatorType_;
};

// Process-wide host state: the current project and scenario.
class BF_HOST_API CzoQorLib {
 public:
  // Fills two buffers of 128 characters; a longer name is refused (both buffers "", result 0)
  // rather than cut short. Returns 1 when a project is set.
  static int GetCurrentProjectScenario(char* project, char* scenario);
  static int GetCurrentProjectScenario(std::string& project, std::string& scenario);
  static void SetCurrentProjectScenario(const char* project, const char* scenario);
};
