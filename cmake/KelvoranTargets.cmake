# Small helpers so that every folder declares its targets the same way.

set(KELVORAN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 pairs the operator delete of Asio's coroutine frames with the wrong operator new
# when it inlines a frame's destruction; the pair is Asio's own and matches.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KELVORAN_WARNINGS -Wno-mismatched-new-delete)
endif()
if(KELVORAN_WERROR)
  list(APPEND KELVORAN_WARNINGS -Werror)
endif()

if(KELVORAN_FUZZ)
  # libstdc++ 12 gates <expected> on the C++20 concepts level, which clang 16 implements but
  # does not advertise yet.
  add_compile_options(-Wno-macro-redefined -D__cpp_concepts=202002L)
endif()

# kelvoran_library(name [STATIC|INTERFACE] SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ... INCLUDE dir
#                  [PRECOMPILE headers...])
# A library reuses the libraries' precompiled header unless PRECOMPILE names a set of its own.
function(kelvoran_library name)
  cmake_parse_arguments(ARG "INTERFACE" "INCLUDE" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;PRECOMPILE" ${ARGN})
  if(NOT ARG_INCLUDE)
    set(ARG_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  target_compile_options(${name} PRIVATE ${KELVORAN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(ARG_PRECOMPILE)
    kelvoran_own_pch(${name} ${ARG_PRECOMPILE})
  else()
    kelvoran_reuse_pch(${name} kelvoran_pch_libraries)
  endif()
endfunction()

# kelvoran_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
# One GoogleTest executable; every TEST becomes its own CTest case. The label "tsan" marks
# suites that the ThreadSanitizer build runs too. A source line "// ctest-labels: a b" adds
# labels from the test file itself. ENVIRONMENT is how a suite learns where its files are: a
# path compiled in would make the object differ in every checkout, and ccache miss it.
function(kelvoran_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(KELVORAN_FUZZ)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    if(NOT EXISTS ${source})
      continue()  # generated at build time
    endif()
    file(STRINGS ${source} label_lines REGEX "^// ctest-labels: ")
    foreach(line IN LISTS label_lines)
      string(REGEX REPLACE "^// ctest-labels: " "" line "${line}")
      string(REPLACE " " ";" line "${line}")
      list(APPEND ARG_LABELS ${line})
    endforeach()
  endforeach()
  # The ThreadSanitizer build compiles only the suites it runs.
  if(KELVORAN_TSAN_SUITES_ONLY AND NOT "tsan" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KELVORAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  kelvoran_reuse_pch(${name} kelvoran_pch_suites)
  set_property(GLOBAL APPEND PROPERTY KELVORAN_TEST_TARGETS ${name})
  # An empty LABELS value would swallow the next property name, so it is passed only when set.
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  if(ARG_ENVIRONMENT)
    string(REPLACE ";" "\\;" environment "${ARG_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT "${environment}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# kelvoran_fuzzer(name SOURCES ... LIBS ...): built only in the fuzz configuration.
function(kelvoran_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KELVORAN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY KELVORAN_FUZZERS ${name})
endfunction()

# kelvoran_benchmark(name SOURCES ... LIBS ...): a plain executable that prints ratios. One
# source each, so a precompiled header would cost them more than it saves.
function(kelvoran_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(KELVORAN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KELVORAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
