# Sources of ekdevserver left out of its unity batches: each keeps file-local names that another
# source of ekdevserver has too.
set(EXCEPT_ekdevserver
    devcalendarcommands.cpp
    devcirclelistcommands.cpp
    devcrmstore.cpp
    devfilesession.cpp
    devfilesharecommand.cpp
    devnotecommand.cpp
    devnotificationcommand.cpp
    devorglogincommand.cpp
    devplancommand.cpp
    devpresencecommands.cpp
    devschedulecommand.cpp
    devsharespaces.cpp
    devsignedcommand.cpp
)
