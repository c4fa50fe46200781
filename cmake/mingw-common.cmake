# Shared by the MinGW-w64 toolchain files; ZOLTSQL_MINGW_TRIPLE is set by the
# file that includes this one.  The win32 thread model is preferred: the
# library starts no threads and its entry lock is a KERNEL32 SRW lock, and
# that model links no libwinpthread into the DLL.
set(CMAKE_SYSTEM_NAME Windows)

find_program(ZOLTSQL_MINGW_CC NAMES ${ZOLTSQL_MINGW_TRIPLE}-gcc-win32 ${ZOLTSQL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(ZOLTSQL_MINGW_CXX NAMES ${ZOLTSQL_MINGW_TRIPLE}-g++-win32 ${ZOLTSQL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(ZOLTSQL_MINGW_RC NAMES ${ZOLTSQL_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_C_COMPILER ${ZOLTSQL_MINGW_CC})
set(CMAKE_CXX_COMPILER ${ZOLTSQL_MINGW_CXX})
set(CMAKE_RC_COMPILER ${ZOLTSQL_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${ZOLTSQL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL and the test hosts carry their C++ runtime inside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
