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
# Links runtime libraries whole, so every static registration survives.
function(orvex_link_runtime target)
  # The override applies wherever the library appears in the link, also where
  # it comes in transitively through another runtime library.
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${lib})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# orvex_add_test_suite(<name> LIBS <orvex libs>... [EXTRA <other libs>...])
# One GoogleTest executable, registered test by test with CTest. Sources are
# added by the test sub-folders with target_sources.
function(orvex_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA" ${ARGN})
  add_executable(${name})
  target_compile_options(${name} PRIVATE ${ORVEX_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  orvex_link_runtime(${name} ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${ARG_EXTRA} GTest::gtest GTest::gmock orvex_test_main)
  set(filter_args)
  if(ORVEX_TEST_FILTER)
    set(filter_args TEST_FILTER "${ORVEX_TEST_FILTER}")
  endif()
  gtest_discover_tests(${name} ${filter_args} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
