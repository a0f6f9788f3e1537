/*
 * Turns the objects of an open block-diagram database into plain structs that the renderer can use
 * without touching the database again. The text parsers at the top are strict and report a misfit
 * by returning false; the record reader wraps them and turns that false into an exception naming
 * the object and slot. One pass over the object names sorts records into bounds, streams and
 * blocks, and a final step marks the unconnected blocks once the bounds are known. Item models
 * come from a second database and are looked up by the block names gathered here.
 */
#include "render/DiagramRecords.h"

#include <charconv>

#include "hostapi/odb.h"

namespace bfrender {

namespace {

// One decimal integer filling [begin, end): optional minus sign, digits, nothing else.
bool ParseInt(const char* begin, const char* end, int& value) {
  // An empty piece, such as the middle of "1,,0", is refused here before its first character is
  // read.
  if (begin == end) return false;
  if (*begin == '+') return false;
  const auto result = std::from_chars(begin, end, value);
  // Overflow shows up in the error code and trailing characters in the end pointer, so both are
  // tested: "12a" parses as 12 but stops at the "a" and is refused.
  return result.ec == std::errc() && result.ptr == end;
}

// Splits on `sep`, keeping empty pieces.
std::vector<std::string> Split(const std::string& text, char sep) {
  // The result holds at least one piece, because even an empty text yields one empty string;
  // ParseVertices relies on this when it reads the first piece unchecked.
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool ParseIntText(const std::string& text, int& value) {
  return ParseInt(text.data(), text.data() + text.size(), value);
}

// Coordinates and sizes far beyond any drawing; within them, every sum the renderer and the
// checker form stays inside an int.
constexpr int kLimit = 100000000;

bool InRange(int v) {
  return v >= -kLimit && v <= kLimit;
}

bool InRange(const Point& p) {
  return InRange(p.x) && InRange(p.y);
}

const char* const kOutOfRange = "lies beyond the drawing limit of 100000000 units";

class RecordReader {
 public:
  // Only references are kept, so the database and the name string must outlive the reader.
  RecordReader(CzoODB& odb, const std::string& object) : odb_(odb), object_(object) {}

  bool Has(const char* slot) {
    CzoSlot value(nullptr, 0);
    return odb_.GetValue(object_.c_str(), slot, value, 0) != 0;
  }

  // The slot's text; "" when `optional` and the slot is missing or empty.
  std::string Text(const char* slot, bool optional = false) {
    CzoSlot value(nullptr, 0);
    if (!odb_.GetValue(object_.c_str(), slot, value, 0) || value.IsEmpty()) {
      if (optional) return std::string();
      Fail(slot, "is missing");
    }
    // A slot of another type fails even when it is optional; only a missing or empty one is
    // excused.
    if (!value.IsText()) Fail(slot, "is not a text");
    return value.Text();
  }

  int Int(const char* slot) {
    int v = 0;
    if (!ParseIntText(Text(slot), v)) Fail(slot, "is not a whole number");
    if (!InRange(v)) Fail(slot, kOutOfRange);
    return v;
  }

  // A number slot ("Xloc", "Yloc") or a text holding a whole number ("Ymax").
  int Number(const char* slot) {
    CzoSlot value(nullptr, 0);
    if (!odb_.GetValue(object_.c_str(), slot, value, 0)) Fail(slot, "is missing");
    if (value.IsNumber()) {
      const double n = value.Number();
      // The test is written as a negated range so that NaN fails it too. It must come before the
      // cast, since converting a double that does not fit an int is undefined.
      if (!(n >= -kLimit && n <= kLimit)) Fail(slot, kOutOfRange);
      // The cast drops the fraction towards zero, so 12.7 becomes 12 and -12.7 becomes -12.
      return static_cast<int>(n);
    }
    int v = 0;
    if (!value.IsText() || !ParseIntText(value.Text(), v)) Fail(slot, "is not a whole number");
    if (!InRange(v)) Fail(slot, kOutOfRange);
    return v;
  }

  Point PointSlot(const char* slot) {
    Point p;
    if (!ParsePoint(Text(slot), p)) Fail(slot, "is not a point \"x,y,z\"");
    if (!InRange(p)) Fail(slot, kOutOfRange);
    return p;
  }

  // Being marked as not returning lets callers use a value straight after the check that guards
  // it. It is public because ReadDiagramRecords reports its own checks through it.
  [[noreturn]] void Fail(const char* slot, const char* what) {
    throw RecordError("object \"" + object_ + "\", slot \"" + slot + "\": " + what);
  }

 private:
  CzoODB& odb_;
  const std::string& object_;
};

}  // namespace

bool ParsePoint(const std::string& text, Point& point) {
  const auto parts = Split(text, ',');
  int z = 0;
  if (parts.size() != 3) return false;
  // The z must be a whole number although it is dropped, so "3,4," fails. On failure the point may
  // already hold a new x or y.
  return ParseIntText(parts[0], point.x) && ParseIntText(parts[1], point.y) &&
         ParseIntText(parts[2], z);
}

bool ParseVertices(const std::string& text, std::vector<Point>& vertices) {
  const auto parts = Split(text, ';');
  int count = 0;
  if (!ParseIntText(parts[0], count) || count < 0) return false;
  // The count must match the groups exactly: "2;1,2,0;3,4,0" splits into three pieces, which is 2
  // + 1. A plain "0" is valid and gives an empty list.
  if (parts.size() != static_cast<std::size_t>(count) + 1) return false;
  // The old contents go only once the count is accepted; a bad group later on leaves the points
  // read before it in the list.
  vertices.clear();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    Point p;
    if (!ParsePoint(parts[i], p)) return false;
    vertices.push_back(p);
  }
  return true;
}

int DiagramRecords::BlockCount(bool unconnected) const {
  int n = 0;
  for (const auto& b : blocks) n += b.unconnected == unconnected;
  return n;
}

int DiagramRecords::StreamCount(bool unconnected) const {
  int n = 0;
  for (const auto& s : streams) n += s.unconnected() == unconnected;
  return n;
}

DiagramRecords ReadDiagramRecords(CzoODB& odb) {
  DiagramRecords records;
  CStrList names;
  odb.GetObjectNames(names);
  for (int i = 0; i < names.GetLength(); ++i) {
    const std::string name = names.GetTextAt(i);
    RecordReader r(odb, name);
    // The order of these tests decides the kind: the bounds object is known by name alone, and an
    // object with both "Vertices" and "Insertion Point" is read as a stream.
    if (name == "**MAXIMUMS**") {
      records.hasBounds = true;
      records.width = r.Number("Xloc");
      records.height = r.Number("Yloc");
      if (r.Has("Ymax")) {
        records.hasYmax = true;
        records.ymax = r.Number("Ymax");
      }
    } else if (r.Has("Vertices")) {
      StreamRecord s;
      s.name = name;
      s.displayName = r.Text("Display Name", true);
      if (!ParseVertices(r.Text("Vertices"), s.vertices))
        r.Fail("Vertices", "is not a vertex list \"n;x,y,z;...\"");
      for (const Point& p : s.vertices)
        if (!InRange(p)) r.Fail("Vertices", kOutOfRange);
      // Presence is tested first because a missing tag is allowed, while a tag that is there but
      // malformed still throws.
      if (r.Has("Tag Position")) {
        s.hasTag = true;
        s.tag = r.PointSlot("Tag Position");
      }
      s.status = r.Text("Status", true);
      s.sourceBlock = r.Text("Source Block", true);
      s.sinkBlock = r.Text("Sink Block", true);
      s.sourceFace = r.Text("Source Face", true);
      s.sinkFace = r.Text("Sink Face", true);
      records.streams.push_back(std::move(s));
    } else if (r.Has("Insertion Point")) {
      BlockRecord b;
      b.name = name;
      b.displayName = r.Text("Display Name", true);
      b.centre = r.PointSlot("Insertion Point");
      b.width = r.Int("Width");
      b.height = r.Int("Height");
      // Zero sizes pass. When both are negative the message names the width.
      if (b.width < 0 || b.height < 0) r.Fail(b.width < 0 ? "Width" : "Height", "is negative");
      b.inlets = r.Text("Inlets", true);
      b.outlets = r.Text("Outlets", true);
      records.blocks.push_back(std::move(b));
    }
  }
  // The band of unconnected items starts at the y range; every flowsheet block lies above it.
  for (auto& b : records.blocks) b.unconnected = b.centre.y > records.YRange();
  // The flags are set after the loop because the bounds object may follow blocks in the object
  // order. With the default height of 1080 the range is 1000, so a centre at y 1000 belongs to the
  // flowsheet and one at 1001 to the band.
  return records;
}

std::map<std::string, std::string> ReadItemModels(CzoODB& process, const DiagramRecords& records) {
  std::map<std::string, std::string> models;
  for (const auto& b : records.blocks) {
    std::string model;
    // A block without the slot gets no entry, which the renderer treats as an empty model and
    // draws as a plain box.
    if (process.GetValue(b.name.c_str(), "ITEM MODEL", model, 0)) models[b.name] = model;
  }
  return models;
}

}  // namespace bfrender
