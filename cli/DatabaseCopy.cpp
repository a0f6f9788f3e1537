/*
 * Copies a database object by object into a new file whose format follows its extension.
 * ConvertDatabase checks both names, opens the source, and writes through a second Session into an
 * OutputFile's temporary. Errors are thrown as InputError, so the target is replaced only after
 * the sink has closed successfully.
 */
#include "DatabaseCopy.h"

#include <string>

#include "Commands.h"
#include "OutputFile.h"
#include "hostapi/odb.h"

namespace bfcli {

namespace {

// Owns a handle made with the host allocator and closes what it opened.
class Session {
 public:
  Session(const std::string& path, int mode) : odb_(new (0) CzoODB(0, path.c_str(), mode)) {}
  ~Session() {
    if (opened_) odb_->Close(0);
    delete odb_;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CzoODB& Open(const std::string& shownName) {
    // An invalid handle skips Open and leaves opened_ at 0, so the destructor deletes it without
    // closing it.
    if (!odb_->IsValid() || !(opened_ = odb_->Open(0)))
      throw InputError(Describe(shownName, "cannot be opened"));
    return *odb_;
  }
  // Makes the writes durable; throws when that fails.
  void Close(const std::string& shownName) {
    const int closed = odb_->Close(0);
    // Cleared before the throw, so that the destructor does not close the handle a second time.
    opened_ = 0;
    if (!closed) throw InputError(Describe(shownName, "could not be written"));
  }
  std::string Describe(const std::string& shownName, const char* what) const {
    std::string why = odb_->Diagnostic();
    // The handle's own diagnostic comes first; the process-wide one is used only when that is
    // empty.
    if (why.empty()) why = CzoODB::LastDiagnostic();
    return shownName + ": " + what + (why.empty() ? "" : ": " + why);
  }

 private:
  CzoODB* odb_;
  int opened_ = 0;
};

}  // namespace

bool IsDatabaseFileName(const std::string& path) {
  const std::string ext = Extension(path);
  return ext == ".json" || ext == ".db" || ext == ".sqlite";
}

std::size_t ConvertDatabase(const std::string& in, const std::string& out) {
  if (!IsDatabaseFileName(in))
    throw InputError(in + ": not a database file name (use .json, .db or .sqlite)");
  if (!IsDatabaseFileName(out))
    throw InputError(out + ": not a database file name (use .json, .db or .sqlite)");

  Session source(AsFilePath(in), 0);
  CzoODB& from = source.Open(in);

  OutputFile target(out);
  std::size_t objects = 0;
  {
    // This scope ends the sink's handle before Commit renames the file it was writing.
    Session sink(target.TempPath(), 1);
    CzoODB& to = sink.Open(out);
    CStrList names;
    from.GetObjectNames(names);
    for (int i = 0; i < names.GetLength(); ++i) {
      const char* object = names.GetTextAt(i);
      std::string className;
      from.GetObjectClass(object, className);
      // An object without a class is created with a null class name rather than an empty one.
      if (!to.CreateObject(object, className.empty() ? nullptr : className.c_str()))
        throw InputError(sink.Describe(out, "cannot take the object") + " (" + object + ")");
      CStrList slots;
      from.GetSlots(object, slots, 0);
      for (int k = 0; k < slots.GetLength(); ++k) {
        const char* slot = slots.GetTextAt(k);
        CzoSlot value(nullptr, 0);
        if (!from.GetValue(object, slot, value, 0) || !to.SetValue(object, slot, value))
          throw InputError(in + ": object " + object + ", slot " + slot + ": cannot be copied");
      }
      ++objects;
    }
    // A failed close throws here, which skips Commit and leaves an existing target as it was.
    sink.Close(out);
  }
  target.Commit();
  return objects;
}

}  // namespace bfcli
