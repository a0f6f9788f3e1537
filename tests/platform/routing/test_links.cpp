/*
 * Checks the singly linked list and its link types: appending, walking through next, copying and
 * destruction. The list takes ownership of the links appended to it, so tests hand it heap objects
 * and keep only borrowed pointers. Links used on their own live on the stack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hostapi/PointerList.h"

namespace {

int g_destroyed = 0;

class CountedLink : public Link {
 public:
  ~CountedLink() override { ++g_destroyed; }
};

// Makes distinct non-null pointers, such as 0x1003 for n = 3, with no Stream behind them; tests
// may compare them but must not dereference them.
Stream* FakeStream(int n) {
  return reinterpret_cast<Stream*>(static_cast<uintptr_t>(0x1000 + n));
}

TEST(PointerList, StartsEmpty) {
  PointerList list;
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.NumLinks(), 0);
}

TEST(PointerList, KeepsInsertionOrderThroughNext) {
  PointerList list;
  for (int i = 0; i < 4; ++i) list.AddTail(new PointerLink(FakeStream(i)));
  EXPECT_EQ(list.NumLinks(), 4);
  int i = 0;
  for (Link* l = list.GetFirst(); l; l = l->next, ++i) {
    EXPECT_EQ(static_cast<PointerLink*>(l)->GetStream(), FakeStream(i));
  }
  EXPECT_EQ(i, 4);
}

TEST(PointerList, IgnoresNullAndResetsNextOfAppendedLink) {
  PointerList list;
  list.AddTail(static_cast<Link*>(nullptr));
  EXPECT_EQ(list.NumLinks(), 0);
  auto* stray = new Link;
  // A stack object: if AddTail kept stray->next, the list would run on into a link it does not
  // own.
  Link other;
  stray->next = &other;
  list.AddTail(stray);
  EXPECT_EQ(list.GetFirst()->next, nullptr);
  list.AddTail(std::make_unique<Link>());
  EXPECT_EQ(list.NumLinks(), 2);
}

TEST(PointerList, DestructorDeletesEveryLink) {
  g_destroyed = 0;
  {
    // The inner scope destroys the list before the count is read.
    PointerList list;
    for (int i = 0; i < 3; ++i) list.AddTail(new CountedLink);
  }
  EXPECT_EQ(g_destroyed, 3);
}

TEST(Links, DataBlockAndCopy) {
  Link plain;
  EXPECT_EQ(plain.GetData(), nullptr);
  EXPECT_EQ(plain.GetBlock(), nullptr);
  PointerLink link(FakeStream(7));
  link.next = &plain;
  EXPECT_EQ(link.GetData(), FakeStream(7));
  std::unique_ptr<Link> copy = link.Copy();
  EXPECT_EQ(copy->GetData(), FakeStream(7));
  // A copy carries the data pointer but starts detached from the chain.
  EXPECT_EQ(copy->next, nullptr);
}

TEST(Links, StreamInfoLinkKeepsItsOwnCopyOfTheName) {
  char name[] = "FEED-1";
  StreamInfoLink link(1, -61, 220, 150, name);
  // Overwrites the caller's buffer, so a link that stored only the pointer would now read "XXXX".
  std::strcpy(name, "XXXX");
  EXPECT_STREQ(link.GetName(), "FEED-1");
  EXPECT_EQ(link.StartX(), 1);
  EXPECT_EQ(link.StartY(), -61);
  EXPECT_EQ(link.EndX(), 220);
  EXPECT_EQ(link.EndY(), 150);
  EXPECT_EQ(link.GetStream(), nullptr);
  std::unique_ptr<Link> copy = link.Copy();
  auto* info = dynamic_cast<StreamInfoLink*>(copy.get());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->GetName(), "FEED-1");
  EXPECT_EQ(info->EndY(), 150);
  link.DeleteChildren();
  // With its name dropped, the link returns an empty string, not null.
  EXPECT_STREQ(link.GetName(), "");
  StreamInfoLink unnamed(0, 0, 0, 0, nullptr);
  EXPECT_STREQ(unnamed.GetName(), "");
}

}  // namespace
