# Tests of this folder in its test program (cmake/EkvoHelpers.cmake, grouped tests).
# Compiled outside the program's batches: each keeps file-local names (data(), facade(), kScale...)
# that another test of the folder has too.
set(EK_TESTS_UNITY_EXCEPT
    tst_cataloguepackets
    tst_circlemessages
    tst_noticepackets
    tst_othercardpackets
    tst_serverpushes
    tst_sharepackets
    tst_signuppackets
)
