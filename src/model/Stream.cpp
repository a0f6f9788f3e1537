#include "model/Stream.h"

namespace {
int g_streamCounter = 0;
}

int Stream::MakeID() { return ++g_streamCounter; }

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
