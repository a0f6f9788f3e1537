#include "hostapi/CzoBaseMem.h"

#include <atomic>
#include <new>

namespace {
std::atomic<long> g_live{0};
}  // namespace

CzoBaseMem::CzoBaseMem() = default;
CzoBaseMem::CzoBaseMem(const CzoBaseMem&) = default;
CzoBaseMem::~CzoBaseMem() = default;

// The pool argument selects nothing here: every host object comes from the global heap.
void* CzoBaseMem::operator new(std::size_t size, int /*pool*/) {
  void* p = ::operator new(size);
  ++g_live;
  return p;
}

void* CzoBaseMem::operator new(std::size_t size) {
  return CzoBaseMem::operator new(size, 0);
}

void CzoBaseMem::operator delete(void* p) noexcept {
  if (!p) return;
  --g_live;
  ::operator delete(p);
}

// Called only when a constructor run by `new (pool)` throws.
void CzoBaseMem::operator delete(void* p, int /*pool*/) noexcept {
  CzoBaseMem::operator delete(p);
}

long CzoBaseMem::LiveObjects() {
  return g_live.load();
}
