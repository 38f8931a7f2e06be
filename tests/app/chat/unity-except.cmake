# Tests of this folder in its test program (cmake/EkvoHelpers.cmake, grouped tests).
# Compiled outside the program's batches: each keeps file-local names (data(), facade(), kScale...)
# that another test of the folder has too.
set(EK_TESTS_UNITY_EXCEPT
    tst_callcontroller
    tst_chatcontroller
    tst_chatcontrollerlocal
    tst_chatmedia
    tst_readmeqml
    tst_chatviewbacklog
    tst_chatviewbacklogorder
)
