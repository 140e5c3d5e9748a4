# The Windows build: the core over the Win32 backend, tidra-cli.exe, and the core's tests that need
# no Wine prefix, which run under Wine (the toolchain's emulator). Programs go to the top of the
# build folder, tests to tests/.

set(TIDRA_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/testdata)
include_directories(${CMAKE_SOURCE_DIR})
# The wide Win32 functions, and no min/max macros in the way of the standard library.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)

# CLI11's headers alone, for tidra-cli.exe's command line (core/app/cli.cpp): a folder of the
# build tree that links to Debian's copy, since the host's /usr/include as a whole must not reach
# the cross compiler. Link CLI11::CLI11, as the Linux build does.
set(TIDRA_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's headers (Debian's libcli11-dev)")
set(TIDRA_CLI11_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${TIDRA_CLI11_INCLUDE_DIR})
file(CREATE_LINK ${TIDRA_CLI11_HEADERS} ${TIDRA_CLI11_INCLUDE_DIR}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${TIDRA_CLI11_INCLUDE_DIR})

tidra_add_core(platform/win32 backends/win32 tidra_win32_text)
add_subdirectory(ui/win32)

# Each program's resources: the icon made from data/tidra.svg (scripts/make-windows-icon.sh), a
# manifest and the version, from the project's one version number.
enable_language(RC)
set(TIDRA_ICON ${CMAKE_BINARY_DIR}/tidra.ico)
add_custom_command(OUTPUT ${TIDRA_ICON}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-windows-icon.sh ${CMAKE_SOURCE_DIR}/data/tidra.svg ${TIDRA_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/tidra.svg ${CMAKE_SOURCE_DIR}/scripts/make-windows-icon.sh)
add_custom_target(tidra_icon DEPENDS ${TIDRA_ICON})
function(tidra_add_resources target description)
  set(TIDRA_PROGRAM ${target})
  set(TIDRA_DESCRIPTION ${description})
  set(TIDRA_MANIFEST ${CMAKE_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/app.manifest.in ${TIDRA_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/app.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${TIDRA_ICON};${TIDRA_MANIFEST}")
  add_dependencies(${target} tidra_icon)
endfunction()

# build-windows/tidra.exe: the window, on the running system's registry. A program of the GUI
# subsystem, with the wide command line.
add_executable(tidra WIN32 programs/tidra/win32_main.cpp)
target_link_libraries(tidra PRIVATE tidra_ui_win32 tidra_backend_win32)
target_link_options(tidra PRIVATE -municode)
set_target_properties(tidra PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
tidra_add_resources(tidra "Tidra registry clean-up")

# build-windows/tidra-cli.exe: the clean-ups without a window, on the running system's registry.
add_executable(tidra-cli programs/tidra-cli/win32_main.cpp)
target_link_libraries(tidra-cli PRIVATE tidra_core_app tidra_backend_win32)
# Wide arguments through wmain.
target_link_options(tidra-cli PRIVATE -municode)
set_target_properties(tidra-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
tidra_add_resources(tidra-cli "Tidra registry clean-up, command line")

# Both programs are stripped as they are linked, their debugging information kept beside them in
# X.exe.debug, which gdb finds through the program's debug link. The .debug files stay in the
# build folder; no package takes them.
foreach(program tidra tidra-cli)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program}.exe ${program}.exe.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${program}.exe.debug
            ${program}.exe
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${program}.exe.debug
    VERBATIM)
endforeach()

# The portable package: a .zip (cpack in build-windows/) holding the two programs and README.txt,
# the Windows README in Japanese and English, side by side; each .exe runs alone. README.txt is
# UTF-8 with a byte-order mark (in the source already) and CRLF line ends, so that Notepad of any
# Windows reads its Japanese.
configure_file(${CMAKE_SOURCE_DIR}/data/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
# cpack takes the programs as built; it builds nothing itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS tidra tidra-cli RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
set(CPACK_PACKAGE_NAME tidra)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Registry clean-up for Windows")
include(CPack)

# The installer: `cmake --build build-windows --target msi` makes tidra-VERSION-win64.msi with
# wixl (msitools), from data/windows/tidra.wxs.in. wixl finds the files the .wxs names (the
# programs and the icon) beside the .wxs, so it is configured into the build folder.
find_program(TIDRA_WIXL wixl)
set(TIDRA_WXS ${CMAKE_BINARY_DIR}/tidra.wxs)
set(TIDRA_MSI ${CMAKE_BINARY_DIR}/tidra-${PROJECT_VERSION}-win64.msi)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/tidra.wxs.in ${TIDRA_WXS} @ONLY)
add_custom_command(OUTPUT ${TIDRA_MSI}
  COMMAND ${TIDRA_WIXL} -a x64 -o ${TIDRA_MSI} ${TIDRA_WXS}
  DEPENDS ${TIDRA_WXS} tidra tidra-cli
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(msi DEPENDS ${TIDRA_MSI})

if(TIDRA_BUILD_TESTS)
  enable_testing()

  # GoogleTest built for the target from its sources (Debian's googletest package).
  set(TIDRA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TIDRA_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

  # The doubles and fixtures that need no Linux.
  add_library(tidra_testing STATIC testing/faulty_file_system.cpp testing/registry_tree.cpp)
  target_link_libraries(tidra_testing PUBLIC tidra_core_registry tidra_core_platform gtest)

  # Tests are found by reading the sources, not by running each program under Wine at build time.
  include(GoogleTest)
  function(tidra_add_windows_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE gtest_main gmock tidra_testing)
    target_compile_definitions(${name} PRIVATE TIDRA_TESTDATA_DIR="${TIDRA_TESTDATA_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_add_tests(TARGET ${name} TEST_LIST tests)
    # A guard against a program that hangs under Wine, far above what a test takes.
    set_tests_properties(${tests} PROPERTIES TIMEOUT 300)
  endfunction()

  set(core ${CMAKE_SOURCE_DIR}/tests/core)
  tidra_add_windows_test(text_test
    ${core}/text/command_line_test.cpp
    ${core}/text/cp932_test.cpp
    ${core}/text/compare_test.cpp
    ${core}/text/integer_text_test.cpp
    ${core}/text/line_list_test.cpp
    ${core}/text/mo_catalogue_test.cpp
    ${core}/text/translate_test.cpp
    ${core}/text/utf_test.cpp
  )
  target_link_libraries(text_test PRIVATE tidra_core_text tidra_core_platform)

  tidra_add_windows_test(registry_test
    ${core}/registry/registry_test.cpp
    ${core}/registry/winutil_test.cpp
    ${core}/registry/cleanup_test.cpp
    ${core}/registry/recording_store_test.cpp
    ${core}/registry/tree_store_test.cpp
  )
  target_link_libraries(registry_test PRIVATE tidra_core_registry)

  # The contract table against the memory store and the live registry, in a key of its own.
  tidra_add_windows_test(store_contract_test
    ${core}/registry/store_contract_test.cpp
    tests/backends/win32/win32_store_factory.cpp
  )
  target_link_libraries(store_contract_test PRIVATE tidra_core_registry tidra_backend_win32)

  # The system services and files over the Win32 API.
  tidra_add_windows_test(win32_system_test
    tests/backends/win32/win32_system_test.cpp
    tests/backends/win32/win32_cli_system_test.cpp
  )
  target_link_libraries(win32_system_test PRIVATE tidra_backend_win32)

  tidra_add_windows_test(app_test
    ${core}/app/application_title_test.cpp
    ${core}/app/setup_test.cpp
    ${core}/app/kept_names_test.cpp
    ${core}/settings/auto_ini_test.cpp
  )
  target_link_libraries(app_test PRIVATE tidra_core_app tidra_backend_win32)

  # The window and its controls, read from the real windows: Wine on a virtual X server, in a
  # prefix of its own, the whole program as one test so that one display serves every case.
  add_executable(win32_window_test tests/ui/win32/win32_window_test.cpp)
  target_link_libraries(win32_window_test PRIVATE gtest_main gmock tidra_testing tidra_ui_win32
    tidra_backend_win32 gdi32 user32)
  set_target_properties(win32_window_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME win32_window_test
    COMMAND xvfb-run -a env TIDRA_WINE_DISPLAY=1 ${CMAKE_SOURCE_DIR}/cmake/wine-emulator.sh
            ${CMAKE_BINARY_DIR}/wine-prefix-window $<TARGET_FILE:win32_window_test>)
  set_tests_properties(win32_window_test PROPERTIES TIMEOUT 300)
endif()

if(TIDRA_BUILD_TESTS)
  # The .zip that cpack makes holds the stripped tidra.exe and tidra-cli.exe and README.txt, and
  # nothing else.
  add_test(NAME windows_zip COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-zip.sh ${CMAKE_BINARY_DIR})
  # The installer installs, upgrades and uninstalls under Wine, in a prefix of its own.
  add_test(NAME windows_msi COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-msi.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(windows_msi PROPERTIES TIMEOUT 900)
  # The icon, version and manifest of both programs.
  add_test(NAME windows_resources
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-resources.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
endif()
