# The tests need packages that the game does not (`scripts/deps test` installs them). A plain
# `cmake -S . -B build` on a machine with only the game's packages builds the game and says in one
# line which tests it left out; `make test` sets KORVO_REQUIRE_TESTS so that none is left out there.
option(KORVO_REQUIRE_TESTS "Stop configuring when a test package is missing, instead of leaving its tests out" OFF)

find_package(GTest QUIET)
find_program(KORVO_CLANG_FORMAT clang-format)
set(korvo_left_out)

# Appends to the list named by out the programs of the rest that are not on the PATH.
function(korvo_missing_programs out)
  set(missing ${${out}})
  foreach(tool ${ARGN})
    string(MAKE_C_IDENTIFIER "KORVO_TOOL_${tool}" var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  set(${out} ${missing} PARENT_SCOPE)
endfunction()

# Adds the tests in folder, or, where anything is missing, notes what is left out and why.
macro(korvo_tests_unless_missing folder what missing)
  if(${missing})
    list(JOIN ${missing} ", " korvo_why)
    list(APPEND korvo_left_out "${what} (no ${korvo_why})")
  else()
    add_subdirectory(${folder})
  endif()
endmacro()

if(GTest_FOUND)
  add_subdirectory(tests)
else()
  list(APPEND korvo_left_out "the game's tests (no GoogleTest)")
endif()

if(KORVO_WINDOW)
  find_package(X11 QUIET)
  set(window_missing)
  korvo_missing_programs(window_missing Xvfb xdotool xprop xwininfo desktop-file-validate appstreamcli)
  if(NOT GTest_FOUND)
    list(APPEND window_missing GoogleTest)
  endif()
  if(NOT X11_FOUND)
    list(APPEND window_missing "X11 headers")
  endif()
  korvo_tests_unless_missing(tests/window "the window's tests" window_missing)
endif()

# The fuzz targets build themselves with the sanitizers and the browser tests build the page with
# emscripten, so a sanitizer build leaves both to the plain one.
if(NOT KORVO_SANITIZE)
  add_subdirectory(tests/fuzz)
  set(web_missing)
  korvo_missing_programs(web_missing emcmake node chromium)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/web/node_modules/puppeteer-core)
    list(APPEND web_missing "puppeteer-core in tests/web/node_modules")
  endif()
  korvo_tests_unless_missing(tests/web "the browser tests" web_missing)
endif()

# The Debian package's build, checks, install and purge (tests/deb), once, in the plain build.
if(NOT KORVO_SANITIZE)
  set(deb_missing)
  korvo_missing_programs(deb_missing dpkg-buildpackage dh lintian blhc hardening-check autopkgtest faketime diffoscope)
  korvo_tests_unless_missing(tests/deb "the Debian package's tests" deb_missing)
endif()

if(NOT KORVO_CLANG_FORMAT)
  list(APPEND korvo_left_out "the formatting check (no clang-format)")
endif()

if(korvo_left_out)
  list(JOIN korvo_left_out "; " korvo_left_out)
  if(KORVO_REQUIRE_TESTS)
    message(FATAL_ERROR "Tests left out: ${korvo_left_out}. `scripts/deps test` installs what they need.")
  endif()
  message(NOTICE "Tests left out: ${korvo_left_out}. `scripts/deps test` installs what they need.")
endif()
