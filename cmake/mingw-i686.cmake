# Cross build for Windows (i686) with mingw-w64.
set(SETUP_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
