# kt_add_typelib(TARGET DESCRIPTION NAMESPACE)
# Runs kt-tlbgen on DESCRIPTION (a .ktidl file) at build time, into ${CMAKE_CURRENT_BINARY_DIR}/TARGET, and gives:
# - TARGET: an INTERFACE library: the generated folder and the runtime's headers on the include path, and
#   <lib>_tables.cpp as a source of whatever links it, compiled with that target's flags (a server module's hidden
#   visibility; ktTypeLibrary is marked for export itself). A server links it; so does a test of the tables.
# - TARGET_headers: the include path alone, for hosts that compile against <lib>.h.
# - variables TARGET_DIR (the generated folder) and TARGET_DUMP (<lib>.dump) in the caller's scope.
# <lib> is the description's library name, read here at configure time; the description is a configure
# dependency, so a renamed library reconfigures.
function(kt_add_typelib target description namespace)
  get_filename_component(description ${description} ABSOLUTE)
  file(STRINGS ${description} header REGEX "^[ \t]*library[ \t]+[A-Za-z][A-Za-z0-9_]*" LIMIT_COUNT 1)
  if(NOT header MATCHES "^[ \t]*library[ \t]+([A-Za-z][A-Za-z0-9_]*)")
    message(FATAL_ERROR "kt_add_typelib(${target}): no library declaration in ${description}")
  endif()
  set(lib ${CMAKE_MATCH_1})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(outputs ${dir}/${lib}_tables.cpp ${dir}/${lib}.h ${dir}/${lib}_server.h ${dir}/${lib}.dump)
  # Instrumented builds run the generator instrumented: a leak in it fails the build.
  set(run)
  if(VARENTA_SANITIZE OR VARENTA_FUZZ)
    set(run ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${run} $<TARGET_FILE:kt-tlbgen> --namespace ${namespace} --out-dir ${dir} ${description}
    DEPENDS ${description} kt-tlbgen
    COMMENT "Generating the type library ${lib} from ${description}"
    VERBATIM)
  add_custom_target(${target}_generate DEPENDS ${outputs})

  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${dir} ${PROJECT_SOURCE_DIR}/automation/runtime/include)
  add_dependencies(${target}_headers ${target}_generate)
  add_library(${target} INTERFACE)
  target_sources(${target} INTERFACE ${dir}/${lib}_tables.cpp)
  target_link_libraries(${target} INTERFACE ${target}_headers)
  add_dependencies(${target} ${target}_generate)

  set(${target}_DIR ${dir} PARENT_SCOPE)
  set(${target}_DUMP ${dir}/${lib}.dump PARENT_SCOPE)
endfunction()
