# dalvq_module(NAME [SHARED] [DEPS libs...] [TEST_DEPS libs...] [TEST_ENV k=v...])
#
# One library per folder: every *.cc of the folder except *_test.cc and *_main.cc
# goes into the library; every *_test.cc goes into one GoogleTest program
# NAME_tests registered with CTest. Tests run with QUORVANEDIR pointing at the
# build's installation tree.
function(dalvq_module name)
  cmake_parse_arguments(M "SHARED" "" "DEPS;TEST_DEPS;TEST_ENV;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER srcs EXCLUDE REGEX "(_test|_main)\\.cc$")
  foreach(ex ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    # A folder without code yet: an empty interface library keeps the link order.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  elseif(M_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest
                          GTest::gmock GTest::gtest_main)
    add_dependencies(${name}_tests qvdir)
    gtest_discover_tests(${name}_tests
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QUORVANEDIR=${QVDIR_BUILD};${M_TEST_ENV}"
                 TIMEOUT 300)
  endif()
endfunction()

# dalvq_program(NAME SOURCES... DEPS libs...)
#
# An installed program. It finds the project's shared libraries by a path
# relative to itself ($ORIGIN), the same in the build tree (a folder below
# the build root, the libraries in its LIBDIR) and in the installation, so
# it is linked with its final search path and never rewritten (a rewritten
# one keeps an empty element, which stands for the current directory).
function(dalvq_program name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_DEPS} Threads::Threads)
  file(RELATIVE_PATH installed ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  file(RELATIVE_PATH built ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  if(NOT installed STREQUAL built)
    message(FATAL_ERROR "${name}: the libraries lie at ${built} from the built program but at "
                        "${installed} from the installed one; install programs one folder "
                        "below the prefix (CMAKE_INSTALL_BINDIR)")
  endif()
  set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                           INSTALL_RPATH "$ORIGIN/${installed}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# dalvq_double_byte_locale(TARGET DEFINE)
#
# Compiles the double-byte test locale xx_XX.sjis (tests/testdata) into a
# locale directory of the current build folder and hands that directory to
# the test program TARGET as the string macro DEFINE.
function(dalvq_double_byte_locale target define)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/test_locale)
  set(data ${CMAKE_SOURCE_DIR}/tests/testdata)
  add_custom_command(
    OUTPUT ${dir}/xx_xx/e006.lco
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/xx_xx
    COMMAND zmlc lco ${data}/xx_XX.sjis.zls --charmaps ${data} -o ${dir}/xx_xx/e006.lco
    DEPENDS zmlc ${data}/xx_XX.sjis.zls ${data}/dbcs.zcm
    COMMENT "Compiling the double-byte test locale for ${target}"
    VERBATIM)
  add_custom_target(${target}_locale DEPENDS ${dir}/xx_xx/e006.lco)
  add_dependencies(${target} ${target}_locale)
  target_compile_definitions(${target} PRIVATE ${define}="${dir}")
endfunction()

# dalvq_fuzz_target(NAME SOURCES... DEPS libs... [DEFINES defs...])
#
# A fuzz target: a source that defines LLVMFuzzerTestOneInput, with its seed
# corpus in corpus/NAME beside it. Under DALVQ_FUZZ it becomes the libFuzzer
# program NAME (part of the target "fuzzers"); in the other builds it is
# linked with the replay driver as NAME_replay, and every file of its corpus
# is a CTest test "fuzz.NAME.FILE" run through it.
function(dalvq_fuzz_target name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;DEFINES" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(DALVQ_FUZZ)
    add_executable(${name} ${M_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(exe ${name})
    add_dependencies(fuzzers ${name})
  else()
    set(exe ${name}_replay)
    add_executable(${exe} ${M_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz_replay_main.cc)
    file(GLOB seeds CONFIGURE_DEPENDS ${corpus}/*)
    foreach(seed ${seeds})
      get_filename_component(base ${seed} NAME)
      add_test(NAME fuzz.${name}.${base} COMMAND ${exe} ${seed})
      set_tests_properties(fuzz.${name}.${base} PROPERTIES
        ENVIRONMENT "QUORVANEDIR=${QVDIR_BUILD}" TIMEOUT 120 LABELS fuzz)
    endforeach()
  endif()
  target_link_libraries(${exe} PRIVATE ${M_DEPS} Threads::Threads)
  target_compile_definitions(${exe} PRIVATE ${M_DEFINES})
  add_dependencies(${exe} qvdir)
  set(DALVQ_FUZZ_EXE ${exe} PARENT_SCOPE)
endfunction()
