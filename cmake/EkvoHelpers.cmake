
# The Qt headers that most sources of a part include, precompiled once per target (or once for
# all tests of one kind). Only headers of Qt: a change to the project's own headers never forces
# a rebuild of everything.
set(EK_PCH_CORE_HEADERS <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QVariantMap> <QList> <QMap>
    <QHash> <QSet> <QDateTime> <QJsonObject> <QJsonArray> <QJsonDocument> <QTimer> <QThread> <QMutex>
    <QMutexLocker> <QFile> <QFileInfo> <QDir> <QUuid> <QUrl> <QPointer> <QCoreApplication>)
set(EK_PCH_NETWORK_HEADERS <QAbstractSocket> <QTcpSocket> <QTcpServer> <QUdpSocket> <QHostAddress>)
set(EK_PCH_APP_HEADERS <QApplication> <QWidget> <QLabel> <QPushButton> <QHBoxLayout> <QVBoxLayout> <QMenu>
    <QPainter> <QPixmap> <QImage> <QMouseEvent> <QAbstractListModel> <QSqlDatabase> <QSqlQuery>
    <QSqlRecord> <QSqlError>)
set(EK_PCH_TEST_HEADERS <QtTest> <QSignalSpy> <QTemporaryDir>)

# With clang the header is precompiled from Qt's own files alone: the compile's input is qglobal.h
# and every header comes in by -include, so the precompiled header names no file of the tree or
# of the build. A tree cloned into another folder then takes it from the compiler cache as it is,
# and with it every compile that uses it: what clang reads back from it is all in /usr/include.
# (CMake's precompiled header is made from two files it writes into the build folder, whose paths
# clang keeps in it and checks at every use, and whose path the cache keeps in its key.)
# Its holder is an object library with the flags of the targets that use it.
set(EK_PCH_FROM_QT FALSE)
if(EKVO_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(EK_PCH_FROM_QT TRUE)
endif()

# ek_precompiled_header_holder(HOLDER headers...): the object library HOLDER whose one object is the
# precompiled header, for the targets given its flags (linked libraries and definitions).
function(ek_precompiled_header_holder holder)
    set(includes)
    foreach(header IN LISTS ARGN)
        string(REGEX REPLACE "^<(.*)>$" "\\1" header "${header}")
        list(APPEND includes "SHELL:-include ${header}")
    endforeach()
    find_file(EK_PCH_MAIN qglobal.h PATHS ${Qt5Core_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)
    add_library(${holder} OBJECT EXCLUDE_FROM_ALL "${EK_PCH_MAIN}")
    set_source_files_properties("${EK_PCH_MAIN}" TARGET_DIRECTORY ${holder} PROPERTIES LANGUAGE CXX)
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_compile_options(${holder} PRIVATE -x c++-header "SHELL:-Xclang -emit-pch" -fpch-instantiate-templates
        ${includes})
    # A dependency on an object library orders no compile after its objects; on this target it does.
    add_custom_target(${holder}_made DEPENDS "$<TARGET_OBJECTS:${holder}>")
endfunction()

# The C++ sources of TARGET compile with HOLDER's precompiled header (but with the target's
# DISABLE_PRECOMPILE_HEADERS); the header is in each object's dependency file, so they compile
# again when it changes.
function(ek_use_precompiled_header target holder)
    set(use "$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:${target},DISABLE_PRECOMPILE_HEADERS>>>>")
    target_compile_options(${target} PRIVATE
        "$<${use}:SHELL:-include-pch $<TARGET_OBJECTS:${holder}>>"
        "$<${use}:SHELL:-Xclang -module-file-deps>")
    add_dependencies(${target} ${holder}_made)
endfunction()

# ek_precompile_headers(TARGET headers...): the C++ sources of TARGET get the headers precompiled.
function(ek_precompile_headers target)
    if(NOT EKVO_PRECOMPILED_HEADERS)
        return()
    endif()
    if(NOT EK_PCH_FROM_QT)
        set(headers ${ARGN})
        list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
        list(TRANSFORM headers APPEND ">")
        target_precompile_headers(${target} PRIVATE ${headers})
        return()
    endif()
    set(holder ${target}_pch)
    ek_precompiled_header_holder(${holder} ${ARGN})
    target_link_libraries(${holder} PRIVATE "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
    target_compile_definitions(${holder} PRIVATE "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    target_compile_options(${holder} PRIVATE
        "$<$<STREQUAL:$<TARGET_PROPERTY:${target},CXX_VISIBILITY_PRESET>,hidden>:-fvisibility=hidden>"
        "$<$<BOOL:$<TARGET_PROPERTY:${target},VISIBILITY_INLINES_HIDDEN>>:-fvisibility-inlines-hidden>")
    ek_use_precompiled_header(${target} ${holder})
endfunction()

# The tests share two precompiled headers, made with the flags of the tests: one for tests of the
# library alone, one for tests of the program (ekvoapp). A test takes the one whose Qt modules it
# has, since the Qt headers differ by the modules defined; one with other modules (Widgets without
# ekvoapp) gets none.
function(ek_test_precompiled_header out_holder)
    set(libs ${ARGN})
    if(NOT "ekvoapp" IN_LIST libs AND "Qt5::Widgets" IN_LIST libs)
        set(${out_holder} "" PARENT_SCOPE)
        return()
    endif()
    if("ekvoapp" IN_LIST libs)
        set(holder ektestpch_app)
        set(holder_libs ekvoapp)
        set(headers ${EK_PCH_CORE_HEADERS} ${EK_PCH_NETWORK_HEADERS} ${EK_PCH_APP_HEADERS} ${EK_PCH_TEST_HEADERS})
    else()
        set(holder ektestpch_sdk)
        set(holder_libs)
        set(headers ${EK_PCH_CORE_HEADERS} ${EK_PCH_NETWORK_HEADERS} ${EK_PCH_TEST_HEADERS})
    endif()
    if(NOT TARGET ${holder})
        if(EK_PCH_FROM_QT)
            ek_precompiled_header_holder(${holder} ${headers})
        else()
            set(source "${CMAKE_BINARY_DIR}/ektestpch/${holder}.cpp")
            file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
            add_executable(${holder} EXCLUDE_FROM_ALL "${source}")
            set_target_properties(${holder} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
            ek_precompile_headers(${holder} ${headers})
        endif()
        target_link_libraries(${holder} PRIVATE ektestsupport Qt5::Test ${holder_libs})
    endif()
    set(${out_holder} ${holder} PARENT_SCOPE)
endfunction()

# Gives the test target the precompiled header of its kind.
function(ek_reuse_test_precompiled_header target)
    if(EKVO_PRECOMPILED_HEADERS)
        ek_test_precompiled_header(holder ${ARGN})
        if(NOT holder)
            return()
        endif()
        if(EK_PCH_FROM_QT)
            ek_use_precompiled_header(${target} ${holder})
        else()
            target_precompile_headers(${target} REUSE_FROM ${holder})
        endif()
    endif()
endfunction()
# ek_moc(TARGET): in place of AUTOMOC, one moc run for each header of the target's sources that
# declares a meta-object (a listed header, or the header beside a listed source) and for each
# source that includes its own moc output ("x.moc"), with the target's definitions and the
# project's include paths but not the system's: the Qt headers hold nothing moc needs for most of
# the project's classes, and AUTOMOC, which reads them all for every header, was the longest step
# before a library's first compile. A header naming a type scoped in a Qt class (such as
# QAbstractSocket::SocketError) is read with the Qt headers too: moc registers the meta-types of
# queued arguments that the Qt headers declare. The headers' moc outputs compile in batches of
# EKVO_MOC_BATCH_SIZE.
set(EKVO_MOC_BATCH_SIZE 24 CACHE STRING "moc outputs compiled in one batch")
function(ek_needs_moc out file)
    set(${out} FALSE PARENT_SCOPE)
    if(EXISTS "${file}")
        file(STRINGS "${file}" lines REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
        if(lines)
            set(${out} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

function(ek_moc_command out_file input target)
    get_filename_component(name "${out_file}" NAME)
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    # Not the folder of the moc outputs: a source including its own would depend on itself.
    set(includes "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,_moc$>")
    set(qt_scoped)
    if(input MATCHES "\\.h$")
        file(STRINGS "${input}" qt_scoped REGEX "Q[A-Za-z0-9]*::[A-Z]")
    endif()
    if(NOT qt_scoped)
        set(includes "$<FILTER:${includes},EXCLUDE,^/usr/>")
    endif()
    add_custom_command(OUTPUT "${out_file}"
        COMMAND Qt5::moc "-D$<JOIN:${definitions},;-D>" "-I$<JOIN:${includes},;-I>"
                -o "${out_file}" "${input}" --output-dep-file --dep-file-path "${out_file}.d"
        DEPENDS "${input}" Qt5::moc
        DEPFILE "${out_file}.d"
        COMMENT "moc ${name}" VERBATIM COMMAND_EXPAND_LISTS)
endfunction()

function(ek_moc target)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
    set(headers)
    set(outputs)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        get_filename_component(base "${path}" NAME_WE)
        get_filename_component(dir "${path}" DIRECTORY)
        if(path MATCHES "\\.cpp$")
            ek_needs_moc(needs "${path}")
            if(needs)
                file(STRINGS "${path}" includes_own REGEX "^#include \"${base}\\.moc\"")
                if(NOT includes_own)
                    message(FATAL_ERROR "${path} declares a meta-object but includes no ${base}.moc")
                endif()
                ek_moc_command("${out_dir}/${base}.moc" "${path}" ${target})
                list(APPEND outputs "${out_dir}/${base}.moc")
            endif()
            set(path "${dir}/${base}.h")
        endif()
        if(path IN_LIST headers)
            continue()
        endif()
        ek_needs_moc(needs "${path}")
        if(needs)
            list(APPEND headers "${path}")
        endif()
    endforeach()
    set(batch_sources)
    set(batch)
    set(index 0)
    list(LENGTH headers count)
    foreach(header IN LISTS headers)
        get_filename_component(base "${header}" NAME_WE)
        set(moc "${out_dir}/moc_${base}.cpp")
        if(moc IN_LIST outputs)
            message(FATAL_ERROR "${target}: two headers named ${base}.h declare meta-objects")
        endif()
        ek_moc_command("${moc}" "${header}" ${target})
        list(APPEND outputs "${moc}")
        string(APPEND batch "#include \"moc_${base}.cpp\"\n")
        math(EXPR index "${index} + 1")
        math(EXPR rest "${index} % ${EKVO_MOC_BATCH_SIZE}")
        if(rest EQUAL 0 OR index EQUAL count)
            list(LENGTH batch_sources n)
            set(file "${out_dir}/mocs_${n}.cpp")
            file(CONFIGURE OUTPUT "${file}" CONTENT "${batch}")
            list(APPEND batch_sources "${file}")
            set(batch)
        endif()
    endforeach()
    if(NOT outputs)
        return()
    endif()
    set_source_files_properties(${outputs} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set_source_files_properties(${batch_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
        SKIP_PRECOMPILE_HEADERS ON)
    target_sources(${target} PRIVATE ${outputs} ${batch_sources})
    target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()

# ek_moc_directory(): ek_moc for each target of the current folder still on AUTOMOC, but a test
# group, which gets it once its folder has given it every test.
function(ek_moc_directory)
    get_directory_property(targets BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(members ${target} EK_TEST_MEMBERS)
        if(automoc AND NOT members AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
            ek_moc(${target})
        endif()
    endforeach()
endfunction()

# Grouped tests (EKVO_GROUPED_TESTS): the tests of one folder that link the same libraries are
# built into one program, ektests_<folder>[_<n>], compiled in unity batches, so that the Qt Test and
# Qt template code and the link are paid once per batch and once per folder, not once per test.
# Each test keeps its CTest test (its ENV and TIMEOUT), run as "<program> tst_x [arguments]", and a
# target tst_x that builds the program; include folders, definitions and dependencies given to tst_x
# after ek_add_test pass to the program at the end of the folder (definitions to the test's source
# alone, which keeps it out of the batches). A test stays a program of its own when it has other
# sources than tst_x.cpp, when tst_x.cpp serves another test too, when it has no EK_TEST_*MAIN, or
# when the folder's unity-except.cmake lists it in EK_TESTS_ALONE (an external name it shares with
# another test of the folder, or a property the group cannot take). EK_TESTS_UNITY_EXCEPT there
# lists tests compiled outside the batches (file-local names only that another test has too).
# -DEKVO_TEST_UNITY_BATCH_SIZE=0 compiles every other test of a group in one batch: the check that
# the lists are complete.
set(EKVO_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources in one batch of a test group")

# out: the test can be part of its folder's group.
function(ek_test_groupable out name sources)
    set(${out} FALSE PARENT_SCOPE)
    if(NOT EKVO_GROUPED_TESTS)
        return()
    endif()
    ek_read_test_lists()
    if(name IN_LIST EK_TESTS_ALONE)
        return()
    endif()
    set(cpp ${sources})
    list(FILTER cpp INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT cpp STREQUAL "${name}.cpp")
        return()
    endif()
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    file(STRINGS "${path}" entry REGEX "^EK_TEST_[A-Z_]*MAIN\\(")
    if(NOT entry)
        return()
    endif()
    # Another test of the folder built from the same source (with other definitions).
    file(READ "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" listfile)
    string(REGEX MATCHALL "[ \t(]${name}\\.cpp" uses "${listfile}")
    list(LENGTH uses count)
    if(count GREATER 1)
        return()
    endif()
    set(${out} TRUE PARENT_SCOPE)
endfunction()

# EK_TESTS_ALONE and EK_TESTS_UNITY_EXCEPT of the folder's unity-except.cmake, when it has one.
macro(ek_read_test_lists)
    set(EK_TESTS_ALONE)
    set(EK_TESTS_UNITY_EXCEPT)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/unity-except.cmake")
        include("${CMAKE_CURRENT_SOURCE_DIR}/unity-except.cmake")
    endif()
endmacro()

# out: the group program of the folder for tests linking libs, made at its first test. One group
# for the tests of the program (ekvoapp), one for those with Qt Widgets but not the program, one for
# the others (as the shared precompiled headers); each links what its tests link.
function(ek_test_group out libs)
    if("ekvoapp" IN_LIST libs)
        set(suffix "")
    elseif("Qt5::Widgets" IN_LIST libs)
        set(suffix "_widgets")
    else()
        set(suffix "_sdk")
    endif()
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(MAKE_C_IDENTIFIER "ektests_${folder}${suffix}" group)
    if(NOT TARGET ${group})
        set(main "${CMAKE_CURRENT_BINARY_DIR}/${group}_main.cpp")
        file(CONFIGURE OUTPUT "${main}" CONTENT
            "// Declared here, not through ektest.h and the Qt Test headers it pulls in.\nnamespace EkTest {\nint runRegisteredTest(int argc, char *argv[]);\n}\n\nint main(int argc, char *argv[])\n{\n    return EkTest::runRegisteredTest(argc, argv);\n}\n")
        add_executable(${group} "${main}")
        target_link_libraries(${group} PRIVATE ektestsupport Qt5::Test)
        target_compile_definitions(${group} PRIVATE EKVO_GROUPED_TESTS)
        ek_reuse_test_precompiled_header(${group} ${libs})
        set_source_files_properties("${main}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        set_target_properties(${group} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${EKVO_TEST_UNITY_BATCH_SIZE})
        cmake_language(EVAL CODE "cmake_language(DEFER CALL ek_finish_test_group [[${group}]])")
    endif()
    target_link_libraries(${group} PRIVATE ${libs})
    set(${out} ${group} PARENT_SCOPE)
endfunction()

# At the end of the folder: what was given to each member's target passes to the group.
function(ek_finish_test_group group)
    ek_read_test_lists()
    get_target_property(members ${group} EK_TEST_MEMBERS)
    get_target_property(group_includes ${group} INCLUDE_DIRECTORIES)
    set(sources)
    foreach(name IN LISTS members)
        set(path "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
        list(APPEND sources "${path}")
        get_target_property(includes ${name} INCLUDE_DIRECTORIES)
        if(includes)
            list(REMOVE_ITEM includes ${group_includes})
            target_include_directories(${group} PRIVATE ${includes})
        endif()
        get_target_property(definitions ${name} COMPILE_DEFINITIONS)
        if(definitions)
            set_property(SOURCE "${path}" APPEND PROPERTY COMPILE_DEFINITIONS ${definitions})
        endif()
        get_target_property(dependencies ${name} MANUALLY_ADDED_DEPENDENCIES)
        list(REMOVE_ITEM dependencies ${group})
        if(dependencies)
            add_dependencies(${group} ${dependencies})
        endif()
        if(name IN_LIST EK_TESTS_UNITY_EXCEPT)
            set_source_files_properties("${path}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    # Every source, the headers given with a test too.
    get_target_property(all_sources ${group} SOURCES)
    ek_moc(${group})
endfunction()

# A test's program: its own, or its folder's group with tst_x a target that builds the group.
# out_command: the CTest command.
function(ek_add_test_program out_command name sources libs)
    ek_test_groupable(groupable ${name} "${sources}")
    if(NOT groupable)
        add_executable(${name} ${sources})
        target_link_libraries(${name} PRIVATE ektestsupport Qt5::Test ${libs})
        ek_reuse_test_precompiled_header(${name} ${libs})
        ek_moc(${name})
        set(${out_command} ${name} PARENT_SCOPE)
        return()
    endif()
    ek_test_group(group "${libs}")
    target_sources(${group} PRIVATE ${sources})
    set_property(TARGET ${group} APPEND PROPERTY EK_TEST_MEMBERS ${name})
    # tst_x: the target the folder's CMakeLists gives include folders, definitions and
    # dependencies; building it builds the group. Its one source is empty.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_grouped.cpp")
    file(CONFIGURE OUTPUT "${stub}" CONTENT "// ${name} is built into ${group}.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${stub}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    add_dependencies(${name} ${group})
    set(${out_command} ${group} ${name} PARENT_SCOPE)
endfunction()

# ek_add_test(NAME sources... [LIBS libs...] [ENV VAR=value...] [TIMEOUT seconds] [PROCESSORS n])
# Adds one Qt Test program (or one test of its folder's group, above) to CTest. Every test runs
# offscreen with a fixed time zone and locale; the test's own main (EK_TEST_MAIN) gives it a
# temporary HOME. A test's time-out is also its COST: without the times of an earlier run (a fresh
# build), CTest starts the tests given longer time-outs, mostly the longer ones, first, and the
# short ones fill the cores at the end. PROCESSORS is the cores the test takes at once, so that
# `ctest --parallel N` never starts more work than N cores hold: 2 by default for a test with the
# stand-in (ekharness) and for a window test, 3 for one that also runs the program as a peer.
function(ek_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "LIBS;ENV" ${ARGN})
    ek_add_test_program(command ${name} "${ARG_UNPARSED_ARGUMENTS}" "${ARG_LIBS}")
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # A test with the stand-in (ekharness) runs it beside itself.
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
        if(ekharness IN_LIST ARG_LIBS)
            set(ARG_PROCESSORS 2)
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        COST ${ARG_TIMEOUT}
        PROCESSORS ${ARG_PROCESSORS}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=Asia/Shanghai;LANG=C.UTF-8;LC_ALL=C.UTF-8;${ARG_ENV}")
endfunction()

# ek_add_window_test(NAME sources... [LIBS libs...] [ENV VAR=value...] [TIMEOUT seconds] [PROCESSORS n])
# A test with real windows. Its main (EK_TEST_WINDOW_MAIN of tests/support/ektestgui.h) starts an
# X server of its own (Xvfb, which picks a free display, so window tests run in parallel); the CJK
# font installed by scripts/setup draws the Chinese texts. Screenshots go to <build>/screenshots.
find_program(EKVO_XVFB_PROGRAM Xvfb)
function(ek_add_window_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "LIBS;ENV" ${ARGN})
    ek_add_test_program(command ${name} "${ARG_UNPARSED_ARGUMENTS}" "${ARG_LIBS}")
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    # The test process with its windows and the X server; most have the stand-in too.
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 2)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        COST ${ARG_TIMEOUT}
        PROCESSORS ${ARG_PROCESSORS}
        LABELS window
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;EKVO_XVFB=${EKVO_XVFB_PROGRAM};EKVO_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;TZ=Asia/Shanghai;LANG=C.UTF-8;LC_ALL=C.UTF-8;${ARG_ENV}")
endfunction()

# ek_unity_build(TARGET [EXCEPT sources...]): the target's C++ sources compile in batches
# (CMAKE_UNITY_BUILD), but for the listed ones, which keep file-local names another source of the
# target has too. Paths are relative to the target's source folder.
function(ek_unity_build target)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    if(NOT EKVO_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${EKVO_UNITY_BATCH_SIZE})
    get_target_property(dir ${target} SOURCE_DIR)
    list(TRANSFORM ARG_EXCEPT PREPEND "${dir}/")
    if(ARG_EXCEPT)
        set_source_files_properties(${ARG_EXCEPT} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
