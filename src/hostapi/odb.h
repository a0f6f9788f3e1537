#pragma once
// The host's object-database library, as the system sees it.
#include "hostapi/CStrList.h"
#include "hostapi/CzoBaseMem.h"
#include "hostapi/CzoODB.h"
#include "hostapi/CzoProject.h"
