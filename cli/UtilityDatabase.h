#pragma once
#include <memory>
#include <string>

class CzoODB;

namespace bfcli {

// Where the "UTILITY" database of a run comes from.
struct UtilityChoice {
  std::string location;  // file path; "" when none was found
  std::string origin;    // "--utility", "the model's folder" or "the bundled default"
};

// The utility database for a model: `option` when given (it must exist), else "UTILITY.db" or
// "UTILITY.json" in the model's folder, else the bundled UTILITY.json (the installed data folder
// beside the program, the configured install data folder, then the source tree's examples/).
UtilityChoice FindUtilityDatabase(const std::string& modelPath, const std::string& option);

// Points the alias "UTILITY" at the chosen file and holds it open until destroyed, so that the
// system's utility test, which opens "UTILITY" for every stream it asks about, finds it open and
// does not load it again. Throws InputError naming the file when it cannot be read.
class UtilitySession {
 public:
  explicit UtilitySession(const UtilityChoice& choice);
  ~UtilitySession();
  UtilitySession(const UtilitySession&) = delete;
  UtilitySession& operator=(const UtilitySession&) = delete;

 private:
  CzoODB* odb_ = nullptr;
  int opened_ = 0;
};

}  // namespace bfcli
