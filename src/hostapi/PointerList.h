#pragma once
// The routing library's link list: the system ties streams to blocks with it.
#include <memory>
#include <string>

#include "hostapi/HostExport.h"

class Stream;

// A list node. `next` is the following link in its list, null after the last; the list that
// holds a link owns it.
class BF_HOST_API Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  virtual ~Link();

  // A new link with the same content and no successor.
  virtual std::unique_ptr<Link> Copy() const;
  // Releases what the link owns besides itself; the links after it are not touched.
  virtual void DeleteChildren();
  // The block the link refers to; links of this library refer to none.
  virtual void* GetBlock() const;
  // The data the link carries: the stream for a PointerLink, null for a plain link.
  virtual void* GetData() const;

  Link* next = nullptr;
};

// A link made for one stream. The stream is not owned and never dereferenced here.
class BF_HOST_API PointerLink : public Link {
 public:
  explicit PointerLink(Stream* stream);
  ~PointerLink() override;

  std::unique_ptr<Link> Copy() const override;
  void* GetData() const override;

  Stream* GetStream() const { return stream_; }

 private:
  Stream* stream_;
};

// A link carrying the two end points of a stream line and the stream's name. The link keeps a
// copy of the name; the text passed in stays the caller's.
class BF_HOST_API StreamInfoLink : public PointerLink {
 public:
  StreamInfoLink(int startX, int startY, int endX, int endY, const char* name);
  ~StreamInfoLink() override;

  std::unique_ptr<Link> Copy() const override;
  void DeleteChildren() override;

  int StartX() const { return startX_; }
  int StartY() const { return startY_; }
  int EndX() const { return endX_; }
  int EndY() const { return endY_; }
  const char* GetName() const { return name_.c_str(); }

 private:
  int startX_;
  int startY_;
  int endX_;
  int endY_;
  std::string name_;
};

// Links in insertion order. The list owns its links and deletes them with itself.
class BF_HOST_API PointerList {
 public:
  PointerList() = default;
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;
  ~PointerList();

  // Appends `link` (taking ownership); a null link is ignored. The link's own `next` is reset.
  void AddTail(Link* link);
  void AddTail(std::unique_ptr<Link> link) { AddTail(link.release()); }
  Link* GetFirst() const { return head_; }
  int NumLinks() const { return count_; }

 private:
  Link* head_ = nullptr;
  Link* tail_ = nullptr;
  int count_ = 0;
};
