# Runs the include check on small trees: one that keeps to the boundary
# passes, and each way of naming another core header fails it, naming the
# file and the header.
cmake_minimum_required(VERSION 3.25)

set(tree ${WORK}/tree)

# Runs the checker on the tree and compares its verdict with `expect`
# (PASS or FAIL); a failure must name `needle`.
function(run_check label expect needle)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check refused a tree that keeps to the boundary:\n${err}")
  endif()
  if(expect STREQUAL "FAIL")
    if(rc EQUAL 0)
      message(FATAL_ERROR "${label}: the check passed a tree that includes ${needle}")
    endif()
    string(FIND "${err}" "${needle}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: the refusal does not name ${needle}:\n${err}")
    endif()
  endif()
endfunction()

function(fresh_tree)
  file(REMOVE_RECURSE ${tree})
  # Boundary headers, other project headers and system headers are fine;
  # so is any core header in folders that are not checked.
  file(WRITE ${tree}/frontend/app/main_window.cpp
       "#include <vector>\n#include \"core/machine/emulator.h\"\n#include \"core/machine/callbacks.h\"\n"
       "#include \"core/types.h\"\n#include \"core/disasm/arm_disasm.h\"\n#include \"platform/ini/ini.h\"\n")
  file(WRITE ${tree}/tools/headless/run.h "#pragma once\n#include <core/machine/emulator.h>\n")
  file(WRITE ${tree}/bench/bench.cpp "#include \"bench/peer.h\"\n// #include \"core/machine/io.h\" is only a comment\n")
  file(WRITE ${tree}/tests/io/io_test.cpp "#include \"core/machine/io.h\"\n")
  file(WRITE ${tree}/core/machine/io.cpp "#include \"core/machine/io.h\"\n")
endfunction()

fresh_tree()
run_check("boundary only" PASS "")

# file | include line | what the refusal names
set(cases
  "frontend/debugger/memory_window.cpp|#include \"core/machine/memory.h\"|core/machine/memory.h"
  "tools/builder/builder.h|#  include <core/cpu/cpu_state.h>|core/cpu/cpu_state.h"
  "bench/cpu_bench.cpp|#include \"../core/machine/scheduler.h\"|core/machine/scheduler.h"
  "frontend/app/app.hpp|\t#include \"core/machine/rom_image.h\" // the cartridge|frontend/app/app.hpp"
  "tools/headless/png.c|#include \"core/disasm/deeper/table.h\"|core/disasm/deeper/table.h"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 needle)
  fresh_tree()
  file(WRITE ${tree}/${file} "// a file\n${line}\n")
  run_check("${file}" FAIL "${needle}")
endforeach()
