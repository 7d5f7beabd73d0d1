# Installing and packaging: `cpack` in the build folder makes temposight_VERSION_amd64.deb.
# Programs go to PREFIX/games (the game and the content tool) and PREFIX/bin (the game server);
# the game finds its data in PREFIX/share/temposight beside them (Resources::InstalledRoot).

file(STRINGS ${CMAKE_SOURCE_DIR}/src/app/GameVersion.cpp version_line REGEX "return \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TEMPOSIGHT_VERSION "${version_line}")
set(TEMPOSIGHT_APP_ID org.temposight.TempoSight)
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
include(GNUInstallDirs)

# Icons of the desktop's sizes, drawn by our own painter.
set(ICON_SIZES 16 24 32 48 64 128 256 512)
set(ICON_OUTPUTS)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_OUTPUTS ${PACKAGING_OUT}/icons/${size}x${size}/${TEMPOSIGHT_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${ICON_OUTPUTS}
  COMMAND temposight_icongen ${PACKAGING_OUT}/icons ${TEMPOSIGHT_APP_ID} ${ICON_SIZES}
  DEPENDS temposight_icongen
  COMMENT "Drawing the icons"
  VERBATIM)

# Text files with the version filled in; man pages from the programs' own --help; the changelog
# compressed as Debian wants it.
configure_file(${PACKAGING_DIR}/org.temposight.TempoSight.metainfo.xml
               ${PACKAGING_OUT}/${TEMPOSIGHT_APP_ID}.metainfo.xml @ONLY)
configure_file(${PACKAGING_DIR}/changelog ${PACKAGING_OUT}/changelog @ONLY)
set(PACKAGING_OUTPUTS ${ICON_OUTPUTS} ${PACKAGING_OUT}/changelog.gz)
add_custom_command(
  OUTPUT ${PACKAGING_OUT}/changelog.gz
  COMMAND gzip -9nc ${PACKAGING_OUT}/changelog > ${PACKAGING_OUT}/changelog.gz
  DEPENDS ${PACKAGING_OUT}/changelog
  VERBATIM)

find_program(HELP2MAN_PROGRAM help2man)
set(MAN_PAGES)
if(HELP2MAN_PROGRAM)
  # program, section, one-line description
  set(MAN_temposight 6 "3D rhythm shooting game")
  set(MAN_temposight-content 6 "build, encrypt, chart and serve Tempo Sight content")
  set(MAN_temposight-server 1 "Tempo Sight game server: sign-in and cloud saves")
  foreach(program temposight temposight-content temposight-server)
    list(GET MAN_${program} 0 section)
    list(GET MAN_${program} 1 description)
    set(page ${PACKAGING_OUT}/man/${program}.${section})
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}/man
      COMMAND ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr --section=${section}
              --name=${description} --version-string=${TEMPOSIGHT_VERSION} --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program}
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND MAN_PAGES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
else()
  message(STATUS "help2man not found: the package is built without man pages (scripts/setup.sh installs it)")
endif()
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_OUTPUTS} ${MAN_PAGES})

install(TARGETS temposight temposight-content RUNTIME DESTINATION games)
install(TARGETS temposight-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The built-in data, the downloadable pack and the promotion folder that the game serves itself.
install(DIRECTORY ${TEMPOSIGHT_GENERATED_ASSETS}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/temposight
        PATTERN ".generated" EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/content-server ${CMAKE_BINARY_DIR}/promo-server
        DESTINATION ${CMAKE_INSTALL_DATADIR}/temposight)
install(FILES ${PACKAGING_DIR}/${TEMPOSIGHT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGING_OUT}/${TEMPOSIGHT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${ICON_SIZES})
  install(FILES ${PACKAGING_OUT}/icons/${size}x${size}/${TEMPOSIGHT_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/temposight)
install(FILES ${PACKAGING_DIR}/nginx-content-pack.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/temposight/examples)
install(FILES ${PACKAGING_DIR}/temposight-server.service DESTINATION /lib/systemd/system)
install(FILES ${PACKAGING_DIR}/server.conf DESTINATION /etc/temposight)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME temposight)
set(CPACK_PACKAGE_VERSION ${TEMPOSIGHT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Tempo Sight developers <developers@temposight.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D rhythm shooting game")
# CPack puts the summary first and indents every line of this text by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A song plays and notes fly along four lanes out of the depth of a 3D scene;
the player drags an aiming sight across them. Around the songs stand a song
list with downloads, themes, daily tasks and challenges, a simulated online
battle, leaderboards and a cloud save.
.
The package holds the game, its songs and the downloadable content pack, the
content tool, and the game server with a systemd unit.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts are read from their Debian paths.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package built from this tree, unpacked into a scratch root and played from there.
if(TEMPOSIGHT_BUILD_TESTS)
  add_test(NAME PackageTest.UnpackedGamePlaysFromAScratchRoot
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(PackageTest.UnpackedGamePlaysFromAScratchRoot PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null" TIMEOUT 600)
endif()
