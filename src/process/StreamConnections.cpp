/*
 * Reads the stream slots of a block into two sides of names and port codes, and hands them out as
 * heap texts and caller arrays. ReadSide does the reading for both directions, each with its own
 * slot table; ReadBlockStreams joins the two sides, fills in a pseudo stream where just one is
 * empty, and looks for a name shared by both. The Diagram queries test the size of a side before
 * writing its port codes, since the caller's arrays come without a length.
 */
#include "process/StreamConnections.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "model/Codes.h"
#include "model/StreamList.h"

namespace blockflow::detail {

namespace {

// Table order decides the port code of a name found in several slots: a stream in both "Feed 1"
// and "INLET STREAM" is listed once, with PORT_FEED.
struct StreamSlot {
  const char* slot;
  int portCode;
};

constexpr StreamSlot kInletSlots[] = {
    {"Feed 1", PORT_FEED},
    {"Feed 2", PORT_FEED},
    {"Feed 3", PORT_FEED},
    {"Feed 4", PORT_FEED},
    {"HOT INLET STREAM", PORT_INLET},
    {"COLD INLET STREAM", PORT_INLET},
    {"SHELL INLET STREAM", PORT_INLET},
    {"TUBE INLET STREAM", PORT_INLET},
    {"SIDE EXCHANGER EXIT STREAM", PORT_INLET},
    {"INLET STREAM", PORT_INLET},
};

constexpr StreamSlot kOutletSlots[] = {
    {"Overhead liquid product", PORT_OVHD_LIQUID},
    {"Overhead water product", PORT_OVHD_WATER},
    {"Overhead vapor product", PORT_OVHD_VAPOR},
    {"Bottoms Product", PORT_BOTTOMS},
    {"HOT EXIT STREAM", PORT_OUTLET},
    {"COLD EXIT STREAM", PORT_OUTLET},
    {"SHELL EXIT STREAM", PORT_OUTLET},
    {"TUBE EXIT STREAM", PORT_OUTLET},
    {"DECANTER INLET STREAM", PORT_OUTLET},
    {"SIDE EXCHANGER INLET STREAM", PORT_OUTLET},
    {"EXIT STREAM", PORT_OUTLET},
};

// A number names the stream written as that whole number, rounded half away from zero.
std::string NumberName(double value) {
  const double whole = std::round(value);
  // Converting a double outside the int range is undefined, so larger values are printed as
  // doubles below. The int path also drops a negative zero: -0.4 rounds to -0.0 and names "0", not
  // "-0".
  if (whole >= -2147483648.0 && whole <= 2147483647.0) {
    return std::to_string(static_cast<int>(whole));
  }
  // Callers pass finite values only; the largest double has 309 digits, which fits with sign and
  // terminator.
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", whole);
  return text;
}

// Every non-empty line of `text` names one stream.
void AddTextNames(const char* text, std::vector<std::string>& names) {
  if (!text) return;
  const char* line = text;
  for (;;) {
    // "A\n\nB" gives "A" and "B": the empty line is dropped, and the last line needs no newline.
    const char* end = std::strchr(line, '\n');
    const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
    if (length > 0) names.emplace_back(line, length);
    if (!end) return;
    line = end + 1;
  }
}

template <std::size_t N>
StreamSide ReadSide(CzoODB* odb, const char* block, const StreamSlot (&slots)[N]) {
  StreamSide side;
  if (!odb || !block) return side;
  std::unordered_set<std::string> listed;
  CzoSlot value(nullptr, 0);
  for (const StreamSlot& slot : slots) {
    std::vector<std::string> names;
    // One value object serves all slots, so it is emptied before each read to keep the previous
    // slot's content from being taken for this one's.
    value.Clear();
    if (odb->GetValue(block, slot.slot, value, 0)) {
      if (value.IsList()) {
        const CStrList list = value.List();
        for (int i = 0; i < list.GetLength(); ++i) AddTextNames(list.GetTextAt(i), names);
      } else if (value.IsText()) {
        AddTextNames(value.Text(), names);
      } else if (value.IsNumber() && std::isfinite(value.Number())) {
        names.push_back(NumberName(value.Number()));
      }
    } else {
      // A slot that cannot be read as a CzoSlot gets a second try as a plain number.
      double number = 0.0;
      if (odb->GetValue(block, slot.slot, number, nullptr, 0) && std::isfinite(number)) {
        names.push_back(NumberName(number));
      }
    }
    for (std::string& name : names) {
      // The set takes its own copy before the name is moved out. A repeated name skips both
      // pushes, so names and ports stay the same length and share their indexes.
      if (!listed.insert(name).second) continue;
      side.names.push_back(std::move(name));
      side.ports.push_back(slot.portCode);
    }
  }
  return side;
}

void MakePseudo(StreamSide& side, const char* prefix, const char* block, int portCode) {
  side.names.assign(1, std::string(prefix) + block);
  side.ports.assign(1, portCode);
  side.pseudo = true;
}

}  // namespace

std::string StreamSide::ListText() const {
  if (pseudo) return names.front();
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += '\n';
  }
  return text;
}

StreamSide ReadInletStreams(CzoODB* odb, const char* block) {
  return ReadSide(odb, block, kInletSlots);
}

StreamSide ReadOutletStreams(CzoODB* odb, const char* block) {
  return ReadSide(odb, block, kOutletSlots);
}

BlockStreams ReadBlockStreams(CzoODB* odb, const char* block) {
  BlockStreams streams;
  streams.inlets = ReadInletStreams(odb, block);
  streams.outlets = ReadOutletStreams(odb, block);
  // A null block leaves both sides empty and returns here, so the code below can build texts from
  // it. From here on at most one side is empty.
  if (streams.inlets.empty() && streams.outlets.empty()) return streams;
  streams.result = 1;
  if (streams.inlets.empty()) {
    MakePseudo(streams.inlets, "{i}", block, PORT_DUMMY_INLET);
  } else if (streams.outlets.empty()) {
    MakePseudo(streams.outlets, "{o}", block, PORT_DUMMY_OUTLET);
  }
  // The temporary list texts live until the call returns, so the pointers taken from them stay
  // valid during the test.
  if (StreamList::DoListsContainAnIdenticalStr(streams.outlets.ListText().c_str(),
                                               streams.inlets.ListText().c_str())) {
    streams.identical = true;
    blockflow::ReportDiagnostic(std::string("Block \"") + block + "\" possesses an input stream " +
                                "and an \noutput stream that have identical names.\n\n" +
                                "This item will be shown as a disconnected block.\n");
  }
  return streams;
}

}  // namespace blockflow::detail

namespace {

using blockflow::detail::kPortArrayEntries;
using blockflow::detail::StreamSide;

// A heap text from the C allocator, released by the caller with free().
char* HeapText(const std::string& text) {
  // Uses malloc, not new[], because the caller releases the text with free().
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

bool FitsPortArray(const StreamSide& side, const char* block, const char* what) {
  if (side.names.size() < static_cast<std::size_t>(kPortArrayEntries)) return true;
  blockflow::ReportDiagnostic(std::string("Block \"") + block + "\" has " +
                              std::to_string(side.names.size()) + " distinct " + what +
                              " streams; at most " + std::to_string(kPortArrayEntries - 1) +
                              " can be listed with their port codes.\n");
  return false;
}

void WritePorts(const StreamSide& side, int* ports) {
  for (std::size_t k = 0; k < side.ports.size(); ++k) ports[k] = side.ports[k];
}

// Takes the side by value so that an oversized one can be swapped for an empty one, which then
// yields an empty text, no port codes and 0.
int HandOutSide(StreamSide side, const char* block, const char* what, char** names, int* ports) {
  if (!FitsPortArray(side, block, what)) side = StreamSide();
  *names = HeapText(side.ListText());
  WritePorts(side, ports);
  return side.empty() ? 0 : 1;
}

}  // namespace

// No pseudo stream is made here: a block with outlets only gives an empty text and 0, where
// GetStreamNames lists "{i}" and the block name.
int Diagram::GetInStreamNames(char* block, char** inNames, int* inPorts) {
  return HandOutSide(blockflow::detail::ReadInletStreams(procODB, block), block, "inlet", inNames,
                     inPorts);
}

int Diagram::GetOutStreamNames(char* block, char** outNames, int* outPorts) {
  return HandOutSide(blockflow::detail::ReadOutletStreams(procODB, block), block, "outlet",
                     outNames, outPorts);
}

int Diagram::GetStreamNames(char* block, char** outNames, int* outPorts, char** inNames,
                            int* inPorts) {
  blockflow::detail::BlockStreams streams = blockflow::detail::ReadBlockStreams(procODB, block);
  // Both sides are tested before either result is used, so a block that is over the limit on both
  // gets both diagnostics.
  const bool outletsFit = FitsPortArray(streams.outlets, block, "outlet");
  const bool inletsFit = FitsPortArray(streams.inlets, block, "inlet");
  if (!outletsFit || !inletsFit) {
    // Refused as a whole, like a block without streams: two empty lists and 0.
    *outNames = HeapText("");
    *inNames = HeapText("");
    return 0;
  }
  WritePorts(streams.inlets, inPorts);
  WritePorts(streams.outlets, outPorts);
  // Identical names give null lists but still return 1, and the port arrays are already filled; a
  // block without streams gives two empty texts and 0. Callers must therefore check the pointers
  // as well as the result.
  if (streams.identical) {
    *outNames = nullptr;
    *inNames = nullptr;
    return streams.result;
  }
  // The inlet text stays in a local until the outlet text exists, so a failed second allocation
  // can free it and leave *inNames unset.
  char* inlets = HeapText(streams.inlets.ListText());
  try {
    *outNames = HeapText(streams.outlets.ListText());
  } catch (...) {
    std::free(inlets);
    throw;
  }
  *inNames = inlets;
  return streams.result;
}
