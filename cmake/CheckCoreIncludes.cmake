# Keeps the machine behind its boundary: fails when a source file under the
# checked folders includes a core header other than the boundary's own
# (core/machine/emulator.h, core/machine/callbacks.h, core/types.h and the
# disassembler's headers under core/disasm/).
#
#   cmake -DROOT=<source tree> [-DDIRS=frontend;tools;bench] -P CheckCoreIncludes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "CheckCoreIncludes: ROOT is not set")
endif()
if(NOT DEFINED DIRS)
  set(DIRS frontend tools bench)
endif()

set(allowed "^core/(machine/emulator\\.h|machine/callbacks\\.h|types\\.h|disasm/[^/]+\\.h)$")
set(violations "")
foreach(dir IN LISTS DIRS)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       ${ROOT}/${dir}/*.c ${ROOT}/${dir}/*.cc ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.cxx
       ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.hh ${ROOT}/${dir}/*.hpp ${ROOT}/${dir}/*.inl)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*core/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      # A path that climbs out of its folder ("../core/...") names the same header.
      string(REGEX REPLACE "^(\\.\\.?/)+" "" header "${header}")
      if(header MATCHES "^core/" AND NOT header MATCHES "${allowed}")
        file(RELATIVE_PATH where ${ROOT} ${source})
        string(APPEND violations "  ${where}: ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Only the boundary headers of the core may be included outside core/ "
                      "(core/machine/emulator.h, core/machine/callbacks.h, core/types.h, core/disasm/):\n"
                      "${violations}")
endif()
