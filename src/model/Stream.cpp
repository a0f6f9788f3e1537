/*
 * Holds a stream's name and ends as plain pointers and numbers streams from a process-wide
 * counter. SetName also advances a second counter, through which name lookups can notice that a
 * name may have changed.
 */
#include "model/Stream.h"

#include "model/detail/StreamNameIndex.h"

namespace {
int g_streamCounter = 0;
unsigned long g_nameChanges = 0;
}  // namespace

unsigned long blockflow::detail::StreamNameChanges() {
  return g_nameChanges;
}

int Stream::MakeID() {
  return ++g_streamCounter;
}

Stream::Stream()
    : next(nullptr),
      sourceBlock(nullptr),
      sinkBlock(nullptr),
      sourcePort(nullptr),
      sinkPort(nullptr),
      id(MakeID()),
      name(nullptr),
      sourceName(nullptr),
      sinkName(nullptr),
      utility(0) {}

Stream::Stream(int /*unused*/, char* source, char* sink) : Stream() {
  sourceName = source;
  sinkName = sink;
}

Stream::~Stream() = default;

void Stream::SetName(char* text) {
  name = text;
  // Counts each call, even one that sets the same text again. SetSource and SetSink leave the
  // counter alone, since lookups go by the stream's name.
  ++g_nameChanges;
}

void Stream::SetSource(char* text) {
  sourceName = text;
}

void Stream::SetSink(char* text) {
  sinkName = text;
}

void Stream::GetStreamData(int& streamId, char** streamName, char** source, char** sink) {
  streamId = id;
  *streamName = name;
  *source = sourceName;
  *sink = sinkName;
}

void Stream::SetUtilityStream(int flag) {
  utility = flag;
}

int Stream::IsUtilityStream() {
  return utility;
}
