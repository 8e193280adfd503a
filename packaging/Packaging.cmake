# The app as users get it: its icon rendered from packaging/icon/volmira.svg,
# on macOS the Volmira.app bundle, elsewhere the install rules (binary, window
# library, desktop entry, AppStream metadata, icons). Included from the
# launcher's folder, where the `volmira` and `volmira_window` targets live.
include(GNUInstallDirs)

set(VOLMIRA_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/icon/volmira.svg)
file(MAKE_DIRECTORY ${VOLMIRA_PACKAGING_DIR}/png)

# Square PNGs of the icon, rendered at build time.
find_program(VOLMIRA_RSVG_CONVERT rsvg-convert)
set(VOLMIRA_ICON_SIZES 16 32 48 64 128 256 512 1024)
set(volmira_icon_pngs "")
if(VOLMIRA_RSVG_CONVERT)
  foreach(size IN LISTS VOLMIRA_ICON_SIZES)
    set(png ${VOLMIRA_PACKAGING_DIR}/png/${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${VOLMIRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VOLMIRA_ICON_SVG}
      DEPENDS ${VOLMIRA_ICON_SVG}
      COMMENT "Rendering the ${size}-pixel app icon" VERBATIM)
    list(APPEND volmira_icon_pngs ${png})
  endforeach()
else()
  message(WARNING "rsvg-convert (librsvg2-bin, or Homebrew's librsvg) not found: no app icon is built")
endif()

# The macOS icon file, from the same PNGs: iconutil where macOS has it,
# png2icns (Debian's icnsutils) elsewhere.
set(VOLMIRA_ICNS ${VOLMIRA_PACKAGING_DIR}/Volmira.icns)
find_program(VOLMIRA_ICONUTIL iconutil)
find_program(VOLMIRA_PNG2ICNS png2icns)
if(volmira_icon_pngs AND VOLMIRA_ICONUTIL)
  set(iconset ${VOLMIRA_PACKAGING_DIR}/Volmira.iconset)
  set(copies "")
  foreach(point 16 32 128 256 512)
    math(EXPR double "${point} * 2")
    list(APPEND copies
      COMMAND ${CMAKE_COMMAND} -E copy ${VOLMIRA_PACKAGING_DIR}/png/${point}.png ${iconset}/icon_${point}x${point}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${VOLMIRA_PACKAGING_DIR}/png/${double}.png ${iconset}/icon_${point}x${point}@2x.png)
  endforeach()
  add_custom_command(OUTPUT ${VOLMIRA_ICNS}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${iconset}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${iconset}
    ${copies}
    COMMAND ${VOLMIRA_ICONUTIL} -c icns -o ${VOLMIRA_ICNS} ${iconset}
    DEPENDS ${volmira_icon_pngs}
    COMMENT "Making Volmira.icns" VERBATIM)
elseif(volmira_icon_pngs AND VOLMIRA_PNG2ICNS)
  set(icns_sizes 16 32 48 128 256 512 1024)
  list(TRANSFORM icns_sizes PREPEND ${VOLMIRA_PACKAGING_DIR}/png/)
  list(TRANSFORM icns_sizes APPEND .png)
  add_custom_command(OUTPUT ${VOLMIRA_ICNS}
    COMMAND ${VOLMIRA_PNG2ICNS} ${VOLMIRA_ICNS} ${icns_sizes}
    DEPENDS ${volmira_icon_pngs}
    COMMENT "Making Volmira.icns" VERBATIM)
else()
  set(VOLMIRA_ICNS "")
  message(WARNING "neither iconutil nor png2icns (icnsutils) found: no Volmira.icns is built")
endif()
# On macOS the bundle target builds the icns (it is one of its sources).
if(APPLE)
  add_custom_target(volmira_app_icon ALL DEPENDS ${volmira_icon_pngs})
else()
  add_custom_target(volmira_app_icon ALL DEPENDS ${volmira_icon_pngs} ${VOLMIRA_ICNS})
endif()

# Info.plist, configured on every platform so that its test runs here too.
set(VOLMIRA_BUNDLE_EXECUTABLE Volmira)
configure_file(${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in ${VOLMIRA_INFO_PLIST} @ONLY)
# The entitlements the launcher and the bundle are signed with (scripts/package-macos).
configure_file(${PROJECT_SOURCE_DIR}/packaging/macos/Volmira.entitlements ${VOLMIRA_PACKAGING_DIR}/Volmira.entitlements
               COPYONLY)

if(APPLE)
  # Volmira.app: the launcher in Contents/MacOS, the window library in
  # Contents/Frameworks (where the launcher looks), the icon in Resources.
  set_target_properties(volmira PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME ${VOLMIRA_BUNDLE_EXECUTABLE}
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in)
  if(VOLMIRA_ICNS)
    target_sources(volmira PRIVATE ${VOLMIRA_ICNS})
    set_source_files_properties(${VOLMIRA_ICNS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  endif()
  add_custom_command(TARGET volmira POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_BUNDLE_CONTENT_DIR:volmira>/Frameworks
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:volmira_window>
            $<TARGET_BUNDLE_CONTENT_DIR:volmira>/Frameworks/
    VERBATIM)
  install(TARGETS volmira BUNDLE DESTINATION .)
  return()
endif()

# Installed layout: bin/volmira finds lib/volmira/libvolmira_window.so by the
# relative path below, so the whole prefix can be moved.
set(VOLMIRA_WINDOW_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/volmira)
file(RELATIVE_PATH volmira_window_relative ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VOLMIRA_WINDOW_INSTALL_DIR})
target_compile_definitions(volmira_launcher PRIVATE VOLMIRA_INSTALLED_WINDOW_DIR="${volmira_window_relative}"
  VOLMIRA_INSTALLED_WINDOW_PATH="${CMAKE_INSTALL_PREFIX}/${VOLMIRA_WINDOW_INSTALL_DIR}")
install(TARGETS volmira RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS volmira_window LIBRARY DESTINATION ${VOLMIRA_WINDOW_INSTALL_DIR} NAMELINK_SKIP)

configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/volmira.desktop.in
               ${VOLMIRA_PACKAGING_DIR}/${VOLMIRA_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/volmira.metainfo.xml.in
               ${VOLMIRA_PACKAGING_DIR}/${VOLMIRA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${VOLMIRA_PACKAGING_DIR}/${VOLMIRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VOLMIRA_PACKAGING_DIR}/${VOLMIRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VOLMIRA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VOLMIRA_APP_ID}.svg)
if(volmira_icon_pngs)
  foreach(size 16 32 48 64 128 256 512)
    install(FILES ${VOLMIRA_PACKAGING_DIR}/png/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VOLMIRA_APP_ID}.png)
  endforeach()
endif()
