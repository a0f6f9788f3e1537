#pragma once
// The small negative integers the subsystems exchange: identifier counter commands, block types,
// port status, port codes and block faces.

// Commands of the identifier counters (Port::MakeID, Block::MakeID).
constexpr int ID_RESET = -16;  // set the counter to 0 and return 0
constexpr int ID_NEXT = -17;   // add 1 and return the new value

// Block types, from a block's "ITEM MODEL".
constexpr int BLOCK_VALVE = -10;
constexpr int BLOCK_FLASH = -11;
constexpr int BLOCK_COLUMN = -12;
constexpr int BLOCK_SIDESTRIPPER = -13;
constexpr int BLOCK_PUMPAROUND = -14;
constexpr int BLOCK_SIMPLE = -15;

// Port status; PORT_UNSET is also the offset of a port not placed yet.
constexpr int PORT_UNSET = -20;
constexpr int PORT_ATTACHED = -21;

// Port codes: the role a stream end plays at its block.
constexpr int PORT_INLET = -30;
constexpr int PORT_OUTLET = -32;
constexpr int PORT_OVHD_VAPOR = -35;
constexpr int PORT_OVHD_LIQUID = -36;
constexpr int PORT_OVHD_WATER = -37;
constexpr int PORT_FEED = -38;
constexpr int PORT_BOTTOMS = -43;
constexpr int PORT_PA_DRAW = -45;
constexpr int PORT_PA_RETURN = -46;
constexpr int PORT_DUMMY_INLET = -47;   // sink end of the pseudo inlet "{i}" + block
constexpr int PORT_DUMMY_OUTLET = -48;  // source end of the pseudo outlet "{o}" + block

// Block faces.
constexpr int FACE_LEFT = -70;
constexpr int FACE_TOP = -71;
constexpr int FACE_RIGHT = -72;
constexpr int FACE_BOTTOM = -73;
