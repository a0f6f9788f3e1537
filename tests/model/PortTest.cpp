/*
 * Checks how ports get their identifiers, what their constructors and assignment leave in the
 * fields, and who deletes them when port lists and stream lists are copied or destroyed.
 * Identifiers come from one static counter that construction advances, so exact numbers hold only
 * after a reset. A port made by a stream list stays pending there until a port list takes it or it
 * is deleted.
 */
#include <gtest/gtest.h>

#include "model/Codes.h"
#include "model/Port.h"
#include "model/StreamList.h"

namespace {

TEST(PortId, ResetNextAndPlainRead) {
  EXPECT_EQ(Port::MakeID(ID_RESET), 0);
  EXPECT_EQ(Port::MakeID(ID_NEXT), 1);
  Port made;
  EXPECT_EQ(made.id, 2);
  // An argument that is neither command reads the counter without advancing it, so 5 returns the 2
  // that `made` took.
  EXPECT_EQ(Port::MakeID(5), 2);
  EXPECT_EQ(Port::MakeID(ID_RESET + 1), 2);  // -15 is no command
  Port following(0, 0, FACE_TOP);
  EXPECT_EQ(following.id, 3);
}

TEST(PortConstruction, DefaultsAndThreeArgumentOrder) {
  Port plain;
  EXPECT_EQ(plain.next, nullptr);
  EXPECT_EQ(plain.dx, PORT_UNSET);
  EXPECT_EQ(plain.dy, PORT_UNSET);
  EXPECT_EQ(plain.face, 0);
  EXPECT_EQ(plain.status, PORT_UNSET);
  EXPECT_EQ(plain.portCode, 0);

  Port placed(-20, 15, FACE_LEFT);
  EXPECT_EQ(placed.dx, -20);
  EXPECT_EQ(placed.dy, 15);
  EXPECT_EQ(placed.face, -70);
  // This -20 is PORT_UNSET and not the dx given above, which merely has the same value.
  EXPECT_EQ(placed.status, -20);
  EXPECT_EQ(placed.portCode, 0);
}

TEST(PortConstruction, AssignmentCopiesAllSevenFields) {
  Port a(3, 4, FACE_BOTTOM);
  a.portCode = PORT_BOTTOMS;
  a.status = PORT_ATTACHED;
  Port other;
  a.next = &other;
  Port b;
  b = a;
  EXPECT_EQ(b.next, &other);
  // The identifier is copied too, so after an assignment two ports carry the same one.
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.dx, 3);
  EXPECT_EQ(b.dy, 4);
  EXPECT_EQ(b.portCode, -43);
  EXPECT_EQ(b.face, -73);
  EXPECT_EQ(b.status, -21);
  Port c;
  // Moving must act as a copy here, because `a` is read again below and has to keep its
  // identifier.
  c = std::move(a);
  EXPECT_EQ(c.id, a.id);
  EXPECT_EQ(c.next, &other);
}

TEST(CodeTables, Values) {
  const int codes[] = {ID_RESET,        ID_NEXT,          PORT_UNSET,        PORT_ATTACHED,
                       PORT_INLET,      PORT_OUTLET,      PORT_OVHD_VAPOR,   PORT_OVHD_LIQUID,
                       PORT_OVHD_WATER, PORT_FEED,        PORT_BOTTOMS,      PORT_PA_DRAW,
                       PORT_PA_RETURN,  PORT_DUMMY_INLET, PORT_DUMMY_OUTLET, FACE_LEFT,
                       FACE_TOP,        FACE_RIGHT,       FACE_BOTTOM};
  const int expected[] = {-16, -17, -20, -21, -30, -32, -35, -36, -37, -38,
                          -43, -45, -46, -47, -48, -70, -71, -72, -73};
  // Both arrays hold int, so equal byte sizes mean equal lengths; the assertion stops the test
  // before the loop could read past the shorter one.
  ASSERT_EQ(sizeof codes, sizeof expected);
  for (std::size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    EXPECT_EQ(codes[i], expected[i]) << "entry " << i;
  }
}

TEST(PortListTest, AppendsInOrder) {
  PortList list;
  EXPECT_EQ(list.getfirst(), nullptr);
  EXPECT_EQ(list.numlinks(), 0);
  Port* first = new Port();
  Port* second = new Port();
  list.additem(first);
  list.additem(second);
  EXPECT_EQ(list.numlinks(), 2);
  EXPECT_EQ(list.head, first);
  EXPECT_EQ(list.tail, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, nullptr);
}

TEST(PortListTest, DestructorStopsAfterCount) {
  // The chain is longer than count; the port beyond is not the list's.
  Port outside;
  {
    PortList list;
    list.additem(new Port());
    // Linking by hand bypasses additem, so the count stays 1. A destructor that ran on to a null
    // link would delete a stack object.
    list.head->next = &outside;
  }
  EXPECT_EQ(outside.next, nullptr);
}

TEST(PortListTest, CopiesShareTheChainAndReleaseItOnce) {
  auto* original = new PortList();
  original->additem(new Port());
  original->additem(new Port());
  PortList copy(*original);
  PortList assigned;
  assigned.additem(new Port());  // released when the assignment replaces it
  assigned = *original;
  EXPECT_EQ(copy.head, original->head);
  EXPECT_EQ(assigned.tail, original->tail);
  EXPECT_EQ(assigned.numlinks(), 2);
  // Two lists still hold the chain after this, so its ports may be deleted only when the last of
  // them goes.
  delete original;
  // The copies still reach live ports (LeakSanitizer and AddressSanitizer check the rest).
  EXPECT_EQ(copy.head->next, copy.tail);
}

TEST(PortOwnership, PortListTakesOverAStreamListPort) {
  StreamList streams;
  Port* kept = streams.MakePort(PORT_FEED);
  Port* unplaced = streams.MakePort(PORT_OUTLET);
  EXPECT_EQ(kept->portCode, PORT_FEED);
  EXPECT_EQ(streams.PendingPortCount(), 2);
  auto* ports = new PortList();
  ports->additem(kept);
  // Taking the port into `ports` lowers the pending count from 2 to 1; if both lists kept it, it
  // would be deleted twice.
  EXPECT_EQ(streams.PendingPortCount(), 1);
  delete ports;  // deletes `kept`; the stream list still owns `unplaced`
  EXPECT_EQ(streams.PendingPortCount(), 1);
  EXPECT_EQ(unplaced->portCode, PORT_OUTLET);
}

TEST(PortOwnership, PortDeletedByItsMakerLeavesTheStreamList) {
  StreamList streams;
  Port* port = streams.MakePort(PORT_INLET);
  // The deletion has to withdraw the port from `streams`, whose destructor would otherwise meet a
  // dangling pointer.
  delete port;
  EXPECT_EQ(streams.PendingPortCount(), 0);
}

TEST(PortOwnership, AttachedPortOutlivesTheStreamList) {
  // Declared outside the inner block so that it is still alive when the stream list is destroyed.
  PortList ports;
  {
    StreamList streams;
    ports.additem(streams.MakePort(PORT_BOTTOMS));
  }
  ASSERT_NE(ports.getfirst(), nullptr);
  EXPECT_EQ(ports.getfirst()->portCode, PORT_BOTTOMS);
}

}  // namespace
