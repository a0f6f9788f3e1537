#pragma once
// The routing library, as the system sees it.
#include "hostapi/PointerList.h"
#include "hostapi/RoutingArea.h"
