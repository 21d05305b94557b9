# What `cmake --install` lays out, and the Debian package built from it
# (scripts/package):
#   bin/slabfall
#   share/slabfall/content/            the game finds it from bin/../share/slabfall
#   share/slabfall/fonts/              copies of the fonts (SLABFALL_INSTALL_FONTS; a
#                                      package depends on the font packages instead)
#   share/applications/ID.desktop, share/metainfo/ID.metainfo.xml
#   share/icons/hicolor/{NxN,scalable}/apps/ID.{png,svg}
#   share/man/man6/slabfall.6.gz       from --help, by help2man (skipped without it)
#   share/doc/slabfall/copyright, changelog.gz
include(GNUInstallDirs)
set(SLABFALL_APP_ID org.slabfall.Slabfall)
option(SLABFALL_INSTALL_FONTS "Install copies of the fonts into share/slabfall/fonts" ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS slabfall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/slabfall/content)
if(SLABFALL_INSTALL_FONTS)
  # The first of each pair found, as the text renderer picks them.
  foreach(pair "Comfortaa-Bold.ttf;Comfortaa-Regular.ttf" "DejaVuSans-Bold.ttf;DejaVuSans.ttf"
               "DroidSansFallbackFull.ttf;DroidSansFallback.ttf")
    unset(font CACHE)
    find_file(font NAMES ${pair} NO_DEFAULT_PATH PATHS ${CMAKE_SOURCE_DIR}/fonts /usr/share/fonts/truetype/comfortaa
              /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/droid /usr/share/fonts/truetype)
    if(font)
      install(FILES ${font} DESTINATION ${CMAKE_INSTALL_DATADIR}/slabfall/fonts)
    else()
      message(WARNING "No ${pair} to install; the installed game falls back to the system's fonts")
    endif()
  endforeach()
  unset(font CACHE)
endif()
install(FILES ${packaging}/${SLABFALL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${SLABFALL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/${SLABFALL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
# Made at install time (the icons take a few seconds of Python; the manual
# page needs the built program), straight into the destination; component
# "generated", so `cmake --install --component Unspecified` leaves them out.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${packaging}/make_desktop_icons.py\"
                  \"\${root}/${CMAKE_INSTALL_DATADIR}/icons\" ${SLABFALL_APP_ID} COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_DOCDIR}\")
  execute_process(COMMAND \"${GZIP}\" -9n -c \"${packaging}/changelog\"
                  OUTPUT_FILE \"\${root}/${CMAKE_INSTALL_DOCDIR}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS \"${HELP2MAN}\")
    file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_MANDIR}/man6\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env LC_ALL=C.UTF-8 \"${HELP2MAN}\" --no-info --section 6 --name \"casual 3D tower shooting game\"
                            --output \"${CMAKE_BINARY_DIR}/slabfall.6\" \"$<TARGET_FILE:slabfall>\"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${GZIP}\" -9n -c \"${CMAKE_BINARY_DIR}/slabfall.6\"
                    OUTPUT_FILE \"\${root}/${CMAKE_INSTALL_MANDIR}/man6/slabfall.6.gz\" COMMAND_ERROR_IS_FATAL ANY)
  else()
    message(WARNING \"help2man not found: no manual page installed (scripts/install-deps with SLABFALL_PACKAGE=1)\")
  endif()
" COMPONENT generated)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slabfall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Slabfall maintainers <maintainers@slabfall.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual 3D tower shooting game")
set(CPACK_PACKAGE_DESCRIPTION
    "Hold the mouse button down and a cannon streams balls at a turning tower of\ncoloured slabs, while obstacle rings with gaps turn around it: a ball through\na gap knocks out the lowest slab, a ball on an obstacle fails the attempt.\nLevels are short routes of bases with gems, chests and a boss.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT SLABFALL_INSTALL_FONTS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comfortaa, fonts-dejavu-core, fonts-droid-fallback")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
