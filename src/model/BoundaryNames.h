#pragma once
#include "BlockflowExport.h"

// Names of the four edges of the drawing. Streams and blocks share these texts: they point to
// them and never copy or release them, so the pointer identifies an edge end.
extern BLOCKFLOW_API char BOUNDARY_LEFT[];   // "**LEFT**"
extern BLOCKFLOW_API char BOUNDARY_RIGHT[];  // "**RIGHT**"
extern BLOCKFLOW_API char BOUNDARY_HIGH[];   // "**HIGH**"
extern BLOCKFLOW_API char BOUNDARY_LOW[];    // "**LOW**"
