/*
 * Defines the one shared storage behind the four edge names.
 */
#include "model/BoundaryNames.h"

char BOUNDARY_LEFT[] = "**LEFT**";
char BOUNDARY_RIGHT[] = "**RIGHT**";
char BOUNDARY_HIGH[] = "**HIGH**";
char BOUNDARY_LOW[] = "**LOW**";
