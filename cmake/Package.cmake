# The Debian package (cpack -G DEB, run by scripts/package): the desktop entry with the verbs as
# actions, icons in the hicolor theme, AppStream metainfo, the D-Bus activation file, the
# Debian copyright and changelog; dependencies computed from the shared libraries.
include(GNUInstallDirs)
set(_package ${PROJECT_SOURCE_DIR}/resources/package)
set(_generated ${CMAKE_BINARY_DIR}/package)

# The bus starts the executable where it is installed.
set(PARLINO_EXECUTABLE ${CMAKE_INSTALL_FULL_BINDIR}/parlino)
configure_file(${_package}/com.kestrune.Parlino.service.in
               ${_generated}/com.kestrune.Parlino.service @ONLY)
install(FILES ${_generated}/com.kestrune.Parlino.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)

string(TIMESTAMP PARLINO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${_package}/com.kestrune.Parlino.metainfo.xml.in
               ${_generated}/com.kestrune.Parlino.metainfo.xml @ONLY)
install(FILES ${_generated}/com.kestrune.Parlino.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Bitmap icons for the desktops and software centres that do not take the SVG.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(_icons)
  foreach(_size IN ITEMS 16 24 32 48 64 128 256)
    set(_icon ${_generated}/icons/${_size}/com.kestrune.Parlino.png)
    add_custom_command(OUTPUT ${_icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}/icons/${_size}
      COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_icon}
              ${PROJECT_SOURCE_DIR}/resources/icons/parlino.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/parlino.svg VERBATIM)
    list(APPEND _icons ${_icon})
    install(FILES ${_icon}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
  add_custom_target(parlino_icons ALL DEPENDS ${_icons})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# Debian wants its own copyright and changelog files in the package's documentation folder.
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/parlino)
install(FILES ${_package}/copyright DESTINATION ${_doc})
string(TIMESTAMP _changed "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${_generated}/changelog.Debian
     "parlino (${PROJECT_VERSION}-1) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- Kestrune <parlino@kestrune.com>  ${_changed}\n")
add_custom_command(OUTPUT ${_generated}/changelog.Debian.gz
  COMMAND gzip -n -9 -f -k ${_generated}/changelog.Debian
  DEPENDS ${_generated}/changelog.Debian VERBATIM)
add_custom_target(parlino_changelog ALL DEPENDS ${_generated}/changelog.Debian.gz)
install(FILES ${_generated}/changelog.Debian.gz DESTINATION ${_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlino)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT "Kestrune <parlino@kestrune.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dictation into any application with your own speech provider")
set(CPACK_PACKAGE_DESCRIPTION
    "Parlino records the microphone while a shortcut is held, sends the audio to\n"
    "the speech service the user chooses with their own API key (OpenAI, Groq,\n"
    "Google Gemini or Deepgram) or to an OpenAI-compatible server of their own,\n"
    "optionally has a language model tidy the transcript, and types the result\n"
    "into the text field that had the focus.\n"
    "It can also be driven by commands that any desktop can bind to keys\n"
    "(parlino --toggle, --start, --stop, --cancel).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestrune.com)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, but needed at run time: the bus it is reached on, and Qt's Wayland platform
# plugin, loaded by name in Wayland sessions where Parlino runs as a native client; the
# keyring and accessibility services that keep keys and insert text are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc | kwalletmanager, at-spi2-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
