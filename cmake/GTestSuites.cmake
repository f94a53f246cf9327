# Run by ctest before the tests (see pv_gtest_suites in tests/CMakeLists.txt): lists the suites of
# one GoogleTest program and writes a ctest file with one test a suite, "<prefix>.<Suite>", that runs
# the program on that suite alone.
# In: PV_PROGRAM (the program), PV_PREFIX, PV_OUT (the file written), PV_SKIP_CODE (the exit status
# of a run whose every case was skipped).
execute_process(COMMAND "${PV_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE _listed ERROR_VARIABLE _errors RESULT_VARIABLE _rc TIMEOUT 120)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${PV_PROGRAM} --gtest_list_tests failed (${_rc}):\n${_listed}\n${_errors}")
endif()

# A suite is a line that starts in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...");
# the indented lines are its cases. Parameter texts may hold list separators, which go first.
string(REPLACE ";" "" _listed "${_listed}")
string(REPLACE "\n" ";" _lines "${_listed}")
set(_content "")
set(_count 0)
foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(_suite "${CMAKE_MATCH_1}")
        set(_name "${PV_PREFIX}.${_suite}")
        string(APPEND _content
            "add_test([==[${_name}]==] [==[${PV_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
            "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE ${PV_SKIP_CODE})\n")
        math(EXPR _count "${_count} + 1")
    endif()
endforeach()
if(_count EQUAL 0)
    message(FATAL_ERROR "${PV_PROGRAM} lists no suite:\n${_listed}")
endif()
file(WRITE "${PV_OUT}" "${_content}")
