#pragma once
// Helpers of the drawing-store tests: reading the block-diagram database back as records,
// dumping it as text, parsing the record texts, and diagrams on model files of tests/data.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "hostapi/odb.h"
#include "layout/BlockG.h"
#include "model/BlockList.h"
#include "shapes/Block.h"

namespace storetest {

// One object of the block-diagram database: its slots in order, each value as text ("<empty>"
// for a slot without a value, a number in "%g" form).
struct Record {
  std::vector<std::pair<std::string, std::string>> slots;

  bool Has(const std::string& slot) const {
    for (const auto& s : slots)
      if (s.first == slot) return true;
    return false;
  }
  std::string Get(const std::string& slot) const {
    for (const auto& s : slots)
      if (s.first == slot) return s.second;
    return "<missing>";
  }
  std::vector<std::string> SlotNames() const {
    std::vector<std::string> names;
    for (const auto& s : slots) names.push_back(s.first);
    return names;
  }
};

struct Records {
  std::vector<std::string> order;
  std::map<std::string, Record> byName;

  bool Has(const std::string& name) const { return byName.count(name) != 0; }
  const Record& At(const std::string& name) const {
    static const Record kNone;
    auto it = byName.find(name);
    return it == byName.end() ? kNone : it->second;
  }
};

inline std::string ValueText(const CzoSlot& value) {
  switch (value.GetKind()) {
    case CzoSlot::TEXT:
      return value.Text();
    case CzoSlot::NUMBER: {
      char text[64];
      std::snprintf(text, sizeof text, "%.15g", value.Number());
      return text;
    }
    case CzoSlot::LIST:
      return "<list>";
    default:
      return "<empty>";
  }
}

// Every object of the database `name`, read through a handle of its own.
inline Records ReadRecords(const std::string& name) {
  Records records;
  CzoODB db(0, name.c_str(), 0);
  if (!db.IsValid()) return records;
  const bool opened = !db.IsOpen() && db.Open(0);
  CStrList objects;
  db.GetObjectNames(objects);
  for (int i = 0; i < objects.GetLength(); ++i) {
    const std::string object = objects.GetTextAt(i);
    Record record;
    CStrList slots;
    db.GetSlots(object.c_str(), slots, 0);
    for (int k = 0; k < slots.GetLength(); ++k) {
      CzoSlot value;
      db.GetValue(object.c_str(), slots.GetTextAt(k), value, 0);
      record.slots.emplace_back(slots.GetTextAt(k), ValueText(value));
    }
    records.order.push_back(object);
    records.byName[object] = record;
  }
  if (opened) db.Close(0);
  return records;
}

// The records as text: the object name on a line, then one indented line per slot. Newlines
// inside a value are written as "\n" so that every slot stays on one line.
inline std::string Dump(const Records& records) {
  std::string out;
  for (const std::string& name : records.order) {
    out += name + "\n";
    for (const auto& slot : records.At(name).slots) {
      std::string value;
      for (char c : slot.second) value += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += "  " + slot.first + " = " + value + "\n";
    }
  }
  return out;
}

struct Point {
  int x = 0;
  int y = 0;
  int z = 0;
};

inline bool operator==(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// "x,y,z" into a point; false for any other text.
inline bool ParsePoint(const std::string& text, Point& p) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%d,%d,%d%c", &p.x, &p.y, &p.z, &tail) == 3;
}

// "n;x,y,z;..." into its points; false when the text is malformed or the count is wrong.
inline bool ParseVertices(const std::string& text, std::vector<Point>& points) {
  points.clear();
  std::stringstream in(text);
  std::string piece;
  if (!std::getline(in, piece, ';')) return false;
  char* end = nullptr;
  const long count = std::strtol(piece.c_str(), &end, 10);
  if (piece.empty() || *end != '\0' || count < 0) return false;
  while (std::getline(in, piece, ';')) {
    Point p;
    if (!ParsePoint(piece, p)) return false;
    points.push_back(p);
  }
  return static_cast<long>(points.size()) == count;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string DataPath(const std::string& file) {
  return std::string(BF_SOURCE_DIR) + "/tests/data/" + file;
}

// A Diagram on the model file tests/data/FILE, loaded into "mem:TAG" and drawing into `out`
// (by default "mem:TAG-out"). Check `valid` before use.
inline std::unique_ptr<Diagram> DiagramOnFile(const std::string& tag, const std::string& file,
                                              std::string out = "") {
  const std::string proc = "mem:" + tag;
  if (!CzoODB::CreateMemoryDatabase(proc.c_str(), ReadFile(DataPath(file)).c_str())) return {};
  if (out.empty()) out = proc + "-out";
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  Diagram::SetProcFileName(const_cast<char*>(proc.c_str()));
  Diagram::SetBlkDigFileName(const_cast<char*>(out.c_str()));
  return std::make_unique<Diagram>();
}

// Puts an equipment block on grid column `column`, row `row` and places its ports, the way the
// block list does after the arrangement; keeps the list's largest centre up to date.
inline void PlaceAt(BlockList& list, Block& block, int column, int row) {
  BlockG node;
  node.gridColumn = column;
  node.gridRow = row;
  block.PlaceBlock(&node);
  block.PositionPorts();
  if (block.x > list.maxX) list.maxX = block.x;
  if (block.y > list.maxY) list.maxY = block.y;
}

}  // namespace storetest
