# Helpers that give every runtime library, executable and test suite the same
# shape.
#
# Engine code registers itself from static initializers (start-up table, type
# registry, module registrations). A static library only contributes the object
# files something references, so a file whose only job is to register would be
# dropped at link time. orvex_link_runtime links runtime libraries whole.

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

# orvex_add_test_suite(<name> LABEL <library> LIBS <orvex libs>... [EXTRA <other libs>...])
# One GoogleTest executable, registered test by test with CTest, every test
# labelled with the library it tests (core, files, serialization,
# objectmodel, store, mono) and the threading ones with `threads` too; in the
# unsanitized flavour also once whole (<name>.whole). Sources
# are added by the test sub-folders with target_sources.
function(orvex_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;EXTRA" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "orvex_add_test_suite(${name}): LABEL <library> is required")
  endif()
  add_executable(${name})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  orvex_link_runtime(${name} ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${ARG_EXTRA} GTest::gtest GTest::gmock orvex_test_main)
  # Two discoveries over complementary filters, so each test is registered
  # once. Discovery splits property values at ';', so the threading tests get
  # their two labels from a script CTest runs after the discovered list.
  set(environment "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${name} TEST_FILTER "-${ORVEX_THREAD_TEST_FILTER}" DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}" LABELS "${ARG_LABEL}")
  gtest_discover_tests(${name} TEST_FILTER "${ORVEX_THREAD_TEST_FILTER}" TEST_LIST ${name}_THREAD_TESTS
    DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_thread_labels.cmake")
  file(WRITE "${script}"
    "foreach(test IN LISTS ${name}_THREAD_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABEL};threads\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  # The whole executable in one process as well: a test that leaves state
  # behind for the next one fails here though it passes alone. Not in the
  # sanitizer flavours, whose runs select tests one by one (the threads label
  # picks single tests); labelled with the library only.
  if(NOT ORVEX_SANITIZE)
    add_test(NAME ${name}.whole COMMAND ${name})
    set_tests_properties(${name}.whole PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${environment}")
  endif()
endfunction()

# orvex_add_probe_test(<name> LABEL <library> COMMAND <command>...)
# A check that runs a developer probe from outside, labelled like the suites;
# it sees the test temporary folder as they do.
function(orvex_add_probe_test name)
  cmake_parse_arguments(ARG "" "LABEL" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}"
    ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# orvex_add_game_script_check(<name> LABEL <label> CLASS <[Namespace.]Class>
#                             SCRIPTS <file.cs>... CHECK <check.py> [ARGS <arg>...])
# A check from outside with its own game script: the scripts are compiled
# against the engine assembly into the game assembly (named
# Assembly-CSharp, as the player looks scripts up by assembly name, in a
# folder of the check's own), and <check.py> (which
# imports tests/tools/game_script.py) lays out the sample with CLASS on the
# cube, plays it and checks its log. ARGS go on the check's command line.
function(orvex_add_game_script_check name)
  cmake_parse_arguments(ARG "" "LABEL;CLASS;CHECK" "SCRIPTS;ARGS" ${ARGN})
  set(dll ${CMAKE_CURRENT_BINARY_DIR}/${name}/Assembly-CSharp.dll)
  add_custom_command(OUTPUT ${dll}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}
    COMMAND ${ORVEX_MCS} -nologo -target:library -unsafe -r:${ORVEX_ENGINE_ASSEMBLY} -out:${dll} ${ARG_SCRIPTS}
    DEPENDS ${ARG_SCRIPTS} ${ORVEX_ENGINE_ASSEMBLY} orvex_engine_assembly
    COMMENT "Compiling the game script of ${name}"
    VERBATIM)
  add_custom_target(${name}_script ALL DEPENDS ${dll})
  add_dependencies(${name}_script sample)
  add_test(NAME ${name} COMMAND python3 ${ARG_CHECK}
    --sample-data $<TARGET_FILE:sample-data> --player $<TARGET_FILE:OrvexPlayer>
    --engine ${ORVEX_ENGINE_ASSEMBLY} --monoext $<TARGET_FILE:orvex_monoext> --script ${dll} --class ${ARG_CLASS}
    ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}"
    ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/tools")
endfunction()
