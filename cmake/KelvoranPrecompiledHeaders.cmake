# Precompiled headers. The standard library, Boost.Asio and nlohmann/json take seconds to parse,
# and nearly every source includes them; the suites add GoogleTest and GoogleMock. Each set is
# compiled once per configuration by a small host target and reused by every target of its kind
# (REUSE_FROM), so a reusing target must compile with the host's flags: the configuration's own
# and the macros the headers test (GTEST_HAS_PTHREAD for the suites). g++ says so when they
# differ (-Winvalid-pch, an error under KELVORAN_WERROR) instead of quietly parsing the headers.
# clang builds (the fuzz configuration) go without; they still catch a source that leans on a
# precompiled header for an include of its own.
# A precompiled header holds the absolute paths of its build tree, so every source that uses it
# misses ccache from a checkout in another folder; scripts/test, whose builds start from fresh
# clones sharing one cache, turns it off (KELVORAN_PCH=OFF). In one checkout it pays.
option(KELVORAN_PCH "Precompile the heavy library headers (g++ builds)" ON)
set(KELVORAN_USE_PCH OFF)
if(KELVORAN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT KELVORAN_FUZZ)
  set(KELVORAN_USE_PCH ON)
endif()

set(KELVORAN_PCH_COMMON
  <algorithm> <array> <atomic> <chrono> <cstdint> <expected> <filesystem> <fstream>
  <functional> <future> <map> <memory> <mutex> <optional> <span> <string> <string_view>
  <system_error> <thread> <utility> <variant> <vector>
  <nlohmann/json.hpp>
  <boost/asio/any_io_executor.hpp> <boost/asio/as_tuple.hpp> <boost/asio/awaitable.hpp>
  <boost/asio/bind_cancellation_slot.hpp> <boost/asio/cancellation_signal.hpp>
  <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp> <boost/asio/io_context.hpp>
  <boost/asio/post.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
  <boost/asio/this_coro.hpp> <boost/asio/thread_pool.hpp> <boost/asio/use_awaitable.hpp>
  <boost/asio/use_future.hpp>)

# kelvoran_pch_host(name HEADERS ... LIBS ...): the target that compiles one precompiled header
# for others to reuse; LIBS give it their include folders and macros.
function(kelvoran_pch_host name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header of ${name}.\n")
  add_library(${name} OBJECT ${source})
  target_compile_options(${name} PRIVATE ${KELVORAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# kelvoran_reuse_pch(target host): target compiles with host's precompiled header.
function(kelvoran_reuse_pch target host)
  if(KELVORAN_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

# kelvoran_own_pch(target headers...): target precompiles a header set of its own.
function(kelvoran_own_pch target)
  if(KELVORAN_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

if(KELVORAN_USE_PCH)
  # ccache takes a precompiled header's contents as an input of every compile that uses it;
  # it needs -fpch-preprocess to see it when it preprocesses.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  # GTK's compile flags bring -pthread, whose _REENTRANT Boost's configuration tests: with it
  # on every compile, the GTK backend and its suites reuse the same precompiled headers.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)
  kelvoran_pch_host(kelvoran_pch_libraries HEADERS ${KELVORAN_PCH_COMMON}
    LIBS nlohmann_json::nlohmann_json Boost::headers)
  kelvoran_pch_host(kelvoran_pch_suites HEADERS ${KELVORAN_PCH_COMMON} <gtest/gtest.h> <gmock/gmock.h>
    LIBS nlohmann_json::nlohmann_json Boost::headers GTest::gmock GTest::gtest)
endif()
