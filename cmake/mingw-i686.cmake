# Cross-building the 32-bit Windows DLL with MinGW-w64 (Debian's
# g++-mingw-w64-i686).  The win32 thread model is preferred: the library
# starts no threads and its entry lock is a KERNEL32 SRW lock, and that model
# links no libwinpthread into the DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZOLTSQL_MINGW_TRIPLE i686-w64-mingw32)

find_program(ZOLTSQL_MINGW_CC NAMES ${ZOLTSQL_MINGW_TRIPLE}-gcc-win32 ${ZOLTSQL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(ZOLTSQL_MINGW_CXX NAMES ${ZOLTSQL_MINGW_TRIPLE}-g++-win32 ${ZOLTSQL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(ZOLTSQL_MINGW_RC NAMES ${ZOLTSQL_MINGW_TRIPLE}-windres)

set(CMAKE_C_COMPILER ${ZOLTSQL_MINGW_CC})
set(CMAKE_CXX_COMPILER ${ZOLTSQL_MINGW_CXX})
if(ZOLTSQL_MINGW_RC)
  set(CMAKE_RC_COMPILER ${ZOLTSQL_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZOLTSQL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL and the test host carry their C++ runtime inside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
