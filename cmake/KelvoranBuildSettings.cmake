# Settings fixed when the program is built. Nothing here is ever read from the environment
# at run time; the generated header <kelvoran/build_settings.hpp> carries them into the code.

set(KELVORAN_API_ORIGIN "https://api.kelvoran.com" CACHE STRING
    "The service's API origin: https, a host, optionally a port in test and demo builds")
set(KELVORAN_CONTENT_ORIGIN "https://cdn.kelvoran.com" CACHE STRING
    "The service's content-delivery origin, allowed for the front end's HTTP bridge")
set(KELVORAN_DEV_HOST "kelvoran.localhost" CACHE STRING
    "Local development host; the HTTP bridge allows http://*.<host>:8080")
set(KELVORAN_IDENTIFIER "com.kelvoran.desktop" CACHE STRING "Reverse-domain application identifier")
set(KELVORAN_UPDATER_PUBKEY "" CACHE STRING
    "Base64 of the minisign public-key file that update packages must verify against; empty refuses every package")
option(KELVORAN_TEST_BUILD "Test or demo build: honours KELVORAN_EXTRA_CA_FILE and --automation" OFF)
set(KELVORAN_EXTRA_CA_FILE "" CACHE FILEPATH
    "Test and demo builds only: a CA file trusted beside the system store")

if(KELVORAN_TEST_BUILD)
  set(_origin_re "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
else()
  set(_origin_re "^https://[A-Za-z0-9.-]+$")
  if(KELVORAN_EXTRA_CA_FILE)
    message(FATAL_ERROR "KELVORAN_EXTRA_CA_FILE is honoured only with KELVORAN_TEST_BUILD=ON")
  endif()
endif()
if(NOT KELVORAN_API_ORIGIN MATCHES "${_origin_re}")
  message(FATAL_ERROR "KELVORAN_API_ORIGIN must be https://<host> with nothing after it "
                      "(a port only in test builds); got '${KELVORAN_API_ORIGIN}'")
endif()
if(NOT KELVORAN_IDENTIFIER MATCHES "^[A-Za-z][A-Za-z0-9-]*(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "KELVORAN_IDENTIFIER must be a reverse-domain name; got '${KELVORAN_IDENTIFIER}'")
endif()

# The update feed names packages per platform; a build takes only the package of the
# architecture it is built for.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _processor)
if(_processor MATCHES "^(x86_64|amd64|x64)$")
  set(_arch x86_64)
elseif(_processor MATCHES "^(aarch64|arm64)$")
  set(_arch aarch64)
elseif(_processor MATCHES "^(i[3-6]86|x86)$")
  set(_arch i686)
elseif(_processor MATCHES "^armv7")
  set(_arch armv7)
else()
  set(_arch "${_processor}")
endif()
set(KELVORAN_UPDATE_PLATFORM "linux-${_arch}")

if(NOT KELVORAN_UPDATER_PUBKEY AND NOT KELVORAN_TEST_BUILD AND NOT KELVORAN_FUZZ)
  message(STATUS "KELVORAN_UPDATER_PUBKEY is empty: this build checks for updates but installs none")
endif()

if(KELVORAN_TEST_BUILD)
  set(KELVORAN_TEST_BUILD_VALUE true)
else()
  set(KELVORAN_TEST_BUILD_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/kelvoran/build_settings.hpp @ONLY)
add_library(kelvoran_build_settings INTERFACE)
target_include_directories(kelvoran_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
