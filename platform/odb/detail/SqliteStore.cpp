/*
 * Saves an in-memory set of named objects to an SQLite file and reads it back in the same order. A
 * load checks the header, opens the file, begins a transaction, verifies the format marker and
 * then reads objects, slots and list items in turn, since each stage looks up what the one before
 * it produced. A save to an existing file replaces the rows inside one transaction; a save to a
 * new path, or over a damaged file, builds a temporary database and renames it. Connections and
 * statements are held by two small owning classes, and failures travel back as message text.
 */
#include "detail/SqliteStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "detail/FaultHook.h"
#include "detail/FileOps.h"
#include "detail/Location.h"

namespace bf_odb_detail {

namespace {

// WriteNew stores both values in meta and CheckMarker compares them before a load or an overwrite,
// so changing either one makes existing files be refused.
constexpr const char* kFormat = "blockflow-odb";
constexpr const char* kVersion = "1";

// Constant statements only; every name and value goes through a bound parameter.
constexpr const char* kSchema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, class TEXT)",
    "CREATE TABLE slots (object INTEGER NOT NULL REFERENCES objects(id), position INTEGER NOT "
    "NULL, name TEXT NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('text', 'number', 'list', "
    "'empty')), text TEXT, number REAL, units TEXT, PRIMARY KEY (object, position), UNIQUE "
    "(object, name))",
    "CREATE TABLE list_items (object INTEGER NOT NULL, slot INTEGER NOT NULL, position INTEGER "
    "NOT NULL, text TEXT NOT NULL, PRIMARY KEY (object, slot, position), FOREIGN KEY (object, "
    "slot) REFERENCES slots(object, position))",
};

// Owns one connection. Statements prepared on it must be destroyed first, because sqlite3_close
// refuses to close while any is unfinalized.
class Db {
 public:
  Db() = default;
  ~Db() { Close(); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // The file may come from anywhere: nothing stored in it runs. Its triggers and views are
  // switched off, functions that are not harmless cannot be called from its schema, and the
  // file cannot be corrupted on purpose through SQL. A name that is not absolute gets "./" so
  // that it is never read as a "file:" URI.
  bool Open(const std::string& path, int flags) {
    const std::string name = !path.empty() && path[0] == '/' ? path : "./" + path;
    // A failed open usually still leaves a handle in db_, which Message needs for the reason and
    // the destructor releases. The handle is null only when SQLite could not allocate it.
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
    // Waits up to 5000 ms for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
      if (sqlite3_db_config(db_, option, 0, nullptr) != SQLITE_OK) return false;
    }
    return sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK;
  }
  // May be called more than once: the handle is cleared after the first call, so the destructor
  // does nothing after an explicit close.
  bool Close() {
    if (!db_) return true;
    const bool ok = sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return ok;
  }
  sqlite3* get() const { return db_; }
  std::string Message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Owns one prepared statement. A failed prepare leaves it null, so callers test it before binding
// or stepping; the reason is then in the connection's message.
class Stmt {
 public:
  Stmt(Db& db, const char* sql) {
    if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must live until the
  // step is over. An empty string still has a non-null pointer and is stored as empty text, not
  // NULL, which Load relies on to accept a text slot holding "".
  void Bind(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
  // Without this overload a literal would become a temporary std::string, gone after the call
  // while SQLite still held its pointer.
  void Bind(int i, const char* s) { sqlite3_bind_text(stmt_, i, s, -1, SQLITE_STATIC); }
  void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void BindNull(int i) { sqlite3_bind_null(stmt_, i); }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // For statements that return no rows. Clearing the bindings matters as much as the reset: a
  // parameter not bound for the next row is then NULL instead of repeating the previous row's
  // value.
  bool Run() {
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return rc == SQLITE_DONE;
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Ask this before Text on the same column, since SQLite leaves the column type undefined after a
  // conversion.
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    // The text is fetched before its byte count because fetching may convert the value. Using the
    // count keeps embedded zero bytes, and NULL comes back as an empty string.
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string Q(const std::string& s) {
  return "\"" + s + "\"";
}

// Empty when the file carries this library's format marker and version.
std::string CheckMarker(Db& db) {
  // SQLite resolves table names while preparing, so a database without meta fails here and not at
  // the first step.
  Stmt get(db, "SELECT value FROM meta WHERE key = ?1");
  if (!get) {
    const std::string why = db.Message();
    if (why.find("no such table") != std::string::npos)
      return "not a blockflow database (no format marker: table meta is missing)";
    return "not a blockflow database (" + why + ")";
  }
  auto read = [&](const char* key, std::string& value) {
    get.Bind(1, key);
    const bool found = get.Step() == SQLITE_ROW;
    if (found) value = get.Text(0);
    // The value has been copied out by now; the statement must be reset before the next key can be
    // bound.
    get.Reset();
    return found;
  };
  std::string format, version;
  if (!read("format", format) || format != kFormat)
    return "not a blockflow database (no format marker \"" + std::string(kFormat) + "\")";
  if (!read("version", version)) return "not a blockflow database (no format version)";
  // Versions are compared as text for equality, so a file marked "2" is refused just as "0" is.
  if (version != kVersion)
    return "unknown format version " + version + " (this library reads version " + kVersion + ")";
  return "";
}

// Fills out as it goes, so a failure leaves it partly filled; the caller passes a scratch Content
// for that reason.
bool Load(Db& db, Content& out, std::string& why) {
  why = CheckMarker(db);
  if (!why.empty()) return false;

  // The pointers stay valid while more objects are added, because Content keeps its objects in a
  // std::list.
  std::unordered_map<std::int64_t, Object*> byId;
  Stmt objects(db, "SELECT id, name, class FROM objects ORDER BY id");
  if (!objects) return why = db.Message(), false;
  int rc;
  while ((rc = objects.Step()) == SQLITE_ROW) {
    const std::string name = objects.Text(1);
    Object* o = out.Add(name, objects.IsNull(2) ? "" : objects.Text(2));
    // The comma expression stores the message first and then returns false; the same form is used
    // for the other errors.
    if (!o) return why = "object " + Q(name) + " appears twice", false;
    byId.emplace(objects.Int(0), o);
  }
  // The loop also ends on an error, and without this test a read cut short would pass for a
  // complete one.
  if (rc != SQLITE_DONE) return why = db.Message(), false;

  // List slots by (object id, position), for their items.
  std::map<std::pair<std::int64_t, std::int64_t>, std::pair<Object*, std::size_t>> lists;
  Stmt slots(db,
             "SELECT object, position, name, kind, text, number, units FROM slots "
             "ORDER BY object, position");
  if (!slots) return why = db.Message(), false;
  while ((rc = slots.Step()) == SQLITE_ROW) {
    auto it = byId.find(slots.Int(0));
    const std::string name = slots.Text(2);
    // Nothing here turns on foreign key enforcement, which SQLite leaves off by default, so a slot
    // without its object has to be caught by hand.
    if (it == byId.end())
      return why = "slot " + Q(name) + " belongs to no object (id " + std::to_string(slots.Int(0)) +
                   ")",
             false;
    Object* o = it->second;
    const std::string where = "object " + Q(o->Name()) + ", slot " + Q(name) + ": ";
    if (o->Find(name))
      return why = "object " + Q(o->Name()) + ": slot " + Q(name) + " appears twice", false;
    // Taken before the append, so it is the new slot's place: with two slots present, index is 2.
    const std::size_t index = o->Slots().size();
    o->Append(name);
    // Valid for this row only, since a later Append may reallocate the slots.
    Value& v = o->ValueAt(index);
    const std::string kind = slots.Text(3);
    if (kind == "text") {
      if (slots.IsNull(4)) return why = where + "a text slot without text", false;
      v.kind = CzoSlot::TEXT;
      v.text = slots.Text(4);
    } else if (kind == "number") {
      if (slots.IsNull(5)) return why = where + "a number slot without number", false;
      v.kind = CzoSlot::NUMBER;
      v.number = slots.Real(5);
      if (!slots.IsNull(6)) v.units = slots.Text(6);
    } else if (kind == "list") {
      v.kind = CzoSlot::LIST;
      // Stores the object and an index, not a pointer to the Value, because later appends can move
      // it.
      lists[{slots.Int(0), slots.Int(1)}] = {o, index};
    } else if (kind != "empty") {
      return why = where + "unknown kind " + Q(kind), false;
    }
  }
  if (rc != SQLITE_DONE) return why = db.Message(), false;

  // Ordering by position lets push_back rebuild each list. An empty list has no rows here and
  // stays empty, its slot row alone recording that it exists.
  Stmt items(db, "SELECT object, slot, text FROM list_items ORDER BY object, slot, position");
  if (!items) return why = db.Message(), false;
  while ((rc = items.Step()) == SQLITE_ROW) {
    auto it = lists.find({items.Int(0), items.Int(1)});
    if (it == lists.end())
      return why = "a list item belongs to no list slot (object id " +
                   std::to_string(items.Int(0)) + ", slot " + std::to_string(items.Int(1)) + ")",
             false;
    it->second.first->ValueAt(it->second.second).list.push_back(items.Text(2));
  }
  if (rc != SQLITE_DONE) return why = db.Message(), false;
  return true;
}

// These spellings must match both the CHECK list in kSchema and the comparisons in Load.
const char* KindName(CzoSlot::Kind k) {
  switch (k) {
    case CzoSlot::TEXT:
      return "text";
    case CzoSlot::NUMBER:
      return "number";
    case CzoSlot::LIST:
      return "list";
    case CzoSlot::EMPTY:
      break;
  }
  return "empty";
}

// SQLite's message for a failed write, with the system's reason when there is one ("disk I/O
// error" says nothing of a full disk).
std::string WriteError(const Db& db) {
  // Copied before the calls below, which may replace the connection's current message.
  std::string message = db.Message();
  int err = 0;
  if (db.get() &&
      sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_LAST_ERRNO, &err) != SQLITE_OK)
    err = 0;
  if (err == 0 && db.get()) err = sqlite3_system_errno(db.get());
  if (err != 0) message += std::string(" (") + std::strerror(err) + ")";
  return message;
}

// Inserts every object; the caller holds the transaction.
bool InsertAll(Db& db, const Content& content, std::string& why) {
  Stmt object(db, "INSERT INTO objects (id, name, class) VALUES (?1, ?2, ?3)");
  Stmt slot(db,
            "INSERT INTO slots (object, position, name, kind, text, number, units) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  Stmt item(db, "INSERT INTO list_items (object, slot, position, text) VALUES (?1, ?2, ?3, ?4)");
  if (!object || !slot || !item) return why = WriteError(db), false;
  // Ids, slot positions and item positions are numbered from 1 in iteration order, which is what
  // Load sorts by. If the third object's second slot is a list of two texts, its slot row is (3,
  // 2) and its items are (3, 2, 1) and (3, 2, 2).
  std::int64_t id = 0;
  const std::size_t half = content.Size() / 2;
  for (const Object& o : content.Objects()) {
    // Reached once, before the object at index half: with 5 objects half is 2, so two are already
    // inserted. Empty content does not reach it.
    if (static_cast<std::size_t>(id) == half) FaultPoint("sqlite-mid-transaction");
    ++id;
    object.Bind(1, id);
    object.Bind(2, o.Name());
    // No class is stored as NULL, and Load turns NULL back into an empty name.
    if (o.ClassName().empty())
      object.BindNull(3);
    else
      object.Bind(3, o.ClassName());
    if (!object.Run()) return why = WriteError(db), false;
    std::int64_t position = 0;
    for (const Slot& s : o.Slots()) {
      ++position;
      const Value& v = s.value;
      slot.Bind(1, id);
      slot.Bind(2, position);
      slot.Bind(3, s.name);
      slot.Bind(4, KindName(v.kind));
      // Columns that do not apply to the kind are left unbound and so become NULL, thanks to Run
      // clearing the previous row's values.
      if (v.kind == CzoSlot::TEXT) slot.Bind(5, v.text);
      if (v.kind == CzoSlot::NUMBER) {
        slot.Bind(6, v.number);
        if (!v.units.empty()) slot.Bind(7, v.units);
      }
      if (!slot.Run()) return why = WriteError(db), false;
      if (v.kind != CzoSlot::LIST) continue;
      std::int64_t n = 0;
      for (const std::string& text : v.list) {
        item.Bind(1, id);
        item.Bind(2, position);
        item.Bind(3, ++n);
        item.Bind(4, text);
        if (!item.Run()) return why = WriteError(db), false;
      }
    }
  }
  return true;
}

bool WriteNew(const std::string& path, const Content& content, std::string& why);

// True when SQLite finds the file's pages and records sound. A file can read well and still be
// damaged (two trees sharing a page, say); writing into it would spread the damage.
bool Sound(Db& db) {
  // The check stops at the first problem and yields the single row "ok" when there is none.
  // Failing to run it also counts as unsound.
  Stmt check(db, "PRAGMA quick_check(1)");
  return check && check.Step() == SQLITE_ROW && check.Text(0) == "ok";
}

bool WriteInPlace(const std::string& path, const Content& content, std::string& why) {
  Db db;
  // Without SQLITE_OPEN_CREATE, a file that has vanished meanwhile is an error instead of a new
  // empty database.
  if (!db.Open(path, SQLITE_OPEN_READWRITE))
    return why = "cannot be opened: " + WriteError(db), false;
  // The synchronous setting cannot change inside a transaction, so it comes first. The negative
  // cache size is in KiB, giving 64 MiB. BEGIN IMMEDIATE takes the write lock at once, so the
  // marker and soundness checks judge the very state that will be replaced.
  if (!db.Exec("PRAGMA synchronous = FULL") || !db.Exec("PRAGMA cache_size = -65536") ||
      !db.Exec("BEGIN IMMEDIATE"))
    return why = "cannot start a transaction: " + WriteError(db), false;
  // Callers build the message before the call, so it describes the original failure and not the
  // outcome of ROLLBACK.
  auto rollback = [&](const std::string& what) {
    why = what;
    db.Exec("ROLLBACK");
    return false;
  };
  const std::string marker = CheckMarker(db);
  // A database belonging to some other program is left as it was.
  if (!marker.empty()) return rollback(marker + "; not overwritten");
  if (!Sound(db)) {
    // The whole content is in memory: build a sound file beside it and put that in its place.
    db.Exec("ROLLBACK");
    // The connection is closed before WriteNew renames another file over this path.
    db.Close();
    return WriteNew(path, content, why);
  }
  // Rows that refer to others go first: items, then slots, then objects.
  if (!db.Exec("DELETE FROM list_items") || !db.Exec("DELETE FROM slots") ||
      !db.Exec("DELETE FROM objects"))
    return rollback("cannot clear the old content: " + WriteError(db));
  if (!InsertAll(db, content, why)) return rollback(why);
  if (!db.Exec("COMMIT")) return rollback("cannot commit: " + WriteError(db));
  if (!db.Close()) return why = "cannot close: " + WriteError(db), false;
  return true;
}

bool WriteNew(const std::string& path, const Content& content, std::string& why) {
  std::string temp;
  // The temporary file sits beside the target because rename cannot cross file systems. Its
  // descriptor is closed before SQLite opens the file, as closing it later would drop the
  // process's POSIX locks on it.
  const int fd = MakeTempBeside(path, temp, why);
  if (fd < 0) return false;
  ::close(fd);
  auto discard = [&](const std::string& what) {
    why = what;
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
    return false;
  };
  {
    // This scope ends before the rename: the statement is finalized first, then the connection
    // closes, so the file is complete when it takes its final name.
    Db db;
    if (!db.Open(temp, SQLITE_OPEN_READWRITE)) return discard("cannot be created: " + WriteError(db));
    if (!db.Exec("PRAGMA synchronous = FULL") || !db.Exec("PRAGMA cache_size = -65536") ||
        !db.Exec("BEGIN IMMEDIATE"))
      return discard("cannot start a transaction: " + WriteError(db));
    for (const char* sql : kSchema)
      if (!db.Exec(sql)) return discard("cannot create the tables: " + WriteError(db));
    // Can be prepared only after the tables exist, since preparing looks them up.
    Stmt meta(db, "INSERT INTO meta (key, value) VALUES (?1, ?2)");
    if (!meta) return discard(WriteError(db));
    meta.Bind(1, "format");
    meta.Bind(2, kFormat);
    if (!meta.Run()) return discard(WriteError(db));
    meta.Bind(1, "version");
    meta.Bind(2, kVersion);
    if (!meta.Run()) return discard(WriteError(db));
    std::string insertWhy;
    if (!InsertAll(db, content, insertWhy)) return discard(insertWhy);
    if (!db.Exec("COMMIT")) return discard("cannot commit: " + WriteError(db));
  }
  // Replaces an existing file in one step, so a process opening the path finds either the old
  // database or the new one.
  if (std::rename(temp.c_str(), path.c_str()) != 0)
    return discard("cannot be created: " + std::string(std::strerror(errno)));
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace

bool LoadSqliteFile(const std::string& path, const std::string& shown, bool readOnly, Content& out,
                    std::string& error) {
  if (!HasSqliteHeader(path)) {
    error = shown + ": not an SQLite database";
    return false;
  }
  // A writer that died in the middle of a commit leaves a rollback journal that only a
  // connection allowed to write can play back; a read-only open says so instead of failing on
  // whatever the half-written file holds.
  auto interrupted = [&]() {
    if (!readOnly || !FileExists(path + "-journal")) return false;
    error = shown + ": an interrupted write left its rollback journal " + shown +
            "-journal beside it; a read-only open cannot undo that write (opening the database "
            "for writing once does)";
    return true;
  };
  Db db;
  if (!db.Open(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)) {
    if (!interrupted()) error = shown + ": cannot be opened: " + db.Message();
    return false;
  }
  // Filled separately so that out keeps its previous content when loading fails.
  Content loaded;
  std::string why;
  // A read inside a transaction sees one consistent state of the file.
  if (!db.Exec("BEGIN") || !Load(db, loaded, why)) {
    // An empty why means BEGIN itself failed, so the connection's message is used.
    if (!interrupted()) error = shown + ": " + (why.empty() ? db.Message() : why);
    return false;
  }
  db.Exec("COMMIT");
  // Moving keeps the name index usable, because list nodes, and the names inside them, stay at
  // their addresses.
  out = std::move(loaded);
  return true;
}

// File operations use path and messages use shown. An existing file of zero bytes takes the
// in-place route and is refused there, because it has no meta table.
bool WriteSqliteFile(const std::string& path, const std::string& shown, const Content& content,
                     std::string& error) {
  std::string why;
  const bool ok =
      FileExists(path) ? WriteInPlace(path, content, why) : WriteNew(path, content, why);
  if (!ok) error = shown + ": " + why;
  return ok;
}

}  // namespace bf_odb_detail
