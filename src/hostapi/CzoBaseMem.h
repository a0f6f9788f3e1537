#pragma once
#include <cstddef>

#include "hostapi/HostExport.h"

// Base of every host object. Host objects are made with the host allocator,
// `new (0) CzoODB(...)`, and released through their virtual destructor. The allocator keeps a
// count of live objects so tests can see that everything acquired was released.
class BF_HOST_API CzoBaseMem {
 public:
  CzoBaseMem();
  CzoBaseMem(const CzoBaseMem&);
  CzoBaseMem& operator=(const CzoBaseMem&) = default;
  virtual ~CzoBaseMem();

  static void* operator new(std::size_t size, int pool);
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, int pool) noexcept;

  // Number of host objects alive in this process.
  static long LiveObjects();
};
