# SPDX-License-Identifier: MIT
# The archives a Windows or a DOS user downloads and unpacks, made by the
# `archive` target of the windows and dos builds (the workflow presets
# windows-archive and dos-archive):
# - perekod-1.0-win64.zip: perekod.exe, README.txt written for Windows, in
#   code page 1251, and LICENSE.txt;
# - PEREKOD.ZIP, 8.3 names only: PEREKOD.COM, the manual PEREKOD.TXT in
#   code page 866, LICENSE.TXT and the FreeDOS package description
#   APPINFO\PEREKOD.LSM.
# Every text has CR LF line ends, as the systems' own editors expect; the
# sources are UTF-8, converted by iconv at build time.
set(PEREKOD_MAINTAINER "perekod developers <perekod@example.org>"
    CACHE STRING "The package's maintainer: a name and a mail address")
set(stage ${CMAKE_CURRENT_BINARY_DIR}/archive)
set(texts)

# perekod_text(SOURCE NAME CODEPAGE): SOURCE, in the code page, with CR LF.
function(perekod_text src name cp)
  set(out ${stage}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "mkdir -p \"$(dirname \"$3\")\" && iconv -f UTF-8 -t \"$1\" \"$2\" | sed 's/$/\\r/' >\"$3\""
            sh ${cp} ${src} ${out}
    DEPENDS ${src} VERBATIM)
  set(texts ${texts} ${out} PARENT_SCOPE)
endfunction()

if(DOS)
  set(zip ${CMAKE_CURRENT_BINARY_DIR}/PEREKOD.ZIP)
  set(program PEREKOD.COM)
  configure_file(cmake/dos/PEREKOD.LSM ${CMAKE_CURRENT_BINARY_DIR}/PEREKOD.LSM @ONLY)
  perekod_text(${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos/PEREKOD.TXT PEREKOD.TXT CP866)
  perekod_text(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE LICENSE.TXT ASCII)
  perekod_text(${CMAKE_CURRENT_BINARY_DIR}/PEREKOD.LSM APPINFO/PEREKOD.LSM ASCII)
  set(files PEREKOD.COM PEREKOD.TXT LICENSE.TXT APPINFO/PEREKOD.LSM)
else()
  set(zip ${CMAKE_CURRENT_BINARY_DIR}/perekod-${PROJECT_VERSION}-win64.zip)
  set(program perekod.exe)
  perekod_text(${CMAKE_CURRENT_SOURCE_DIR}/cmake/win/README.txt README.txt CP1251)
  perekod_text(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE LICENSE.txt ASCII)
  set(files perekod.exe README.txt LICENSE.txt)
endif()

# A fixed time stamp on every member: the same sources give the same zip.
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:perekod> ${stage}/${program}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --mtime=2026-12-20 -- ${files}
  WORKING_DIRECTORY ${stage}
  DEPENDS perekod ${texts} VERBATIM)
add_custom_target(archive DEPENDS ${zip})
