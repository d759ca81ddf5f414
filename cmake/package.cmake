# Installing and packaging: `cmake --install` puts perekod into bin/ and its
# manual pages into section 1 of the manual, the Russian one into the Russian
# tree; `cpack -G DEB` makes a Debian package of the same files.
include(GNUInstallDirs)

if(NOT WIN32)
  install(FILES man/perekod.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES man/ru/perekod.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
endif()

set(CPACK_PACKAGE_NAME perekod)
set(CPACK_PACKAGE_VENDOR "perekod developers")
set(CPACK_PACKAGE_CONTACT "perekod developers <perekod@localhost>")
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
# The libraries the program links against, found by dpkg-shlibdeps where the
# machine has it.
find_program(PEREKOD_SHLIBDEPS dpkg-shlibdeps)
if(PEREKOD_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
# Answers typed at a terminal are edited through libedit when it is there;
# the program loads it itself, so dpkg-shlibdeps does not see it.
if(PEREKOD_LINE_EDITING)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libedit2")
endif()
include(CPack)
