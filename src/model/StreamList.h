#pragma once
#include "BlockflowExport.h"

class CzoODB;
class Stream;

// The ordered streams of one diagram. Intrusive: streams chain through their `next`; the list
// owns them and deletes them with itself.
class BLOCKFLOW_API StreamList {
 public:
  StreamList();
  ~StreamList();
  StreamList(const StreamList&) = default;
  StreamList& operator=(const StreamList&) = default;

  void additem(Stream* stream);
  Stream* getfirst() { return head; }
  int numlinks() { return count; }

  int count;
  Stream* head;
  Stream* tail;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int* feedDx;
  int* productDx;
  int* feedDy;
  int* productDy;
};
