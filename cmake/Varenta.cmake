# Build options and the helpers every folder uses to declare tests, benchmarks and fuzz targets.

add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 at -O3 (Release) reports impossible overlaps inside libstdc++'s string concatenation (-Wrestrict false
  # positives). They come from the library's header wherever strings are joined, in most folders of the tree, so
  # the option is the build's, but only where -O3 is.
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
# Position-independent code (the root CMakeLists.txt) lets g++ assume that any global function may be replaced at
# load time, so it stops inlining and specialising them across a file; nothing interposes the project's symbols
# (programs link them statically, modules hide them), so that freedom is given back.
add_compile_options(-fno-semantic-interposition)
if(VARENTA_WERROR)
  add_compile_options(-Werror)
endif()

if(VARENTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VARENTA_FUZZ needs clang++ (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Line tables only: the sanitizers' reports keep function, file and line, and the build is shorter. -O1, as
  # libFuzzer advises: the sanitizer checks cost more than the optimisations -O2 adds save, and it builds faster.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined $<$<CONFIG:RelWithDebInfo>:-gline-tables-only>
                      $<$<CONFIG:RelWithDebInfo>:-O1>)
  add_link_options(-fsanitize=address,undefined)
elseif(VARENTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

include_directories(${PROJECT_SOURCE_DIR})

# intercept_tls_get_addr=0: the leak check's walk of dynamic TLS crashes ("Tracer caught signal 11") once the
# client library has loaded and unloaded its engine plugins a few times in one process; our code keeps nothing
# there.
set(VARENTA_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")

# varenta_add_gtest(NAME LABEL <label> [FIREBIRD] SOURCES ... [LIBS ...])
# One executable, one CTest test; the support library provides main() and the unit start-up.
function(varenta_add_gtest name)
  cmake_parse_arguments(ARG "FIREBIRD" "LABEL;SHARDS;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "varenta_add_gtest(${name}): LABEL is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vtest GTest::gtest GTest::gmock)
  if(TARGET vtest_pch)
    target_precompile_headers(${name} REUSE_FROM vtest_pch)
  endif()
  set(labels ${ARG_LABEL})
  set(lock)
  if(ARG_FIREBIRD)
    list(APPEND labels firebird)
    # Database tests run one at a time: each isql-fb start boots the embedded engine, and where process starts
    # and page faults do not run in parallel (the virtual machines CI runs on), side by side they only multiply
    # the CPU time.
    set(lock RESOURCE_LOCK firebird)
  endif()
  # A long program runs as SHARDS tests (GoogleTest's own sharding), so that ctest -j spreads it over the cores.
  if(ARG_SHARDS AND ARG_SHARDS GREATER 1)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}_${shard} COMMAND ${name})
      set(env ${VARENTA_SANITIZER_ENV} GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard})
      set_tests_properties(${name}_${shard} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
                           ${lock})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${VARENTA_SANITIZER_ENV}" ${lock})
  endif()
endfunction()

# varenta_add_benchmark(NAME SOURCES ... [LIBS ...])
function(varenta_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# varenta_add_fuzzer(NAME LABEL <label> SOURCES ... [LIBS ...])
# Ordinary builds link the target with a replay driver and run the corpus and the regressions as a test;
# fuzz builds link libFuzzer and replay with -runs=0.
function(varenta_add_fuzzer name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set(regressions ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  if(VARENTA_FUZZ)
    # libFuzzer gives up on a folder that does not exist, and git keeps no empty folders.
    file(MAKE_DIRECTORY ${corpus} ${regressions})
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name} COMMAND ${name} -runs=0 ${corpus} ${regressions})
  else()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${corpus} ${regressions})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;${ARG_LABEL}" TIMEOUT 300
                       ENVIRONMENT "${VARENTA_SANITIZER_ENV}")
endfunction()

# varenta_add_module(NAME SOURCES ... [LIBS ...] [WHOLE_LIBS ...] EXPORTS symbol ...)
# A shared object that a host loads with RTLD_LOCAL and may unload: its code and every library it links are
# hidden (-fvisibility=hidden, --exclude-libs,ALL), so each module keeps a private copy of what it links, and a
# version script generated from EXPORTS makes exactly those symbols its interface. WHOLE_LIBS are linked whole,
# for modules that must carry every object of a library.
function(varenta_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;WHOLE_LIBS;EXPORTS" ${ARGN})
  if(NOT ARG_EXPORTS)
    message(FATAL_ERROR "varenta_add_module(${name}): EXPORTS is required")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN ARG_EXPORTS ";\n    " symbols)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${symbols};\n  local: *;\n};\n")
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           LINK_DEPENDS ${script})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${script} -Wl,--no-undefined)
  # By hand rather than CMake's WHOLE_ARCHIVE feature, which refuses a library that also comes in through
  # another one's dependencies (the engine brings the platform); linked normally as well for what they need.
  foreach(lib IN LISTS ARG_WHOLE_LIBS)
    target_link_options(${name} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_WHOLE_LIBS} ${ARG_LIBS})
endfunction()
