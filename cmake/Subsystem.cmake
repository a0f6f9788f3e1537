# bf_subsystem(NAME SOURCES...): an object library of the system, compiled for libblockflow.
function(bf_subsystem name)
  add_library(bf_${name} OBJECT ${ARGN})
  target_link_libraries(bf_${name} PUBLIC bf_hostapi)
  target_compile_definitions(bf_${name} PRIVATE BLOCKFLOW_BUILDING)
endfunction()
