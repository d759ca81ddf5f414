# SPDX-License-Identifier: MIT
# Read by cpack for a package of a cross build (see cmake/package.cmake):
# Depends as dpkg-shlibdeps reads it off the program, for the package's
# processor, against the C library's package taken apart in
# CPACK_PEREKOD_LIBC (its symbols file). No package is made without it.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT EXISTS "${CPACK_PEREKOD_LIBC}/DEBIAN/symbols")
    message(FATAL_ERROR "no ${CPACK_PEREKOD_LIBC}/DEBIAN/symbols: run cmake/arm64-libs.sh "
                        "${CPACK_PEREKOD_LIBC}/.. libc6 first, for the package's Depends")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
            dpkg-shlibdeps -O -S${CPACK_PEREKOD_LIBC} ${CPACK_PEREKOD_PROGRAM}
    WORKING_DIRECTORY ${CPACK_PEREKOD_SHLIBDEPS_DIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_PEREKOD_PROGRAM} failed: ${err}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
