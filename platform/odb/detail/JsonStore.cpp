/*
 * Turns database text into Content and back. Reading runs the library's event parser over the
 * text: TrackingIterator publishes the read position through a shared mark, and Reader receives
 * the events, checks them against the expected nesting and fills the Content, using the mark to
 * put a line number on errors. Reader.Finish then catches keys that are missing altogether.
 * Writing builds the whole text in memory, refusing strings that are not UTF-8, and only then
 * hands it to ReplaceFile, so a refused text leaves the file as it was.
 */
#include "detail/JsonStore.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "detail/FileOps.h"

namespace bf_odb_detail {

namespace {

using json = nlohmann::json;

constexpr int kFormatVersion = 1;

// Iterator over the text that publishes how far the parser has read, so that every event can
// be placed on its line (the parser reports positions only for syntax errors).
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The parser copies its iterators freely, so the position is published through a pointer that
  // the copies share with Reader. The variable behind `mark` must outlive them.
  TrackingIterator(const char* p, const char** mark) : p_(p), mark_(mark) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    *mark_ = ++p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  // The end iterator is told by position alone; the mark plays no part in equality.
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  const char** mark_;
};

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Builds the content from parser events, checking the form as it goes.
class Reader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  Reader(const std::string& text, const char** mark, Content& out)
      : text_(text), mark_(mark), out_(out) {}

  bool null() { return Scalar(Kind::kNull); }
  bool boolean(bool) { return Scalar(Kind::kBoolean); }
  bool number_integer(number_integer_t v) { return Number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) { return Number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) { return Number(v); }
  // JSON text has no binary values, but the parser's interface asks for this handler. It passes as
  // a boolean, a kind that Scalar refuses in every state.
  bool binary(binary_t&) { return Scalar(Kind::kBoolean); }
  bool string(string_t& s) {
    // The text must be stored before Scalar runs, since Scalar is told only the kind and picks the
    // value up from string_, or from number_ for numbers.
    string_ = std::move(s);
    return Scalar(Kind::kString);
  }
  bool start_object(std::size_t) { return Scalar(Kind::kObject); }
  bool start_array(std::size_t) { return Scalar(Kind::kArray); }
  bool key(string_t& k);
  bool end_object();
  bool end_array();
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e);

  // Checks that follow a complete parse.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  enum class Kind { kNull, kBoolean, kNumber, kString, kObject, kArray };
  enum class At { kTop, kRoot, kObjects, kObject, kSlots, kList, kUnits, kDone };

  bool Number(double v) {
    number_ = v;
    return Scalar(Kind::kNumber);
  }
  bool Scalar(Kind kind);
  bool Fail(const std::string& reason) { return FailAt(Line(*mark_), reason); }
  bool FailAt(int line, const std::string& reason);
  int Line(const char* end) const;
  // Needs an open object: object_ is set from the opening brace of an object to its closing one,
  // so this may be called only in the states kObject, kSlots, kList and kUnits.
  std::string Where() const {
    std::string w = "object " + Quoted(object_->Name());
    if (slot_ >= 0) w += ", slot " + Quoted(object_->Slots()[static_cast<std::size_t>(slot_)].name);
    return w + ": ";
  }
  Value& SlotValue() { return object_->ValueAt(static_cast<std::size_t>(slot_)); }

  const std::string& text_;
  const char** mark_;
  Content& out_;
  At at_ = At::kTop;
  std::string key_;
  std::string string_;
  double number_ = 0.0;
  Object* object_ = nullptr;
  // Index of the current slot in object_, or -1 when no slot has been reached, in which case
  // messages name the object alone.
  long slot_ = -1;
  // These three flags count for the whole file, the next two start afresh with each object, and
  // the last two with each number that has units.
  bool sawTag_ = false, sawVersion_ = false, sawObjects_ = false;
  bool sawClass_ = false, sawSlots_ = false;
  bool sawNumber_ = false, sawUnits_ = false;
  std::string error_;
};

int Reader::Line(const char* end) const {
  const char* begin = text_.data();
  // `end` is one past the last character read; that character is the one that counts.
  const char* last = end > begin ? end - 1 : begin;
  int line = 1;
  for (const char* p = begin; p < last; ++p)
    if (*p == '\n') ++line;
  return line;
}

bool Reader::FailAt(int line, const std::string& reason) {
  // A later failure must not hide the first one, which is nearest to the cause.
  if (error_.empty()) error_ = "line " + std::to_string(line) + ": " + reason;
  return false;
}

bool Reader::key(string_t& k) {
  switch (at_) {
    case At::kRoot: {
      // The parser passes repeated keys on without complaint, so each known key has a flag, and a
      // second use is refused rather than quietly replacing the first.
      bool* seen = k == "blockflow" ? &sawTag_
                   : k == "version" ? &sawVersion_
                   : k == "objects" ? &sawObjects_
                                    : nullptr;
      if (!seen)
        return Fail("unknown key " + Quoted(k) +
                    " at the top level (expected \"blockflow\", \"version\" and \"objects\")");
      if (*seen) return Fail(Quoted(k) + " appears twice");
      *seen = true;
      break;
    }
    case At::kObjects:
      if (k.empty()) return Fail("an object has an empty name");
      // Objects are added as soon as their opening brace is read, so looking in the output is
      // enough to find a repeated name.
      if (out_.Find(k)) return Fail("object " + Quoted(k) + " appears twice");
      break;
    case At::kObject: {
      bool* seen = k == "class" ? &sawClass_ : k == "slots" ? &sawSlots_ : nullptr;
      if (!seen)
        return Fail(Where() + "unknown key " + Quoted(k) +
                    " (an object has \"class\" and \"slots\")");
      if (*seen) return Fail(Where() + Quoted(k) + " appears twice");
      *seen = true;
      break;
    }
    case At::kSlots:
      if (k.empty()) return Fail(Where() + "a slot has an empty name");
      if (object_->Find(k)) return Fail(Where() + "slot " + Quoted(k) + " appears twice");
      break;
    case At::kUnits: {
      bool* seen = k == "number" ? &sawNumber_ : k == "units" ? &sawUnits_ : nullptr;
      if (!seen)
        return Fail(Where() + "unknown key " + Quoted(k) +
                    " (a number with units has \"number\" and \"units\")");
      if (*seen) return Fail(Where() + Quoted(k) + " appears twice");
      *seen = true;
      break;
    }
    // Guards against a key in kTop, kList or kDone. Each object the reader accepts moves at_ to
    // one of the states handled above.
    default:
      return Fail("unexpected key " + Quoted(k));
  }
  // The key is moved only after the checks, whose messages still need it. Scalar reads key_ to
  // know which value it has been given.
  key_ = std::move(k);
  return true;
}

// Handles a plain value or an opening bracket according to the state. Where an object or a list is
// accepted, at_ moves one level down, and the matching end event brings it back.
bool Reader::Scalar(Kind kind) {
  switch (at_) {
    case At::kTop:
      if (kind != Kind::kObject) return Fail("the file is not a JSON object");
      at_ = At::kRoot;
      return true;

    case At::kRoot:
      if (key_ == "blockflow") {
        if (kind != Kind::kString || string_ != "odb")
          return Fail("not a blockflow object database (\"blockflow\" must be \"odb\")");
        return true;
      }
      if (key_ == "version") {
        // The kind is tested first because number_ may still hold an older value. A version
        // written as 1.0 passes this test and the next, just as 1 does.
        if (kind != Kind::kNumber || number_ != std::floor(number_))
          return Fail("\"version\" must be a whole number");
        if (number_ != kFormatVersion) {
          std::ostringstream v;
          v << number_;
          return Fail("unknown format version " + v.str() + " (this library reads version " +
                      std::to_string(kFormatVersion) + ")");
        }
        return true;
      }
      if (kind != Kind::kObject) return Fail("\"objects\" must be a JSON object");
      at_ = At::kObjects;
      return true;

    case At::kObjects:
      if (kind != Kind::kObject)
        return Fail("object " + Quoted(key_) +
                    " must be a JSON object {\"class\": ..., \"slots\": {...}}");
      // The object starts without a class, so leaving out "class" and giving it as null come to
      // the same thing.
      object_ = out_.Add(key_, "");
      slot_ = -1;
      sawClass_ = sawSlots_ = false;
      at_ = At::kObject;
      return true;

    case At::kObject:
      if (key_ == "class") {
        if (kind == Kind::kNull) return true;
        if (kind != Kind::kString)
          return Fail(Where() + "\"class\" must be a text (the name of another object)");
        // The name is stored unchecked: the class may be an object that comes later in the text,
        // or one that is absent.
        object_->SetClassName(string_);
        return true;
      }
      if (kind != Kind::kObject) return Fail(Where() + "\"slots\" must be a JSON object");
      at_ = At::kSlots;
      return true;

    case At::kSlots: {
      // The size before Append is the index of the new slot: with two slots present, the new one
      // is number 2. The slot is added before its kind is checked so that Where() can name it in
      // an error.
      slot_ = static_cast<long>(object_->Slots().size());
      object_->Append(key_);
      Value& v = SlotValue();
      switch (kind) {
        case Kind::kString:
          v.kind = CzoSlot::TEXT;
          v.text = std::move(string_);
          return true;
        case Kind::kNumber:
          if (!std::isfinite(number_)) return Fail(Where() + "the number is out of range");
          v.kind = CzoSlot::NUMBER;
          v.number = number_;
          return true;
        case Kind::kNull:
          // The value stays as Append made it.
          return true;
        case Kind::kArray:
          v.kind = CzoSlot::LIST;
          at_ = At::kList;
          return true;
        case Kind::kObject:
          // The value is a number whichever of "number" and "units" comes first; end_object later
          // insists on "number".
          v.kind = CzoSlot::NUMBER;
          sawNumber_ = sawUnits_ = false;
          at_ = At::kUnits;
          return true;
        case Kind::kBoolean:
          break;
      }
      return Fail(Where() +
                  "a slot holds a text, a number, {\"number\", \"units\"}, a list of texts or "
                  "null, not true or false");
    }

    case At::kList:
      if (kind != Kind::kString) return Fail(Where() + "a list holds texts only");
      // Texts are added in file order. Brackets inside a list arrive here as other kinds and are
      // refused, so lists cannot nest.
      SlotValue().list.push_back(std::move(string_));
      return true;

    case At::kUnits:
      if (key_ == "number") {
        if (kind != Kind::kNumber) return Fail(Where() + "\"number\" must be a number");
        if (!std::isfinite(number_)) return Fail(Where() + "the number is out of range");
        SlotValue().number = number_;
        return true;
      }
      // Null units count as no units, and the value is later written back as a plain number.
      if (kind == Kind::kNull) return true;
      if (kind != Kind::kString) return Fail(Where() + "\"units\" must be a text");
      SlotValue().units = std::move(string_);
      return true;

    case At::kDone:
      break;
  }
  return Fail("unexpected value after the end of the database");
}

bool Reader::end_object() {
  switch (at_) {
    case At::kRoot:
      at_ = At::kDone;
      return true;
    case At::kObjects:
      at_ = At::kRoot;
      return true;
    // Neither key is demanded here: an object written as {} is accepted, without class or slots.
    case At::kObject:
      object_ = nullptr;
      at_ = At::kObjects;
      return true;
    case At::kSlots:
      // Errors after this point concern the object, so the slot must no longer appear in Where().
      slot_ = -1;
      at_ = At::kObject;
      return true;
    case At::kUnits:
      if (!sawNumber_) return Fail(Where() + "a number with units needs \"number\"");
      at_ = At::kSlots;
      return true;
    default:
      return Fail("unexpected '}'");
  }
}

bool Reader::end_array() {
  // A slot's list is the only array Scalar accepts, so the way back is always to kSlots.
  if (at_ != At::kList) return Fail("unexpected ']'");
  at_ = At::kSlots;
  return true;
}

bool Reader::parse_error(std::size_t position, const std::string&,
                         const nlohmann::detail::exception& e) {
  // The library's text starts with its own id and position; keep only the reason.
  std::string reason = e.what();
  // The text is kept from "syntax error" on. Without that phrase it is cut after the first ": ",
  // and if there is none either it is kept whole.
  std::string::size_type at = reason.find("syntax error");
  if (at == std::string::npos) {
    at = reason.find(": ");
    at = at == std::string::npos ? 0 : at + 2;
  }
  reason = reason.substr(at);
  // Clamped so that the pointer stays within the text whatever count the parser reports.
  const std::size_t read = std::min(position, text_.size());
  return FailAt(Line(text_.data() + read), reason);
}

bool Reader::Finish() {
  // The parser checks JSON syntax only; a well-formed text such as {} gets this far and is refused
  // below for its missing tag. Those errors carry no line, because something absent has no place
  // in the text.
  if (at_ != At::kDone) return FailAt(Line(text_.data() + text_.size()), "incomplete database");
  if (!sawTag_) {
    error_ = "not a blockflow object database (no \"blockflow\": \"odb\")";
    return false;
  }
  if (!sawVersion_) {
    error_ = "no format version (\"version\": 1)";
    return false;
  }
  if (!sawObjects_) {
    error_ = "no \"objects\"";
    return false;
  }
  return true;
}

// Appends `s` as a JSON string; false when `s` is not UTF-8.
bool AppendString(std::string& out, const std::string& s) {
  out += '"';
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++p;
      continue;
    }
    // A well-formed multi-byte sequence: no overlong form, no surrogate, at most U+10FFFF.
    int n = 0;
    // `min` is the smallest code point that needs this length. The bytes C3 A9 give (3 << 6) |
    // 0x29 = 0xE9, which is at least 0x80 and passes; C0 80 gives 0 and is refused as overlong.
    unsigned min = 0;
    unsigned cp = 0;
    if ((c & 0xE0) == 0xC0)
      n = 1, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 2, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 3, min = 0x10000, cp = c & 0x07;
    else
      return false;
    // The sequence takes n + 1 bytes. With C3 as the last byte, end - p is 1 and n is 1, so the
    // cut-off character is refused before p[1] is read.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n + 1));
    p += n + 1;
  }
  out += '"';
  return true;
}

void AppendNumber(std::string& out, double v) {
  // Whole numbers keep the form they are written in ("405", not "405.0").
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    // Below 1e15 a double holds whole numbers exactly, so no digit is lost, and a sign with 15
    // digits fits the buffer easily. Fractions and larger values go to the library, whose form
    // reads back as the same double.
    std::snprintf(buf, sizeof buf, "%.0f", v);
    out += buf;
    return;
  }
  out += json(v).dump();
}

bool AppendValue(std::string& out, const Value& v) {
  switch (v.kind) {
    case CzoSlot::TEXT:
      return AppendString(out, v.text);
    case CzoSlot::NUMBER:
      // Mirrors the two forms Reader accepts: a plain number, or an object when there are units to
      // carry.
      if (v.units.empty()) {
        AppendNumber(out, v.number);
        return true;
      }
      out += "{\"number\": ";
      AppendNumber(out, v.number);
      out += ", \"units\": ";
      if (!AppendString(out, v.units)) return false;
      out += '}';
      return true;
    case CzoSlot::LIST:
      out += '[';
      for (std::size_t i = 0; i < v.list.size(); ++i) {
        if (i) out += ", ";
        if (!AppendString(out, v.list[i])) return false;
      }
      out += ']';
      return true;
    case CzoSlot::EMPTY:
      break;
  }
  out += "null";
  return true;
}

}  // namespace

bool ParseJson(const std::string& text, const std::string& shown, Content& out,
               std::string& error) {
  // Parsing fills a local Content, so a failure halfway leaves `out` untouched.
  Content parsed;
  const char* mark = text.data();
  Reader reader(text, &mark, parsed);
  const char* begin = text.data();
  const bool ok = json::sax_parse(TrackingIterator(begin, &mark),
                                  TrackingIterator(begin + text.size(), &mark), &reader) &&
                  reader.Finish();
  if (!ok) {
    error = shown + ": " + (reader.Error().empty() ? "not a valid database" : reader.Error());
    return false;
  }
  out = std::move(parsed);
  return true;
}

bool LoadJsonFile(const std::string& path, const std::string& shown, Content& out,
                  std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = shown + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  // Read in large pieces: a character at a time is slow on big files.
  std::string text;
  std::vector<char> chunk(1 << 16);
  // The last piece is usually short: read() then reports failure, but gcount() is above zero and
  // the bytes still count. A file of 70000 bytes arrives as 65536, then 4464, then 0, which ends
  // the loop.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    error = shown + ": cannot be read";
    return false;
  }
  return ParseJson(text, shown, out, error);
}

// Separators are written before each entry except the first, so none trails at the end. After a
// failure `out` holds an unfinished text that must not be used.
bool ToJsonText(const Content& content, const std::string& shown, std::string& out,
                std::string& error) {
  out.clear();
  out += "{\n  \"blockflow\": \"odb\",\n  \"version\": " + std::to_string(kFormatVersion) +
         ",\n  \"objects\": {";
  bool firstObject = true;
  for (const Object& o : content.Objects()) {
    auto refuse = [&](const std::string& slot) {
      error = shown + ": object " + Quoted(o.Name()) +
              (slot.empty() ? "" : ", slot " + Quoted(slot)) +
              ": a text is not UTF-8, which the JSON store cannot hold unchanged";
      return false;
    };
    out += firstObject ? "\n    " : ",\n    ";
    firstObject = false;
    if (!AppendString(out, o.Name())) return refuse("");
    out += ": {\n";
    if (!o.ClassName().empty()) {
      out += "      \"class\": ";
      if (!AppendString(out, o.ClassName())) return refuse("");
      // The comma is right in every case, because "slots" is written even when it is empty.
      out += ",\n";
    }
    if (o.Slots().empty()) {
      out += "      \"slots\": {}\n    }";
      continue;
    }
    out += "      \"slots\": {";
    bool firstSlot = true;
    for (const Slot& s : o.Slots()) {
      out += firstSlot ? "\n        " : ",\n        ";
      firstSlot = false;
      if (!AppendString(out, s.name)) return refuse(s.name);
      out += ": ";
      if (!AppendValue(out, s.value)) return refuse(s.name);
    }
    out += "\n      }\n    }";
  }
  // If firstObject is still true there were no objects, and the brace closes on the same line as
  // "objects": {}.
  out += firstObject ? "}\n}\n" : "\n  }\n}\n";
  return true;
}

bool WriteJsonFile(const std::string& path, const std::string& shown, const Content& content,
                   std::string& error) {
  std::string text;
  if (!ToJsonText(content, shown, text, error)) return false;
  if (!ReplaceFile(path, text, "json-temp-written", error)) {
    error = shown + ": " + error;
    return false;
  }
  return true;
}

}  // namespace bf_odb_detail
