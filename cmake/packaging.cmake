# Linux packaging in place of the macOS bundle: install rules, the desktop entry, the icons in the
# hicolor theme, and a .deb made by CPack (`cpack -G DEB` in the build directory).
include(GNUInstallDirs)

string(JSON PAVIX_DESCRIPTION GET "${PAVIX_BUILD_JSON}" package description)
string(JSON PAVIX_AUTHORS GET "${PAVIX_BUILD_JSON}" package authors)
string(JSON PAVIX_LIBRARY_NAME GET "${PAVIX_BUILD_JSON}" package libraryName)
string(JSON PAVIX_MAINTAINER GET "${PAVIX_BUILD_JSON}" bundle linux maintainer)
string(JSON PAVIX_HOMEPAGE GET "${PAVIX_BUILD_JSON}" bundle linux homepage)
string(JSON PAVIX_DEB_DEPENDS GET "${PAVIX_BUILD_JSON}" bundle linux debDepends)

if(TARGET pavix)
  install(TARGETS pavix RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

set(PAVIX_DESKTOP_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/${PAVIX_IDENTIFIER}.desktop")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/config/linux/pavix.desktop.in" "${PAVIX_DESKTOP_FILE}" @ONLY)
install(FILES "${PAVIX_DESKTOP_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The theme's size folders; 128x128@2x.png is the 256-pixel picture.
set(icon_dir "${CMAKE_CURRENT_SOURCE_DIR}/icons")
set(hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256" "512x512.png:512x512")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 size)
  install(FILES "${icon_dir}/${source}" DESTINATION "${hicolor}/${size}/apps" RENAME "${PAVIX_IDENTIFIER}.png")
endforeach()
install(FILES "${icon_dir}/icon.svg" DESTINATION "${hicolor}/scalable/apps" RENAME "${PAVIX_IDENTIFIER}.svg")

# The tray's symbolic padlock, for status-notifier hosts; also beside the build tree's executable
# (<bin>/../share/icons), where the program looks first, so tests see what an install gives.
set(PAVIX_TRAY_ICON "${PAVIX_IDENTIFIER}-tray-symbolic.svg")
install(FILES "${icon_dir}/tray-symbolic.svg" DESTINATION "${hicolor}/scalable/status" RENAME "${PAVIX_TRAY_ICON}")
if(TARGET pavix)
  set(build_tree_icon "$<TARGET_FILE_DIR:pavix>/../share/icons/hicolor/scalable/status/${PAVIX_TRAY_ICON}")
  add_custom_target(pavix_tray_icon
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${icon_dir}/tray-symbolic.svg" "${build_tree_icon}"
    VERBATIM)
  add_dependencies(pavix pavix_tray_icon)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${PAVIX_LIBRARY_NAME}")
set(CPACK_PACKAGE_VERSION "${PAVIX_VERSION}")
set(CPACK_PACKAGE_VENDOR "${PAVIX_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PAVIX_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${PAVIX_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAVIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PAVIX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PAVIX_DEB_DEPENDS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only the application goes into the package, not the tests' or benchmarks' pieces.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
