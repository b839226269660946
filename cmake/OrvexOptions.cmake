# Build flavours and toolchain settings shared by every target.
#
# ORVEX_SANITIZE: "" (plain test build, -O0 -g), "address" (ASan+UBSan, -O0),
# "thread" (TSan, -O0) or "fuzzer" (clang only, tools/fuzz: ASan+UBSan with
# libFuzzer's coverage, the fuzz targets linked with libFuzzer). Sanitizer builds route every memory label to plain
# malloc/free (ORVEX_MEMORY_PASSTHROUGH) so the sanitizers see every block.
# ORVEX_SANITIZER_ADDRESS (address, fuzzer) and ORVEX_SANITIZER_THREAD
# (thread) name the sanitizer to the code that must know it (a program's own
# leak suppressions, the thread sanitizer's annotations): clang 16 defines
# neither of GCC's __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__.
# ORVEX_ASSERT (Runtime/Core/Log/Assert.h) is compiled in for the Debug (test)
# build and every sanitizer flavour (ORVEX_ASSERTS_ENABLED=1), out of Release
# and RelWithDebInfo (tools/play's build).

set(ORVEX_SANITIZE "" CACHE STRING "Sanitizer flavour: empty, address, thread or fuzzer")
set_property(CACHE ORVEX_SANITIZE PROPERTY STRINGS "" address thread fuzzer)
option(ORVEX_BUILD_TESTS "Build the GoogleTest suites" ON)
option(ORVEX_BUILD_BENCH "Build the Google Benchmark programs" ON)
# Suites that embed the scripting runtime are their own executables; the
# sanitizer flavours leave them out.
if(ORVEX_SANITIZE STREQUAL "")
  set(_orvex_mono_default ON)
else()
  set(_orvex_mono_default OFF)
endif()
option(ORVEX_BUILD_MONO_TESTS "Build the suites that embed Mono" ${_orvex_mono_default})
# The fuzz targets (fuzz/): replayers under asan, libFuzzer programs under
# fuzzer.
if(ORVEX_SANITIZE STREQUAL "address" OR ORVEX_SANITIZE STREQUAL "fuzzer")
  set(_orvex_fuzz_default ON)
else()
  set(_orvex_fuzz_default OFF)
endif()
option(ORVEX_BUILD_FUZZ "Build the fuzz targets" ${_orvex_fuzz_default})
# ORVEX_FLAVOUR_ROLE: which suites and checks this build holds. Each has a
# home flavour (cmake/OrvexTargets.cmake, docs/build.md): the plain one for
# what a sanitizer flavour cannot run (the suites that embed Mono, the sample
# and the checks that read it, the README's and the tools' checks), the
# address-sanitizer one for the rest, whose faults the sanitizers see there.
# "whole" (the default): every suite and check this flavour can run (the plain
# flavour then runs them all, as a build by hand or `tools/test test` alone
# does). "plain": the plain flavour beside the address-sanitizer one (tools/test
# with both), only what lives in the plain flavour. The sanitizer flavours
# never hold what lives in the plain one.
set(ORVEX_FLAVOUR_ROLE whole CACHE STRING "Suites and checks of this build: whole or plain")
set_property(CACHE ORVEX_FLAVOUR_ROLE PROPERTY STRINGS whole plain)
if(NOT ORVEX_FLAVOUR_ROLE MATCHES "^(whole|plain)$")
  message(FATAL_ERROR "ORVEX_FLAVOUR_ROLE must be whole or plain")
endif()
if(ORVEX_FLAVOUR_ROLE STREQUAL "plain" AND NOT ORVEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVEX_FLAVOUR_ROLE=plain is the plain flavour's (ORVEX_SANITIZE empty)")
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()

find_program(ORVEX_CCACHE ccache)
if(ORVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${ORVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVEX_CCACHE})
endif()

# ORVEX_LINKER: "mold" (the default where it is installed) or "default" (the
# compiler's own linker, ld.bfd here). The asan flavour of tools/test links
# with the default one, so the build never depends on one linker.
find_program(ORVEX_MOLD mold)
if(ORVEX_MOLD)
  set(_orvex_linker_default mold)
else()
  set(_orvex_linker_default default)
endif()
set(ORVEX_LINKER ${_orvex_linker_default} CACHE STRING "Linker: mold or default")
set_property(CACHE ORVEX_LINKER PROPERTY STRINGS mold default)
if(ORVEX_LINKER STREQUAL "mold")
  if(NOT ORVEX_MOLD)
    message(FATAL_ERROR "ORVEX_LINKER=mold but mold is not installed")
  endif()
  add_link_options(-fuse-ld=mold)
elseif(NOT ORVEX_LINKER STREQUAL "default")
  message(FATAL_ERROR "ORVEX_LINKER must be mold or default")
endif()

# Warnings apply to our own code only (targets made by orvex_* functions).
set(ORVEX_WARNING_FLAGS -Wall -Wextra)

# The test build favours compile speed, and so do the sanitizer flavours
# (below). The player of tools/play is built as a shipped one
# (CMAKE_BUILD_TYPE=RelWithDebInfo): optimised, with debug information for
# crash stacks and debuggers, asserts out.
# ORVEX_LINE_TABLES_ONLY=ON gives the test build's library code line tables
# only (-g1), as the sanitizer flavours have: a run that no debugger attaches
# to (CI's, .ci/run) names files, lines and functions in every report all the
# same, and compiles and links a little faster.
option(ORVEX_LINE_TABLES_ONLY "Test build: line tables only (-g1) instead of -g" OFF)
if(ORVEX_LINE_TABLES_ONLY)
  set(CMAKE_C_FLAGS_DEBUG "-O0 -g1")
  set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g1")
else()
  set(CMAKE_C_FLAGS_DEBUG "-O0 -g")
  set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g")
endif()
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")

# x86_64 tagged lock-free heads use a 16-byte compare-exchange.
add_compile_options(-mcx16)

# The native stack walker (Runtime/Core/Log/NativeStackText.h) follows the
# chain of saved frame pointers, in every build.
add_compile_options(-fno-omit-frame-pointer)

# The log names a message's source file by __FILE__, as
# "../../Runtime/Mono/MonoManager.cpp": the sources seen from a build folder
# two levels below the source root, which is what ccache's base-dir rewriting
# gives there. A build folder elsewhere (outside the checkout, at another
# depth, compiled without ccache) names the sources absolute or by another
# relative path; both are mapped to the same form, so the log reads alike
# wherever the build is. Only macros: debug information keeps real paths.
file(RELATIVE_PATH _orvex_source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/+$" "" _orvex_source_from_build "${_orvex_source_from_build}")
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=../../")
if(_orvex_source_from_build AND NOT _orvex_source_from_build STREQUAL "../..")
  add_compile_options("-fmacro-prefix-map=${_orvex_source_from_build}/=../../")
endif()

# The address and thread flavours keep line tables only (-g1): their reports
# name each frame's function, file and line, and no debugger reads them.
# The address flavour compiles at -O0 and leaves out five of UBSan's checks
# (ORVEX_UBSAN_LEFT_OUT): with all of them at -O1 a library unit took about
# five times as long to compile as with these settings (a particle unit:
# 21.5 s against 4.5; at -O0 with all of them, 8.5), the largest share of a
# CI run on two cores. What the five would see is seen otherwise or matters
# little here: a null pointer read faults under ASan's handler, x86 reads
# misaligned data, the object-size check needs an optimised build, ASan
# reports the access a wrapped pointer leads to, and the dynamic-type check of every member call through a polymorphic class
# was the dearest of them.
set(ORVEX_UBSAN_LEFT_OUT null,alignment,vptr,pointer-overflow,object-size)
if(ORVEX_SANITIZE STREQUAL "address")
  add_compile_options(-O0 -g1 -fsanitize=address,undefined -fno-sanitize=${ORVEX_UBSAN_LEFT_OUT}
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ORVEX_MEMORY_PASSTHROUGH=1 ORVEX_SANITIZER_BUILD=1 ORVEX_SANITIZER_ADDRESS=1)
  # Clang moves every frame's locals to a heap stack of their own to see a
  # return's dangling pointers; the native stack walker's checks build frame
  # chains in locals and walk them within the thread's own stack. GCC's
  # runtime keeps the check off by default; so does this build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-address-use-after-return=never)
  endif()
elseif(ORVEX_SANITIZE STREQUAL "fuzzer")
  add_compile_options(-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ORVEX_MEMORY_PASSTHROUGH=1 ORVEX_SANITIZER_BUILD=1 ORVEX_SANITIZER_ADDRESS=1)
elseif(ORVEX_SANITIZE STREQUAL "thread")
  # -O0: the thread flavour runs a few hundred small threading tests, and a
  # library unit compiles in about 70 % of its -O1 time.
  add_compile_options(-O0 -g1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ORVEX_MEMORY_PASSTHROUGH=1 ORVEX_SANITIZER_BUILD=1 ORVEX_SANITIZER_THREAD=1)
elseif(NOT ORVEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVEX_SANITIZE must be empty, address, thread or fuzzer")
endif()

# The suites, probes and fuzz replayers (tests/ and fuzz/ add these options
# after the flavour's own) keep line tables only, -g1, in every flavour: a
# failed expectation names its file and line itself, and a report or a
# backtrace needs no more; the code under test keeps the flavour's debug
# information. In the address and thread flavours they compile at -O0, as
# the code under test does. The address flavour leaves ASan's use-after-scope
# check out of them (the code under test keeps it): at -O0 it poisons and
# unpoisons every local whose address is taken, and a test body's
# expectations take many, about a sixth of a suite unit's compile.
set(ORVEX_HARNESS_FLAGS -g1)
if(ORVEX_SANITIZE STREQUAL "address" OR ORVEX_SANITIZE STREQUAL "thread")
  list(APPEND ORVEX_HARNESS_FLAGS -O0)
endif()
if(ORVEX_SANITIZE STREQUAL "address")
  list(APPEND ORVEX_HARNESS_FLAGS -fno-sanitize-address-use-after-scope)
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT ORVEX_SANITIZE STREQUAL "")
  add_compile_definitions(ORVEX_ASSERTS_ENABLED=1)
endif()

find_package(Threads REQUIRED)
