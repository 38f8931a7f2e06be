# Tests of this folder built as programs of their own (cmake/EkvoHelpers.cmake, grouped tests):
# tst_eksingleton is built with hidden symbols, a property its folder's program cannot take.
set(EK_TESTS_ALONE tst_eksingleton)

# Compiled outside the program's batches: each keeps file-local names (data(), facade(), kScale...)
# that another test of the folder has too.
set(EK_TESTS_UNITY_EXCEPT
    tst_ctcpsocket
    tst_cudpsocket
    tst_ekglobal
    tst_ekutils
    tst_protocolheart
    tst_protocolpackets
)
