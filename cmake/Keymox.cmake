# Shared settings for the project's own targets.

# Warnings are errors on every target of ours.
function(keymox_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A Qt target: automoc and no implicit casts from char* to QString.
function(keymox_qt_target target)
  keymox_target(${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
endfunction()

# Runs a test program with a temporary runtime folder (XDG_RUNTIME_DIR) of its own.
set(KEYMOX_OWN_RUNTIME_DIR /bin/sh ${PROJECT_SOURCE_DIR}/tests/tools/with_own_runtime_dir.sh)

# keymox_add_test(NAME name SOURCES ... LIBS ... [QT] [INNER pattern ...])
# One GoogleTest program; each test case becomes its own CTest test so that
# ctest -j runs them side by side. Qt tests run on the offscreen platform.
# INNER names (as --gtest_filter patterns) the cases that only another case of
# the program runs, in a copy of it under conditions of its own: they are no
# CTest tests of their own, where they would only ever show as skipped.
function(keymox_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;INNER" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    keymox_qt_target(${T_NAME})
  else()
    keymox_target(${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                          Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  keymox_test_environment(env offscreen)
  # gtest_discover_tests passes a list-valued ENVIRONMENT on as its first item
  # only, so the tests (and their discovery) run through env(1) instead, each
  # with a runtime folder of its own.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
                        "${KEYMOX_OWN_RUNTIME_DIR};/usr/bin/env;${env}")
  set(filter)
  if(T_INNER)
    list(JOIN T_INNER ":" inner)
    set(filter TEST_FILTER "-${inner}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
                       PROPERTIES TIMEOUT 120)
endfunction()

# The environment every test runs in; `platform` is the Qt platform plugin.
function(keymox_test_environment out platform)
  set(${out} "QT_QPA_PLATFORM=${platform}"
             "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
             "KEYMOX_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
             "KEYMOX_TEST_DIR=${CMAKE_BINARY_DIR}/tests"
             "KEYMOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" PARENT_SCOPE)
endfunction()

# keymox_add_screenshot(NAME name SOURCES ... LIBS ...)
# A Qt test program run as one CTest test under Xvfb on the xcb platform, for
# pictures a person can look at (saved under ${KEYMOX_TEST_DIR}/artifacts).
# The X server is not reset when its last client goes, so a program that
# opens several connections one after the other always finds it.
function(keymox_add_screenshot)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  keymox_qt_target(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main
                                          Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${KEYMOX_OWN_RUNTIME_DIR} xvfb-run -a
                                   -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${T_NAME}>)
  keymox_test_environment(env xcb)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 120 ENVIRONMENT "${env}")
endfunction()
