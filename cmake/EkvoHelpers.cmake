# ek_add_test(NAME sources... [LIBS libs...] [ENV VAR=value...])
# Builds one Qt Test executable and registers it with CTest. Every test runs offscreen with a
# fixed time zone and locale; the test's own main (EK_TEST_MAIN) gives it a temporary HOME.
function(ek_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ektestsupport Qt5::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=Asia/Shanghai;LANG=C.UTF-8;LC_ALL=C.UTF-8;${ARG_ENV}")
endfunction()

# ek_add_window_test(NAME sources... [LIBS libs...] [ENV VAR=value...] [TIMEOUT seconds])
# A test with real windows. Its main (EK_TEST_WINDOW_MAIN of tests/support/ektestgui.h) starts an
# X server of its own (Xvfb, which picks a free display, so window tests run in parallel); the CJK
# font installed by scripts/setup draws the Chinese texts. Screenshots go to <build>/screenshots.
find_program(EKVO_XVFB_PROGRAM Xvfb)
function(ek_add_window_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ektestsupport Qt5::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS window
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;EKVO_XVFB=${EKVO_XVFB_PROGRAM};EKVO_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;TZ=Asia/Shanghai;LANG=C.UTF-8;LC_ALL=C.UTF-8;${ARG_ENV}")
endfunction()
