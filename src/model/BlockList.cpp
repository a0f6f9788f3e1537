/*
 * Keeps the diagram's blocks as one linked chain and answers name lookups and table output by
 * walking it. initlist puts the edge blocks into an empty list before equipment blocks are
 * appended behind them. The chain and the name copies are held through store_, which copies of a
 * list share, so the last holder to let go frees both.
 */
#include "model/BlockList.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "model/Codes.h"
#include "model/detail/IntrusiveList.h"
#include "shapes/Block.h"
#include "shapes/BoundaryBlocks.h"

namespace blockflow::detail {

// What the blocks of a list (and of its copies) point to and the list releases.
struct BlockListStore {
  // Each name is its own heap array, so growth of the vector moves only the owning pointers and
  // the addresses already handed out stay valid.
  std::vector<std::unique_ptr<char[]>> names;
};

}  // namespace blockflow::detail

BlockList::BlockList()
    : count(0),
      head(nullptr),
      tail(nullptr),
      procODB(nullptr),
      blkDigODB(nullptr),
      maxX(0),
      maxY(0),
      store_(std::make_shared<blockflow::detail::BlockListStore>()) {}

BlockList::BlockList(const BlockList& other)
    : count(other.count),
      head(other.head),
      tail(other.tail),
      procODB(other.procODB),
      blkDigODB(other.blkDigODB),
      maxX(other.maxX),
      maxY(other.maxY),
      store_(other.store_) {}

BlockList& BlockList::operator=(const BlockList& other) {
  // Lists that already share a store, self-assignment included, must skip the release: a sole
  // holder would delete the very chain it is about to take over.
  if (store_ != other.store_) {
    Release();
    store_ = other.store_;
  }
  count = other.count;
  head = other.head;
  tail = other.tail;
  procODB = other.procODB;
  blkDigODB = other.blkDigODB;
  maxX = other.maxX;
  maxY = other.maxY;
  return *this;
}

BlockList::~BlockList() {
  Release();
}

void BlockList::Release() {
  // The blocks go before the store, because the store holds the name texts they point to.
  if (store_.use_count() == 1) blockflow::detail::DeleteLinked(head, count);
  store_.reset();
}

void BlockList::additem(Block* block) {
  blockflow::detail::AppendLinked(head, tail, count, block);
}

void BlockList::initlist() {
  Block* right = new RightSide();
  Block* low = new LowSide();
  Block* high = new HighSide();
  Block* left = new LeftSide();
  // The reset follows the construction of the edges, so identifiers drawn while they were built do
  // not shift the numbering of later blocks.
  Block::MakeID(ID_RESET);
  additem(left);
  additem(high);
  additem(low);
  additem(right);
}

Block* BlockList::FindBlock(const char* name) {
  if (!name) return nullptr;
  for (Block* b = head; b; b = b->next) {
    if (b->name && std::strcmp(b->name, name) == 0) return b;
  }
  return nullptr;
}

void BlockList::display(const char* path) {
  if (!path) return;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return;
  static const char kLetters[] = "_ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::fprintf(file, "\n\n\n\n\n%10s%20s%20s%10s%10s\n", "Block Id", "Alpha Bid", "Block Name",
               "R. Seq", "L. Seq");
  for (Block* b = head; b; b = b->next) {
    // Negative identifiers are printed as 0.
    const int id = b->id < 0 ? 0 : b->id;
    std::fprintf(file, "%10d%20c%20s%10d%10d\n", id, kLetters[0], b->name ? b->name : "", 0, 0);
  }
  std::fclose(file);
}

char* BlockList::CopyName(const char* text) {
  if (!text) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), text, size);
  store_->names.push_back(std::move(copy));
  return store_->names.back().get();
}
