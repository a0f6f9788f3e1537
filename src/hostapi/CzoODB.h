#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "hostapi/CStrList.h"
#include "hostapi/CzoBaseMem.h"
#include "hostapi/HostExport.h"

// A typed slot value: text, number (with optional units), list of texts, or empty.
class BF_HOST_API CzoSlot {
 public:
  enum Kind { EMPTY = 0, TEXT = 1, NUMBER = 2, LIST = 3 };

  CzoSlot(const char* name = nullptr, int type = 0);
  void Clear();

  int IsList() const;
  int IsText() const;
  int IsNumber() const;
  int IsEmpty() const;
  int HasUnits() const;

  CStrList List() const;
  const char* Text() const;
  double Number() const;
  const char* Units() const;  // "" when the number has no units
  Kind GetKind() const;

  void SetText(const char* text);
  void SetNumber(double value, const char* units = nullptr);
  void SetList(const CStrList& list);
  void SetEmpty();

 private:
  Kind kind_ = EMPTY;
  std::string text_;
  double number_ = 0.0;
  std::string units_;
  CStrList list_;
};

namespace bf_odb_detail {
struct State;
}

// Handle on an object database. Two handles on the same database share one state (content and
// open flag). Mode 0 is read-only: every write returns 0 and the file is never touched. Mode 1
// creates the database when it does not exist and makes all changes durable at Close.
//
// A database name is a file when it has a path separator or ends in .json, .db or .sqlite
// (relative names resolve against the database directory); "mem:NAME" is an in-process
// database; any other name is looked up in the alias table, then as DIR/NAME.db and
// DIR/NAME.json in the database directory (mode 1 creates DIR/NAME.db).
//
// Reads and writes need the database open (through any handle). Every call that fills a
// caller's buffer also has a sized or std::string form; the system uses those.
class BF_HOST_API CzoODB : public CzoBaseMem {
 public:
  CzoODB(unsigned long userInstance, const char* name, int mode);
  ~CzoODB() override;
  CzoODB(const CzoODB&) = delete;
  CzoODB& operator=(const CzoODB&) = delete;

  int IsValid();
  int IsOpen();
  int Open(int flags);
  int Close(int flags);

  int ObjectExists(const char* object);

  // Slot names in the order they were added.
  int GetSlots(const char* object, CStrList& names, int flags);
  // The same joined by "\n" with no final newline; 0 when the text and its NUL do not fit.
  int GetSlots(const char* object, char* buffer, int size, int flags);
  int GetSlots(const char* object, std::string& out);

  // Text value of the object's own slot; a number, list, empty or missing slot fails. The
  // unsized form trusts the caller's buffer; the sized form fails (buffer set to "") when the
  // text does not fit.
  int GetValue(const char* object, const char* slot, char* buffer, int flags);
  int GetValue(const char* object, const char* slot, char* buffer, std::size_t size, int flags);
  int GetValue(const char* object, const char* slot, std::string& out, int flags = 0);
  // Number value; `units`, when given, receives the units text (at most 127 characters).
  int GetValue(const char* object, const char* slot, double& value, char* units, int flags);
  // Typed value of any kind.
  int GetValue(const char* object, const char* slot, CzoSlot& value, int flags);

  // Walks the object, its class, the class's class, ...; the first whose slot holds a value
  // decides: a text succeeds, anything else fails.
  int GetValueWithInheritance(const char* object, const char* slot, char* buffer);
  int GetValueWithInheritance(const char* object, const char* slot, char* buffer,
                              std::size_t size);
  int GetValueWithInheritance(const char* object, const char* slot, std::string& out);

  // Slot names and, in parallel, each slot's text (null for a slot that is not a text).
  int LoadAllSlots(const char* object, CStrList& names, CStrList& values, int flags,
                   int slotType);

  // Creates an object with no slots; `className` (may be null) is the object it inherits from.
  // Fails when the object exists.
  int CreateObject(const char* object, const char* className);
  int DeleteObjects(const char* object);
  // Adds empty slots, one per line of `slotNames`; a slot that exists already is kept as it is.
  int AddSlots(const char* object, const char* slotNames);

  // Sets a slot, adding it at the end when missing. A null text makes the slot empty.
  int SetValue(const char* object, const char* slot, const char* text, int flags, int type);
  int SetValue(const char* object, const char* slot, double value, const char* units, int flags,
               int type);
  int SetValue(const char* object, const char* slot, const CzoSlot& value);

  // Platform extras used by the applications (conversion, checking).
  int GetObjectNames(CStrList& names);
  // The object's class name ("" for none).
  int GetObjectClass(const char* object, std::string& className);
  // Resolved location: a file path, or "mem:NAME".
  std::string Location() const;
  // Why the handle is invalid or the latest call was refused ("" when nothing went wrong).
  const char* Diagnostic() const;

  // Host-facing settings of the platform.
  static void SetDatabaseDirectory(const char* dir);
  static void SetAlias(const char* name, const char* location);
  static void ClearAliases();
  // Makes (or replaces) the in-process database "mem:NAME" from JSON text in the file format;
  // returns 0 with a diagnostic for bad JSON.
  static int CreateMemoryDatabase(const char* name, const char* jsonText);
  // Removes every in-process database that no handle has open.
  static void DropMemoryDatabases();
  // The text of the latest refusal in this process.
  static const char* LastDiagnostic();

 private:
  friend class CzoODBAccess;

  int mode_;
  int opened_ = 0;
  std::string location_;
  std::string diagnostic_;
  std::shared_ptr<bf_odb_detail::State> state_;
};
