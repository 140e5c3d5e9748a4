# The Windows build: the parts that need nothing but standard C++, and their tests, which run
# under Wine (the toolchain's emulator). Programs go to the top of the build folder, tests to tests/.

set(TIDRA_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/testdata)
include_directories(${CMAKE_SOURCE_DIR})

add_library(tidra_integer_text STATIC core/text/integer_text.cpp)

# CLI11's headers alone, for tidra-cli.exe's command line (core/app/cli.cpp): a folder of the
# build tree that links to Debian's copy, since the host's /usr/include as a whole must not reach
# the cross compiler. Link CLI11::CLI11, as the Linux build does.
set(TIDRA_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's headers (Debian's libcli11-dev)")
set(TIDRA_CLI11_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${TIDRA_CLI11_INCLUDE_DIR})
file(CREATE_LINK ${TIDRA_CLI11_HEADERS} ${TIDRA_CLI11_INCLUDE_DIR}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${TIDRA_CLI11_INCLUDE_DIR})

if(TIDRA_BUILD_TESTS)
  enable_testing()

  # GoogleTest built for the target from its sources (Debian's googletest package).
  set(TIDRA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TIDRA_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

  # Tests are found by reading the sources, not by running each program under Wine at build time.
  include(GoogleTest)
  function(tidra_add_windows_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE gtest_main gmock)
    target_compile_definitions(${name} PRIVATE TIDRA_TESTDATA_DIR="${TIDRA_TESTDATA_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_add_tests(TARGET ${name} TEST_LIST tests)
    # A guard against a program that hangs under Wine, far above what a test takes.
    set_tests_properties(${tests} PROPERTIES TIMEOUT 300)
  endfunction()

  tidra_add_windows_test(text_test tests/core/text/integer_text_test.cpp)
  target_link_libraries(text_test PRIVATE tidra_integer_text)
endif()
