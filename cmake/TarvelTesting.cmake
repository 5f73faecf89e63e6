# tarvel_add_test(<name> SOURCES ... [LIBS ...] [GUI] [LABELS ...])
# One GoogleTest executable per test file group. GUI tests get a QApplication (offscreen when
# there is no display); the others a QCoreApplication.
function(tarvel_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE tarvel_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE tarvel_test_main_core)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} tarvel_test_support GTest::gtest GTest::gmock
                                          Qt6::Test)
    set(labels ${T_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    # gtest_discover_tests flattens a list-valued property into separate words, so the labels (and
    # the turn-taking of tests that share the session's one Secret Service) are set on the
    # discovered tests by a script that runs after its own.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS
                         DISCOVERY_MODE PRE_TEST)
    set(extra "")
    if("keyring" IN_LIST labels)
        set(extra " RESOURCE_LOCK secret_service")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${script}"
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\"${extra})\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
