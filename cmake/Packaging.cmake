# SPDX-License-Identifier: MIT
# Debian packages from the install components, made by `cpack` in a build
# tree configured with -DCMAKE_INSTALL_PREFIX=/usr (the workflow preset
# "debian", which scripts/package runs):
#   libtoolwell1     component "library":     the shared library and its SONAME link
#   libtoolwell-dev  component "development": header, .so link, pkg-config file, CMake package
#   bitreel          component "bitreel":     both programs, desktop entry, metainfo, icon, man pages
# Each package carries the copyright file and the changelog in
# /usr/share/doc/<package>/; those are installed only by component installs,
# never by a plain `cmake --install`.
set(TW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TW_MAINTAINER "Seed 1a8c7c2b maintainers <maintainers@users.noreply.c-seed-1a8c7c2b.example>")

set(package_of_library libtoolwell1)
set(package_of_development libtoolwell-dev)
set(package_of_bitreel bitreel)
set(TW_PACKAGED_COMPONENTS library development)
if(TW_BUILD_CONVERTER)
  list(APPEND TW_PACKAGED_COMPONENTS bitreel)
endif()

# Debian wants the changelog compressed, without gzip's name and time stamp.
set(TW_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(TW_CHANGELOG_GZ ${TW_CHANGELOG}.gz)
add_custom_command(OUTPUT ${TW_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${TW_PACKAGING_DIR}/changelog ${TW_CHANGELOG}
  COMMAND gzip -9nf ${TW_CHANGELOG}
  DEPENDS ${TW_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${TW_CHANGELOG_GZ})

foreach(component IN LISTS TW_PACKAGED_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package_of_${component}})
  install(FILES ${TW_PACKAGING_DIR}/copyright ${TW_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_of_${component}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME toolwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TW_MAINTAINER})
set(CPACK_COMPONENTS_ALL ${TW_PACKAGED_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Depends: from the binaries (dpkg-shlibdeps), plus libtoolwell-dev on the
# libtoolwell1 of the same version, and bitreel on the FFmpeg libraries,
# libtiff and libjpeg, which it loads when it first needs them, and on a font with its
# window's Chinese texts. Without one, both convert buttons read "□AVI" and
# "□□□AVI" and the window cannot be used, so the font is a dependency, not a
# recommendation: WenQuanYi Micro Hei (simplified and traditional
# characters, 5 MB installed), or Noto CJK (90 MB) where that is already there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_property(bitreel_ffmpeg_packages GLOBAL PROPERTY BITREEL_FFMPEG_PACKAGES)
get_property(bitreel_picture_packages GLOBAL PROPERTY BITREEL_PICTURE_PACKAGES)
set(CPACK_DEBIAN_BITREEL_PACKAGE_DEPENDS
    "${bitreel_ffmpeg_packages}, ${bitreel_picture_packages}, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
# libtoolwell1 tells dpkg-shlibdeps of programs built against it what to
# depend on, and runs ldconfig through its trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# CPack names a control file after its file: the trigger needs to be "triggers".
configure_file(${TW_PACKAGING_DIR}/libtoolwell1.triggers ${PROJECT_BINARY_DIR}/packaging/library/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/library/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${TW_PACKAGING_DIR}/LdconfigTrigger.cmake)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_BITREEL_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each component's description begins with its own synopsis line; with a
# summary, CPack would put the project's description in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "small utility library with a plain C interface
Toolwell is a shared library of small, independent service families behind
76 plain C functions: option and parameter strings, padding and trimming, a
pattern field fetcher, an SQL condition builder, a linked list, an
append-only transaction log with counters, tagged-field packages, day-number
dates, an expression evaluator, LZSS, DES, a crypt(3) password hash and a
keyed scrambler, CRC-32, a serial port wrapper and packet framing.
This package holds the shared library.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "small utility library with a plain C interface (development files)
Toolwell is a shared library of small, independent service families behind
76 plain C functions, from string handling and dates to a transaction log,
LZSS, DES, CRC-32 and serial ports.
This package holds the header toolwell.h, the link libtoolwell.so, the
pkg-config file (toolwell) and the CMake package (Toolwell::toolwell).")
set(CPACK_COMPONENT_BITREEL_DESCRIPTION "picture to AVI converter
Bitreel turns a hand-picked sequence of pictures (BMP, PNG, JPEG, TIFF,
WebP, GIF, TGA, PBM/PGM/PPM/PAM) into one AVI video, uncompressed or with a
codec of the user's choice. The package holds the Qt
window (bitreel) and the same conversion for scripts (bitreel-cli).")

include(CPack)
