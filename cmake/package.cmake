# SPDX-License-Identifier: MIT
# Installing and packaging: `cmake --install` puts perekod into bin/, its
# manual pages (gzipped) into section 1 of the manual, the Russian one into
# the Russian tree, and the copyright and changelog into the package's doc
# folder; `cpack -G DEB` makes a Debian package of the same files.
include(GNUInstallDirs)

set(PEREKOD_MAINTAINER "perekod developers <perekod@example.org>"
    CACHE STRING "The package's Maintainer: a name and a mail address")

if(NOT WIN32)
  # gzip -9n: no name or time stamp inside, so the same page gives the same bytes.
  set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)
  set(gzipped)
  foreach(pair "man/perekod.1;man1" "man/ru/perekod.1;ru/man1" "cmake/deb/changelog;doc")
    list(GET pair 0 src)
    list(GET pair 1 sub)
    get_filename_component(name ${src} NAME)
    set(out ${docs}/${sub}/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}/${sub}
      COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${CMAKE_CURRENT_SOURCE_DIR}/${src} ${out}
      DEPENDS ${src} VERBATIM)
    list(APPEND gzipped ${out})
  endforeach()
  add_custom_target(docs ALL DEPENDS ${gzipped})
  install(FILES ${docs}/man1/perekod.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/ru/man1/perekod.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)

  # The machine-readable copyright file, its licence text taken from LICENSE:
  # each line indented by one blank, an empty line written as " .".
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license)
  string(FIND "${license}" "Permission is hereby granted" at)
  string(SUBSTRING "${license}" ${at} -1 license)
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  file(CONFIGURE OUTPUT ${docs}/doc/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: perekod

Files: *
Copyright: 2026 the perekod developers
License: Expat
 ${license}
" @ONLY)
  install(FILES ${docs}/doc/copyright ${docs}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME perekod)
set(CPACK_PACKAGE_VENDOR "the perekod developers")
set(CPACK_PACKAGE_CONTACT "${PEREKOD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Russian text from code page 866 to code page 1251")
set(CPACK_PACKAGE_DESCRIPTION
    "perekod asks for the name of a Russian text file in the DOS Cyrillic code
page 866 and for the name of a new file, and writes the text into the new file
in the Windows Cyrillic code page 1251: the 64 letters move, every other byte
stays, and line ends come out as CR LF. The copy stops after the first ^.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the libraries the program links against, as dpkg-shlibdeps
# (from dpkg-dev) finds them in the binary. Without it the field would be
# empty, and the package would install where the program cannot run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(PEREKOD_SHLIBDEPS dpkg-shlibdeps)
if(NOT PEREKOD_SHLIBDEPS AND NOT WIN32)
  message(WARNING "dpkg-shlibdeps (package dpkg-dev) is missing: a package made by cpack would declare no dependencies")
endif()
# A cross build for ARM64: Debian's name for the processor, and Depends read
# off the program at cpack time (cmake/deb-cross.cmake) against the ARM64 C
# library's package, which cmake/arm64-libs.sh took apart whole under
# PEREKOD_ARM64_LIBS/libc6 (handed to cpack as CPACK_ variables): this machine has no ARM64 packages installed
# for dpkg-shlibdeps to find it among.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64" AND NOT WIN32)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_PEREKOD_PROGRAM ${CMAKE_BINARY_DIR}/perekod)
  set(CPACK_PEREKOD_LIBC ${PEREKOD_ARM64_LIBS}/libc6)
  set(CPACK_PEREKOD_SHLIBDEPS_DIR ${CMAKE_BINARY_DIR}/shlibdeps)
  file(WRITE ${CPACK_PEREKOD_SHLIBDEPS_DIR}/debian/control "")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb-cross.cmake)
endif()
# Answers typed at a terminal are edited through libedit when it is there;
# the program loads it itself, so dpkg-shlibdeps does not see it.
if(PEREKOD_LINE_EDITING)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libedit2")
endif()
include(CPack)
