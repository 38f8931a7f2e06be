# Tests of this folder in its test program (cmake/EkvoHelpers.cmake, grouped tests).
# Compiled outside the program's batches: each keeps file-local names (data(), facade(), kScale...)
# that another test of the folder has too.
set(EK_TESTS_UNITY_EXCEPT
    tst_callpanes
    tst_chatmediawindow
    tst_locationhistory
    tst_entrypoints
    tst_mainwindow
    tst_readmewidget
    tst_widgetdoors
    tst_chatbacklog
    tst_backlogorder
)
