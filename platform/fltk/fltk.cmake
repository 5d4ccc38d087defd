# The view of real windows. FLTK and libjpeg are linked from their static archives, so that the
# installer runs on a machine that has neither; the X11 and font libraries stay shared.
find_library(FLTK_STATIC_LIBRARY NAMES libfltk.a REQUIRED)
find_package(X11 REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Threads REQUIRED)

add_library(view_fltk STATIC ${FLTK_SOURCES})
target_link_libraries(view_fltk PUBLIC platform ${FLTK_STATIC_LIBRARY} X11::Xft Fontconfig::Fontconfig X11::Xrender
                      X11::Xcursor X11::Xfixes X11::Xinerama X11::Xext X11::X11 Threads::Threads ${CMAKE_DL_LIBS} m)
# The program that shows real windows is the one shipped: the linker leaves out the sections of
# the static archives (the C++ runtime's above all) that nothing uses.
target_link_options(view_fltk INTERFACE -Wl,--gc-sections)

# Every user of JPEG::JPEG, the program included, links the archive in place of the shared library.
find_package(JPEG REQUIRED)
find_library(JPEG_STATIC_LIBRARY NAMES libjpeg.a)
if(JPEG_STATIC_LIBRARY)
  set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION ${JPEG_STATIC_LIBRARY}
                        IMPORTED_LOCATION_RELEASE ${JPEG_STATIC_LIBRARY} IMPORTED_LOCATION_DEBUG ${JPEG_STATIC_LIBRARY})
endif()
