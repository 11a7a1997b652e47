# Symbols of the module rules: the module defines exactly its EXPORTS in its dynamic symbol table (or, given
# PREFIX instead, at least one name and only names that start with it), and no object of the libraries a server
# links registers a thread-exit destructor (__cxa_thread_atexit pins a module in memory until every thread that
# used it has ended).
# cmake -DNM=nm -DMODULE=lib.so -DEXPORTS=a;b "-DARCHIVES=liba.a;libb.a" -P check_symbols.cmake
# cmake -DNM=nm -DMODULE=lib.so -DPREFIX=kt -P check_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D ${MODULE} failed")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(defined)
foreach(line IN LISTS lines)
  # "address type name"; the version node's absolute symbol is no export.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND defined ${CMAKE_MATCH_2})
  endif()
endforeach()
list(SORT defined)
if(DEFINED PREFIX)
  set(foreign ${defined})
  list(FILTER foreign EXCLUDE REGEX "^${PREFIX}")
  if(NOT defined OR foreign)
    message(FATAL_ERROR "${MODULE} defines [${defined}], expected names starting with ${PREFIX} only")
  endif()
else()
  set(expected ${EXPORTS})
  list(SORT expected)
  if(NOT defined STREQUAL expected)
    message(FATAL_ERROR "${MODULE} defines [${defined}], expected [${expected}]")
  endif()
endif()

foreach(archive IN LISTS ARCHIVES)
  execute_process(COMMAND ${NM} -u -A ${archive} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm -u ${archive} failed")
  endif()
  string(REGEX MATCHALL "[^\n]*__cxa_thread_atexit[^\n]*" found "${out}")
  if(found)
    message(FATAL_ERROR "thread-exit destructors in ${archive}:\n${found}")
  endif()
endforeach()
message(STATUS "exports [${defined}]; no thread-exit destructors in ${ARCHIVES}")
