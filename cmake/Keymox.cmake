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

# keymox_add_test(NAME name SOURCES ... LIBS ... [QT])
# One GoogleTest program; each test case becomes its own CTest test so that
# ctest -j runs them side by side. Qt tests run on the offscreen platform.
function(keymox_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    keymox_qt_target(${T_NAME})
  else()
    keymox_target(${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                          Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(env "QT_QPA_PLATFORM=offscreen"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
          "KEYMOX_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
          "KEYMOX_TEST_DIR=${CMAKE_BINARY_DIR}/tests"
          "KEYMOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # The list's separators must survive the discovery scripts, or only the first entry
  # is set: each list expansion on their way to the discovered tests strips one backslash.
  string(REPLACE ";" [[\\\\\\\;]] env "${env}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
endfunction()
