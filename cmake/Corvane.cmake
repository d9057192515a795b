# Shared build helpers.

# The program folder this build assembles: the executable's neighbours (defs.dat, language packs, skins, movies).
set(CORVANE_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)
file(MAKE_DIRECTORY ${CORVANE_PROGRAM_DIR})

if(CORVANE_CAN_RUN)
  set(CORVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CORVANE_X11_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix-x11tests)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-x11-run.sh.in ${CMAKE_BINARY_DIR}/wine-x11-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The journeys' machines: each journey executable has a prefix of its own on a virtual display
  # of its own (CORVANE_X11_PREFIX, below), so they run side by side.
  set(CORVANE_X11_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix-journeys)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-x11-run.sh.in ${CMAKE_BINARY_DIR}/wine-journey-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The toolchain names the wrapper in the source tree; point it at the configured one.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh CACHE FILEPATH "" FORCE)
endif()

# The UTF-8 code page alone (cmake/utf8-code-page.manifest) for the tests of the road the program runs
# and the demos.
configure_file(${CMAKE_SOURCE_DIR}/cmake/utf8-code-page.rc.in ${CMAKE_BINARY_DIR}/utf8-code-page.rc @ONLY)
function(corvane_utf8_code_page target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/utf8-code-page.rc)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/utf8-code-page.rc APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_SOURCE_DIR}/cmake/utf8-code-page.manifest)
endfunction()

# A shipped executable's manifest: the UTF-8 code page, the Windows versions it is built for, and the
# execution level its work needs. Windows runs a program with no level as an old one: its writes to
# the Windows folder and HKLM go unseen into the user's virtual store, or are refused.
# highestAvailable: Corvane.exe writes the hosts file, HKLM and the Windows folder, and an
# administrator's Corvane must have those rights; a standard user's still runs and is told what was
# refused. asInvoker: the delayed start-up only starts Corvane.exe.
function(corvane_program_manifest target level)
  set(CORVANE_MANIFEST_LEVEL ${level})
  set(manifest ${CMAKE_BINARY_DIR}/program-${level}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in ${manifest} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/program-${level}.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()

# corvane_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [RESOURCE_LOCK ...] [LABELS ...] [DISPLAY] [UTF8])
# One test executable, run by CTest under Wine in the 64-bit build; compiled and linked in both builds.
# DISPLAY: the test needs a real display; it runs under Xvfb with Wine's x11 driver (wine-x11-run.sh).
# JOURNEY: the test drives the real program from outside (app/journeys): on a virtual display, in a
# prefix of its own (wine-journey-run.sh, build/<target>/wineprefix-<name>). A journey runs in the
# UTF-8 code page, as the program it reads does.
# UTF8: the test runs in the UTF-8 code page, as Corvane.exe does; without it, in the machine's legacy
# ANSI code page (the road of a Windows that offers no UTF-8 code page).
# SHARDS n (journeys): the executable's tests are split into n CTest tests (<name>_1 ... <name>_n,
# GoogleTest's sharding), each on a machine and display of its own, so they run side by side.
# Journeys start first (COST): they are the longest tests, and the rest fill the cores beside them.
function(corvane_test name)
  cmake_parse_arguments(T "DISPLAY;JOURNEY;UTF8" "TIMEOUT;SHARDS" "SOURCES;LIBS;RESOURCE_LOCK;LABELS" ${ARGN})
  set(env "CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "CORVANE_PROGRAM_DIR=${CORVANE_PROGRAM_DIR}")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} corvane_testing)
  if(T_UTF8 OR T_JOURNEY)
    corvane_utf8_code_page(${name})
  endif()
  if(CORVANE_CAN_RUN)
    if(T_JOURNEY AND T_SHARDS)
      foreach(shard RANGE 1 ${T_SHARDS})
        math(EXPR index "${shard} - 1")
        corvane_add_test(${name}_${shard}
          COMMAND ${CMAKE_BINARY_DIR}/wine-journey-run.sh $<TARGET_FILE:${name}>
          ENVIRONMENT ${env} "CORVANE_X11_PREFIX=${CMAKE_BINARY_DIR}/wineprefix-${name}_${shard}"
                      "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}"
          TIMEOUT "${T_TIMEOUT}" RESOURCE_LOCK "${T_RESOURCE_LOCK}" LABELS "${T_LABELS}" COST 1000)
      endforeach()
      return()
    endif()
    if(T_JOURNEY)
      add_test(NAME ${name} COMMAND ${CMAKE_BINARY_DIR}/wine-journey-run.sh $<TARGET_FILE:${name}>)
      list(APPEND env "CORVANE_X11_PREFIX=${CMAKE_BINARY_DIR}/wineprefix-${name}")
      set_tests_properties(${name} PROPERTIES COST 1000)
    elseif(T_DISPLAY)
      add_test(NAME ${name} COMMAND ${CMAKE_BINARY_DIR}/wine-x11-run.sh $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 120)
    endif()
    # wine-run.sh reports a hang (output and backtraces) before CTest's time-out kills it silently.
    math(EXPR deadline "${T_TIMEOUT} / 2")
    list(APPEND env "CORVANE_TEST_DEADLINE=${deadline}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${env}")
    if(T_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endif()
endfunction()

# One CTest test of a sharded journey (corvane_test's SHARDS).
function(corvane_add_test test)
  cmake_parse_arguments(A "" "TIMEOUT;COST" "COMMAND;ENVIRONMENT;RESOURCE_LOCK;LABELS" ${ARGN})
  add_test(NAME ${test} COMMAND ${A_COMMAND})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  math(EXPR deadline "${A_TIMEOUT} / 2")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${A_TIMEOUT} COST ${A_COST}
    ENVIRONMENT "${A_ENVIRONMENT};CORVANE_TEST_DEADLINE=${deadline}")
  if(A_RESOURCE_LOCK)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${A_RESOURCE_LOCK}")
  endif()
  if(A_LABELS)
    set_tests_properties(${test} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# corvane_library(<target> <STATIC|SHARED|...> FOLDER <folder> SOURCES ...)
# A library of the tree. Its headers are reached as "<folder>/<file>.h" only by what links it:
# each library gets an include folder of its own in the build, holding one link to its source
# folder, so an include of a library that is not linked does not compile.
function(corvane_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

function(corvane_library target kind)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES" ${ARGN})
  add_library(${target} ${kind} ${L_SOURCES})
  corvane_include_root(${target} ${L_FOLDER})
endfunction()

# The definitions signing key (docs/DEFINITIONS-SIGNING.md). The private key signs defs.dat at
# build time and never ships; tests sign their own files with it. Give the release key with
# -DCORVANE_SIGNING_KEY=<file>; without one the 64-bit build makes a development pair in
# build/x86_64/keys/ and the 32-bit build takes that build's public key.
set(CORVANE_SIGNING_KEY "" CACHE FILEPATH "Private key blob that signs defs.dat (empty: a development key in the build folder)")
if(CORVANE_SIGNING_KEY)
  set(CORVANE_SIGNING_KEY_FILE ${CORVANE_SIGNING_KEY})
elseif(CORVANE_CAN_RUN)
  set(CORVANE_SIGNING_KEY_FILE ${CMAKE_BINARY_DIR}/keys/defs-signing.key)
else()
  set(CORVANE_SIGNING_KEY_FILE ${CORVANE_HOST_BUILD}/keys/defs-signing.key)
endif()
