# Tests of this folder in its test program (cmake/EkvoHelpers.cmake, grouped tests).
# Compiled outside the program's batches: each keeps file-local names (data(), facade(), kScale...)
# that another test of the folder has too.
set(EK_TESTS_UNITY_EXCEPT
    tst_circles
    tst_filetransfer
    tst_media
    tst_office
    tst_onlineoffers
    tst_orgcrm
    tst_orgdirectory
    tst_orgservices
    tst_orgsession
    tst_pooledtransfer
    tst_reliability
    tst_servicerequests
    tst_standinfolder
)
