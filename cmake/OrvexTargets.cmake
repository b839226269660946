# Helpers that give every runtime library, executable and test suite the same
# shape.
#
# Engine code registers itself from static initializers (start-up table, type
# registry, module registrations). A static library only contributes the object
# files something references, so a file whose only job is to register would be
# dropped at link time. orvex_link_runtime links runtime libraries whole.

# Compile time (docs/build.md). A unity unit is one translation unit made of
# several sources, so a header is parsed and an inline template instantiated
# and compiled once per unit rather than once per file. With ORVEX_UNITY (on
# by default) every library and every test suite compiles in units sorted by
# orvex_unity_groups (cmake/OrvexUnityGroups.py). A library's units keep the
# order of its sources and link in that order, so file-scope start-up
# registrations run in the same order as file by file; a suite's file joins
# the first unit that can take it, so its tests register in another order.
# A source that cannot share a translation unit in a way the script does not
# see is listed in cmake/OrvexUnityAlone.cmake. Precompiled headers were
# measured and left out (docs/build.md).
option(ORVEX_UNITY "Compile the libraries and suites in unity units cut in file order" ON)
set(ORVEX_UNITY_BATCH_SIZE 16 CACHE STRING "Most sources in one unity translation unit")

include(OrvexUnityAlone)

# Which flavour holds each suite and check (docs/build.md). Each lives in one
# home: the plain flavour, for what a sanitizer flavour cannot run (the suites
# that embed Mono, the sample game and every check that reads it, the README's
# and the tools' checks), or the sanitizer flavours, where ASan and UBSan see
# the faults of every other suite and check. A folder names its home in
# ORVEX_TEST_HOME ("plain"; unset: the sanitizer flavours'), which its
# sub-folders inherit; a check whose command reads the sample game lives in the
# plain flavour wherever it is declared. ORVEX_HOMES are the homes this build
# holds: the plain flavour's alone with ORVEX_FLAVOUR_ROLE=plain, both with
# whole (cmake/OrvexOptions.cmake), a sanitizer flavour its own. What a build
# does not hold it does not register, and its programs leave `all`.
if(ORVEX_SANITIZE STREQUAL "")
  set(ORVEX_HOMES plain)
  if(ORVEX_FLAVOUR_ROLE STREQUAL "whole")
    list(APPEND ORVEX_HOMES sanitizer)
  endif()
else()
  set(ORVEX_HOMES sanitizer)
endif()

# The leak checker's settings for every test of the address flavour: leaks
# inside the system's own libraries (the Vulkan loader, driver and layers,
# X11), which the project cannot free, are suppressed by name
# (cmake/OrvexLeakSuppressions.txt), and the suppressions used are not
# listed at exit, so a check that reads a program's output reads it alike.
# CTest itself takes them into its environment, which every test inherits
# (the discovered suite tests and the tests of every folder, however added):
# a script included by the test list of every folder, where a CTest run may
# start, appends them to the user's LSAN_OPTIONS once.
if(ORVEX_SANITIZE STREQUAL "address")
  set(_orvex_lsan_options
    "suppressions=${PROJECT_SOURCE_DIR}/cmake/OrvexLeakSuppressions.txt:print_suppressions=0")
  set(_orvex_lsan_script "${CMAKE_BINARY_DIR}/orvex-sanitizer-environment.cmake")
  file(WRITE "${_orvex_lsan_script}"
    "# The leak checker's settings of every test (cmake/OrvexTargets.cmake).\n"
    "set(options [==[${_orvex_lsan_options}]==])\n"
    "if(\"\$ENV{LSAN_OPTIONS}\" STREQUAL \"\")\n"
    "  set(ENV{LSAN_OPTIONS} \"\${options}\")\n"
    "else()\n"
    "  string(FIND \"\$ENV{LSAN_OPTIONS}\" \"\${options}\" at)\n"
    "  if(at EQUAL -1)\n"
    "    set(ENV{LSAN_OPTIONS} \"\$ENV{LSAN_OPTIONS}:\${options}\")\n"
    "  endif()\n"
    "endif()\n")
  # Once every folder is known.
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _orvex_include_sanitizer_environment)
endif()

function(_orvex_include_sanitizer_environment)
  set(folders "${PROJECT_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_directory_property(subfolders DIRECTORY "${folder}" SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    set_property(DIRECTORY "${folder}" APPEND PROPERTY TEST_INCLUDE_FILES "${_orvex_lsan_script}")
  endwhile()
endfunction()

# The absolute paths of a target's C++ sources, in its order (generator
# expressions left out).
function(_orvex_cxx_sources out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(paths "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND paths "${path}")
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# orvex_unity_groups(<target> LIBRARY|SUITE)
# Unity translation units for a target: cmake/OrvexUnityGroups.py sorts the
# target's sources into units of at most ORVEX_UNITY_BATCH_SIZE files whose
# file-scope names, using-declarations, `using namespace` directives and
# macros set ahead of an #include do not meet (a library's in runs that keep
# its order, a suite's each into the first unit that takes it), and writes
# them into the build folder. The units replace the sources in the build (the
# sources stay in the target, marked HEADER_FILE_ONLY). A file with compile options of its
# own, or listed in cmake/OrvexUnityAlone.cmake, is a unit by itself with its
# options. A library's functions of external linkage are taken for the
# definitions of what its headers declare; a suite's file-scope helpers are
# not (SUITE). The sort runs at configure time (tools/test configures before
# every build; adding or removing a source edits a CMakeLists.txt, which
# configures again): a name added since that clashes with a neighbour in its
# unit fails that unit until cmake configures again.
function(orvex_unity_groups target kind)
  get_property(targets GLOBAL PROPERTY ORVEX_UNITY_GROUP_TARGETS)
  if(NOT targets)
    # One sort for every target, once every folder has added its sources.
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _orvex_unity_groups)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEX_UNITY_GROUP_TARGETS ${target})
  string(TOLOWER "${kind}" kind)
  set_property(TARGET ${target} PROPERTY ORVEX_UNITY_KIND ${kind})
  if(NOT ORVEX_UNITY)
    return()
  endif()
  if(NOT ORVEX_PYTHON)
    find_program(ORVEX_PYTHON python3 REQUIRED)
  endif()
  # GCC takes a unit's files for headers and warns about every class whose
  # base or member lives in an anonymous namespace (a gtest fixture there is
  # the usual case), which only matters for a header shared between
  # translation units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The files of a suite that declare a test, split by whether a line of the
# file matches `regex`: the matching ones in `matched`, the rest in `unmatched`.
function(_orvex_split_test_files suite regex matched unmatched)
  _orvex_cxx_sources(paths ${suite})
  set(yes "")
  set(no "")
  foreach(path IN LISTS paths)
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" tests REGEX "${ORVEX_TEST_LINE}")
    if(NOT tests)
      continue()
    endif()
    file(STRINGS "${path}" lines REGEX "${regex}")
    if(lines)
      list(APPEND yes "${path}")
    else()
      list(APPEND no "${path}")
    endif()
  endforeach()
  set(${matched} ${yes} PARENT_SCOPE)
  set(${unmatched} ${no} PARENT_SCOPE)
endfunction()

# The thread-sanitizer flavour runs a suite's threading tests alone, so it
# compiles only the suite's files that declare one and its files that declare
# no test (fixtures, helpers); the rest stay in the target as headers.
# ThreadSuiteSelection (tests/tools) proves, where whole suites are built,
# that every threading test comes from a file this selection keeps.
function(_orvex_keep_thread_parts)
  if(NOT ORVEX_SANITIZE STREQUAL "thread")
    return()
  endif()
  get_property(suites GLOBAL PROPERTY ORVEX_HELD_SUITES)
  foreach(suite IN LISTS suites)
    _orvex_split_test_files(${suite} "${ORVEX_THREAD_TEST_LINE}" kept left)
    if(left)
      set_source_files_properties(${left} TARGET_DIRECTORY ${suite} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
  endforeach()
endfunction()

set(_ORVEX_UNIT_PROPERTIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)

function(_orvex_unity_groups)
  _orvex_keep_thread_parts()
  if(NOT ORVEX_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY ORVEX_UNITY_GROUP_TARGETS)
  set(arguments "")
  set(alone "")
  foreach(target IN LISTS targets)
    _orvex_cxx_sources(paths ${target})
    set(candidates "")
    foreach(path IN LISTS paths)
      get_source_file_property(header "${path}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      if(header OR NOT EXISTS "${path}")
        continue()
      endif()
      list(APPEND candidates "${path}")
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(relative IN_LIST ORVEX_UNITY_ALONE)
        list(APPEND alone "${path}")
      endif()
      foreach(property IN LISTS _ORVEX_UNIT_PROPERTIES)
        get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
        if(value)
          list(APPEND alone "${path}")
        endif()
      endforeach()
    endforeach()
    set(list_file "${CMAKE_BINARY_DIR}/CMakeFiles/${target}.unity-sources")
    list(JOIN candidates "\n" text)
    file(WRITE "${list_file}" "${text}\n")
    get_target_property(kind ${target} ORVEX_UNITY_KIND)
    list(APPEND arguments ${kind} "${list_file}" "${CMAKE_BINARY_DIR}/unity/${target}"
         "${CMAKE_BINARY_DIR}/CMakeFiles/${target}.unity-units")
  endforeach()
  set(alone_file "${CMAKE_BINARY_DIR}/CMakeFiles/unity-alone")
  list(JOIN alone "\n" text)
  file(WRITE "${alone_file}" "${text}\n")
  execute_process(
    COMMAND ${ORVEX_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/OrvexUnityGroups.py ${ORVEX_UNITY_BATCH_SIZE}
            ${PROJECT_SOURCE_DIR} ${alone_file} ${arguments}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/OrvexUnityGroups.py failed")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/OrvexUnityGroups.py)
  foreach(target IN LISTS targets)
    file(STRINGS "${CMAKE_BINARY_DIR}/CMakeFiles/${target}.unity-units" lines)
    foreach(line IN LISTS lines)
      string(REPLACE "|" ";" members "${line}")
      list(POP_FRONT members unit)
      target_sources(${target} PRIVATE "${unit}")
      set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      list(LENGTH members count)
      if(count EQUAL 1)
        foreach(property IN LISTS _ORVEX_UNIT_PROPERTIES)
          get_source_file_property(value "${members}" TARGET_DIRECTORY ${target} ${property})
          if(value)
            set_source_files_properties("${unit}" TARGET_DIRECTORY ${target} PROPERTIES ${property} "${value}")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endfunction()

# orvex_add_library(<area> [DEPENDS <orvex libs>...] [LIBS <external libs>...])
# Creates the static library orvex_<area> rooted at the current source folder.
# Sources are added by the sub-folders with target_sources.
function(orvex_add_library area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  set(target orvex_${area})
  add_library(${target} STATIC)
  target_compile_options(${target} PRIVATE ${ORVEX_WARNING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS} Threads::Threads)
  orvex_unity_groups(${target} LIBRARY)
endfunction()

# orvex_link_runtime(<target> <orvex libs>...)
# Links runtime libraries whole, so every static registration survives: the
# object files of each named library and of every runtime library it pulls in
# go into the link once, as objects. The archives stay on the link line for
# their usage requirements (include folders, outside libraries) but add
# nothing, since every symbol they hold is already defined. A library listed
# twice under --whole-archive would be defined twice, which only some linkers
# forgive; objects listed once link the same with every linker.
function(orvex_link_runtime target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  # The closure is taken at the end of the configure step, when every
  # library's own dependencies are known.
  # (EVAL, since a deferred call expands its arguments only when it runs.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _orvex_link_runtime_objects ${target} ${ARGN})")
endfunction()

# Every orvex_* library reachable from the given ones, each once.
function(_orvex_runtime_closure out)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib} OR NOT lib MATCHES "^orvex_")
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_orvex_link_runtime_objects target)
  _orvex_runtime_closure(libs ${ARGN})
  foreach(lib IN LISTS libs)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
  endforeach()
endfunction()

# GoogleTest filter of the threading tests: every test whose suite or test
# name contains one of these words carries the `threads` label as well, and
# the thread-sanitizer flavour runs those alone (ctest -L threads). Name
# threading suites accordingly.
set(ORVEX_THREAD_TEST_FILTER "*Thread*:*Lock*:*Mutex*:*Semaphore*:*Stream*:*Job*:*Ring*:*Concurren*")

# orvex_thread_tests builds what the `threads` tests run and nothing else: the
# thread-sanitizer flavour builds this target alone. A suite joins when one of
# its sources declares a test whose line names a word of the filter; a test
# labelled `threads` with orvex_add_probe_test brings the program it runs. ThreadSuiteSelection
# (tests/tools) proves, in the plain flavour, that no suite left out holds a
# threading test.
add_custom_target(orvex_thread_tests)
string(REPLACE "*" "" _orvex_thread_words "${ORVEX_THREAD_TEST_FILTER}")
string(REPLACE ":" "|" _orvex_thread_words "${_orvex_thread_words}")
set(ORVEX_THREAD_TEST_LINE
  "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\\(.*(${_orvex_thread_words})")

# orvex_suite_runs(<suite> <program> <file>...): the suite's tests in the
# given files run <program>, which is built before the suite. The
# thread-sanitizer flavour compiles only a suite's files that hold a threading
# test (_orvex_keep_thread_parts), so there the program is built only when one
# of the files holds one.
function(orvex_suite_runs suite program)
  if(ORVEX_SANITIZE STREQUAL "thread")
    set(needed OFF)
    foreach(file IN LISTS ARGN)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
      file(STRINGS "${file}" lines REGEX "${ORVEX_THREAD_TEST_LINE}")
      if(lines)
        set(needed ON)
      endif()
    endforeach()
    if(NOT needed)
      return()
    endif()
  endif()
  add_dependencies(${suite} ${program})
endfunction()

# orvex_build_with_suite(<suite> <program>...): programs that checks beside
# the suite run from outside (not the suite's own tests) are built with it.
# The thread-sanitizer flavour runs none of those checks (a check labelled
# `threads` brings its program itself, _orvex_select_thread_probe) and
# leaves them out.
function(orvex_build_with_suite suite)
  if(NOT ORVEX_SANITIZE STREQUAL "thread")
    add_dependencies(${suite} ${ARGN})
  endif()
endfunction()

function(_orvex_select_thread_suite name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}")
    file(STRINGS "${source}" lines REGEX "${ORVEX_THREAD_TEST_LINE}")
    if(lines)
      add_dependencies(orvex_thread_tests ${name})
      set_property(GLOBAL APPEND PROPERTY ORVEX_THREAD_SUITES ${name})
      return()
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORVEX_OTHER_SUITES ${name})
endfunction()

# The program of a probe test labelled `threads` (called at the end of the
# test's folder, once its properties are set).
function(_orvex_select_thread_probe test program)
  get_test_property(${test} LABELS labels)
  if("threads" IN_LIST labels AND TARGET ${program})
    add_dependencies(orvex_thread_tests ${program})
  endif()
endfunction()

# ThreadSuiteSelection, over the suites this build registers: each suite left
# out of orvex_thread_tests lists no test under the threading filter, and each
# suite in it lists such tests only from the files the thread-sanitizer
# flavour compiles (_orvex_keep_thread_parts). Called once every suite is
# declared, in the plain and address flavours.
function(orvex_add_thread_selection_test)
  get_property(others GLOBAL PROPERTY ORVEX_OTHER_SUITES)
  get_property(held GLOBAL PROPERTY ORVEX_HELD_SUITES)
  if(NOT held)
    return()
  endif()
  find_program(ORVEX_PYTHON python3 REQUIRED)
  set(text "")
  foreach(suite IN LISTS held)
    if(NOT suite IN_LIST others)
      _orvex_split_test_files(${suite} "${ORVEX_THREAD_TEST_LINE}" paths unused)
      set(kept "")
      foreach(path IN LISTS paths)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        list(APPEND kept "${relative}")
      endforeach()
      list(JOIN kept "," kept)
      string(APPEND text "threads\t$<TARGET_FILE:${suite}>\t${kept}\n")
    else()
      string(APPEND text "none\t$<TARGET_FILE:${suite}>\t\n")
    endif()
  endforeach()
  set(manifest "${CMAKE_BINARY_DIR}/thread-suite-selection.txt")
  file(GENERATE OUTPUT "${manifest}" CONTENT "${text}")
  add_test(NAME ThreadSuiteSelection
    COMMAND ${ORVEX_PYTHON} ${PROJECT_SOURCE_DIR}/tests/tools/thread_suite_selection.py
            "${ORVEX_THREAD_TEST_FILTER}" "${manifest}")
  set_tests_properties(ThreadSuiteSelection PROPERTIES ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# orvex_add_test_suite(<name> LABEL <label>... LIBS <orvex libs>... [EXTRA <other libs>...])
# One GoogleTest executable, registered test by test with CTest, every test
# labelled with the library it tests (core, files, serialization,
# objectmodel, store, mono; a library of several areas gives each area's
# label) and the threading ones with `threads` too; outside the thread
# flavour also once whole (<name>.whole). Sources are added by the test
# sub-folders with target_sources. Its home is its folder's (ORVEX_TEST_HOME);
# a build that does not hold it leaves it unregistered and out of `all`,
# except for the files of its tests that the sanitizer flavours leave out
# (_orvex_register_plain_part).
function(orvex_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LABEL;LIBS;EXTRA" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "orvex_add_test_suite(${name}): LABEL <library> is required")
  endif()
  add_executable(${name})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  orvex_link_runtime(${name} ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${ARG_EXTRA} GTest::gtest GTest::gmock orvex_test_main)
  orvex_unity_groups(${name} SUITE)
  set_property(TARGET ${name} PROPERTY ORVEX_SUITE_LABELS "${ARG_LABEL}")
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _orvex_select_thread_suite ${name})")
  set(home sanitizer)
  if(ORVEX_TEST_HOME STREQUAL "plain")
    set(home plain)
  endif()
  if(home IN_LIST ORVEX_HOMES)
    _orvex_register_suite(${name})
  elseif("plain" IN_LIST ORVEX_HOMES)
    # Once the sub-folders have added the suite's sources.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _orvex_register_plain_part ${name})")
  endif()
endfunction()

# Registers a suite's tests with CTest (in the suite's folder).
function(_orvex_register_suite name)
  get_target_property(labels ${name} ORVEX_SUITE_LABELS)
  # Two discoveries over complementary filters, so each test is registered
  # once. Discovery splits property values at ';', so the labels (several
  # where one library holds several areas, `threads` for the threading tests,
  # `single` for every test run alone) come from a script CTest runs after the
  # discovered lists. tools/test runs the `single` tests in the thread flavour
  # only (the threading ones) and every suite once whole elsewhere; `ctest -R
  # <test>` runs one test alone in any build.
  set(environment "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${name} TEST_FILTER "-${ORVEX_THREAD_TEST_FILTER}" TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
  gtest_discover_tests(${name} TEST_FILTER "${ORVEX_THREAD_TEST_FILTER}" TEST_LIST ${name}_THREAD_TESTS
    DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_thread_labels.cmake")
  # In the address flavour a test run alone skips the leak check at exit: the
  # suite's whole run (below) runs every test in one process and checks for
  # leaks once, so a leak is still reported, and each of thousands of
  # single-test processes no longer scans its heap.
  set(single "")
  if(ORVEX_SANITIZE STREQUAL "address")
    set(single " ENVIRONMENT_MODIFICATION \"ASAN_OPTIONS=string_append::detect_leaks=0\"")
  endif()
  file(WRITE "${script}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};single\"${single})\n"
    "endforeach()\n"
    "foreach(test IN LISTS ${name}_THREAD_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};threads;single\"${single})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  set_property(GLOBAL APPEND PROPERTY ORVEX_HELD_SUITES ${name})
  # The whole executable in one process as well: a test that leaves state
  # behind for the next one fails here though it passes alone. Not in the
  # thread flavour, which runs the tests labelled `threads` alone and builds
  # only their suites; labelled with the library only.
  if(NOT ORVEX_SANITIZE STREQUAL "thread")
    add_test(NAME ${name}.whole COMMAND ${name})
    # A whole suite runs as long as all its tests together.
    set_tests_properties(${name}.whole PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}" TIMEOUT 1800)
  endif()
endfunction()

# A line that declares a test, and a preprocessor condition on the sanitizer
# build (ORVEX_MEMORY_PASSTHROUGH, ORVEX_SANITIZER_*, __SANITIZE_*__): a suite
# file with both holds tests the sanitizer flavours compile out or skip (the
# memory manager's own allocators, which those flavours replace by malloc;
# the crash handler, whose signal the sanitizer takes).
set(ORVEX_TEST_LINE
  "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\\(")
set(ORVEX_SANITIZER_CONDITION_LINE
  "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*(ORVEX_MEMORY_PASSTHROUGH|ORVEX_SANITIZER_|__SANITIZE_)")

# A suite of the sanitizer flavours in the plain flavour beside them: if some
# of its files hold tests those flavours leave out, the suite is built from
# those files and its files that declare no test (fixtures, helpers), and
# registered; the tests of those files run in both flavours.
function(_orvex_register_plain_part name)
  _orvex_split_test_files(${name} "${ORVEX_SANITIZER_CONDITION_LINE}" plain others)
  if(NOT plain)
    return()
  endif()
  set_source_files_properties(${others} TARGET_DIRECTORY ${name} PROPERTIES HEADER_FILE_ONLY ON)
  _orvex_register_suite(${name})
endfunction()

# The home of a check with the given command (plain: its folder's
# ORVEX_TEST_HOME, or the command reads the sample game) and the programs it
# runs: the command's first word where it names a target, every
# $<TARGET_FILE:...> in it, and the sample where it reads the sample's folder.
# The programs are noted as held or as another flavour's.
function(_orvex_check_home out)
  set(home sanitizer)
  if(ORVEX_TEST_HOME STREQUAL "plain")
    set(home plain)
  endif()
  list(GET ARGN 0 programs)
  foreach(arg IN LISTS ARGN)
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" files "${arg}")
    foreach(file IN LISTS files)
      string(REGEX REPLACE "^\\$<TARGET_FILE:(.+)>$" "\\1" program "${file}")
      list(APPEND programs ${program})
    endforeach()
    string(FIND "${arg}" "${ORVEX_SAMPLE_DIR}/" at)
    if(ORVEX_SAMPLE_DIR AND (arg STREQUAL ORVEX_SAMPLE_DIR OR at EQUAL 0))
      list(APPEND programs sample)
    endif()
  endforeach()
  if("sample" IN_LIST programs OR "sample-data" IN_LIST programs)
    set(home plain)
  endif()
  if(home IN_LIST ORVEX_HOMES)
    set_property(GLOBAL APPEND PROPERTY ORVEX_HELD_PROGRAMS ${programs})
  else()
    set_property(GLOBAL APPEND PROPERTY ORVEX_OTHER_PROGRAMS ${programs})
  endif()
  set(${out} ${home} PARENT_SCOPE)
endfunction()

# orvex_place_test_programs(<folder>...)
# At the end of the configure step: of the targets of the given folders (and
# their sub-folders), a suite this build does not register, a program that
# only the checks of another flavour run, and a program no check runs (a
# developer's probe, a helper library) whose folder's home is another
# flavour's, leave `all`. What a held target links or depends on is built
# all the same.
function(orvex_place_test_programs)
  get_property(held GLOBAL PROPERTY ORVEX_HELD_PROGRAMS)
  get_property(held_suites GLOBAL PROPERTY ORVEX_HELD_SUITES)
  get_property(other GLOBAL PROPERTY ORVEX_OTHER_PROGRAMS)
  list(APPEND held ${held_suites})
  set(folders ${ARGN})
  while(folders)
    list(POP_FRONT folders folder)
    get_directory_property(subfolders DIRECTORY "${folder}" SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_directory_property(home DIRECTORY "${folder}" DEFINITION ORVEX_TEST_HOME)
    if(NOT home)
      set(home sanitizer)
    endif()
    get_directory_property(targets DIRECTORY "${folder}" BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY" AND NOT target STREQUAL "sample")
        continue()
      endif()
      get_target_property(suite ${target} ORVEX_SUITE_LABELS)
      if(target IN_LIST held)
        continue()
      elseif(suite OR target IN_LIST other OR NOT home IN_LIST ORVEX_HOMES)
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
      endif()
    endforeach()
  endwhile()
endfunction()

# orvex_add_probe_test(<name> LABEL <label>... COMMAND <command>... [PROPERTIES <property> <value>...])
# A check that runs a developer probe from outside, labelled like the suites
# (with each area it checks); it sees the test temporary folder as they do.
# PROPERTIES are further test properties (a skip code, pass and fail
# expressions, a time-out), each value taken whole. Its home is its folder's,
# or the plain flavour when it reads the sample game (_orvex_check_home); a
# build that does not hold it does not register it.
function(orvex_add_probe_test name)
  # The arguments up to PROPERTIES; after it, property and value pairs.
  set(head "")
  set(properties "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    if(properties OR ARGV${i} STREQUAL "PROPERTIES")
      list(APPEND properties ${i})
    else()
      list(APPEND head "${ARGV${i}}")
    endif()
  endforeach()
  cmake_parse_arguments(ARG "" "" "LABEL;COMMAND" ${head})
  _orvex_check_home(home ${ARG_COMMAND})
  if(NOT home IN_LIST ORVEX_HOMES)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  # The program it runs: the command's first word, or a program a script in
  # front of it is given ($<TARGET_FILE:...>).
  list(GET ARG_COMMAND 0 program)
  set(programs ${program})
  foreach(word IN LISTS ARG_COMMAND)
    if(word MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
      list(APPEND programs ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(program IN LISTS programs)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _orvex_select_thread_probe ${name} ${program})")
  endforeach()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}"
    ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  list(POP_FRONT properties)
  while(properties)
    list(POP_FRONT properties property value)
    set_tests_properties(${name} PROPERTIES "${ARGV${property}}" "${ARGV${value}}")
  endwhile()
endfunction()

# orvex_add_vulkan_test_modules(<variable> <folder> <source>:<array>...)
# The GLSL programs of checks that draw on the Vulkan device: each source
# compiled by glslangValidator into <folder>/<file name>.h as the word array
# <array> (--vn); the headers' paths go into <variable>.
function(orvex_add_vulkan_test_modules variable folder)
  set(headers)
  foreach(module ${ARGN})
    string(REPLACE ":" ";" module ${module})
    list(GET module 0 source)
    list(GET module 1 array)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${folder}/${name}.h
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${ORVEX_GLSLANG_VALIDATOR} -V --target-env vulkan1.0 --quiet --vn ${array}
        -o ${folder}/${name}.h ${source}
      DEPENDS ${source}
      COMMENT "Compiling the Vulkan test program ${name}"
      VERBATIM)
    list(APPEND headers ${folder}/${name}.h)
  endforeach()
  set(${variable} ${headers} PARENT_SCOPE)
endfunction()

# orvex_add_game_script_check(<name> LABEL <label> CLASS <[Namespace.]Class>
#                             SCRIPTS <file.cs>... CHECK <check.py> [ARGS <arg>...]
#                             [PYTHON <interpreter>])
# A check from outside with its own game script: the scripts are compiled
# against the engine assembly into the game assembly (named
# Assembly-CSharp, as the player looks scripts up by assembly name, in a
# folder of the check's own), and <check.py> (which
# imports tests/tools/game_script.py) lays out the sample with CLASS on the
# cube, plays it and checks its log. ARGS go on the check's command line;
# PYTHON runs the check (default python3 of the PATH).
function(orvex_add_game_script_check name)
  cmake_parse_arguments(ARG "" "LABEL;CLASS;CHECK;PYTHON" "SCRIPTS;ARGS" ${ARGN})
  # A check that reads pictures names Debian's python3 (numpy, Pillow).
  if(NOT ARG_PYTHON)
    set(ARG_PYTHON python3)
  endif()
  set(dll ${CMAKE_CURRENT_BINARY_DIR}/${name}/Assembly-CSharp.dll)
  set(command ${ARG_PYTHON} ${ARG_CHECK}
    --sample-data $<TARGET_FILE:sample-data> --player $<TARGET_FILE:OrvexPlayer>
    --engine ${ORVEX_ENGINE_ASSEMBLY} --monoext $<TARGET_FILE:orvex_monoext> --script ${dll} --class ${ARG_CLASS}
    ${ARG_ARGS})
  # It reads the sample game, so it lives in the plain flavour wherever it is
  # declared; a build that does not hold it makes neither its script nor the
  # sample it lays out.
  _orvex_check_home(home ${command})
  if(NOT home IN_LIST ORVEX_HOMES)
    return()
  endif()
  add_custom_command(OUTPUT ${dll}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}
    COMMAND ${ORVEX_MCS} -nologo -target:library -unsafe -r:${ORVEX_ENGINE_ASSEMBLY} -out:${dll} ${ARG_SCRIPTS}
    DEPENDS ${ARG_SCRIPTS} ${ORVEX_ENGINE_ASSEMBLY} orvex_engine_assembly
    COMMENT "Compiling the game script of ${name}"
    VERBATIM)
  add_custom_target(${name}_script ALL DEPENDS ${dll})
  add_dependencies(${name}_script sample)
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}"
    ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/tools")
endfunction()
