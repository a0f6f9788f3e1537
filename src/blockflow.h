#pragma once
// blockflow: draws the process flowsheet of a process model as a block-flow diagram.
// This header declares the whole exported interface, and the host-library declarations the
// interface is written against.
#include "BlockflowExport.h"
#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/odb.h"
#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Helpers.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "process/UtilityStreams.h"
#include "shapes/Block.h"
