# Linux packaging in place of the macOS bundle: install rules, the desktop entry, the AppStream
# metadata, the icons in the hicolor theme, the manual page, the copyright file and changelog, and
# a .deb made by CPack (`cpack -G DEB` in the build directory) that passes lintian.
include(GNUInstallDirs)

string(JSON PAVIX_DESCRIPTION GET "${PAVIX_BUILD_JSON}" package description)
string(JSON PAVIX_AUTHORS GET "${PAVIX_BUILD_JSON}" package authors)
string(JSON PAVIX_LIBRARY_NAME GET "${PAVIX_BUILD_JSON}" package libraryName)
string(JSON PAVIX_MAINTAINER GET "${PAVIX_BUILD_JSON}" bundle linux maintainer)
string(JSON PAVIX_HOMEPAGE GET "${PAVIX_BUILD_JSON}" bundle linux homepage)
# The release's date, for the manual page and the AppStream release: the changelog's newest entry.
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/config/linux/changelog" changelog_signature REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_signature MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "config/linux/changelog: no date in the newest entry's signature line")
endif()
math(EXPR day "${CMAKE_MATCH_1} + 0")
set(year "${CMAKE_MATCH_3}")
set(months_of_year Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months_of_year "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month "0${month}")
endif()
if(day LESS 10)
  set(day "0${day}")
endif()
set(PAVIX_RELEASE_DATE "${year}-${month}-${day}")

if(TARGET pavix)
  install(TARGETS pavix RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

set(PAVIX_DESKTOP_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/${PAVIX_IDENTIFIER}.desktop")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/config/linux/pavix.desktop.in" "${PAVIX_DESKTOP_FILE}" @ONLY)
install(FILES "${PAVIX_DESKTOP_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

set(PAVIX_METAINFO_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/${PAVIX_IDENTIFIER}.metainfo.xml")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/config/linux/pavix.metainfo.xml.in" "${PAVIX_METAINFO_FILE}" @ONLY)
install(FILES "${PAVIX_METAINFO_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The manual page and the changelog as Debian wants them: gzip -9n, so the same sources give the
# same bytes (no name, no time stamp).
find_program(PAVIX_GZIP gzip REQUIRED)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/config/linux/pavix.1.in" "${CMAKE_CURRENT_BINARY_DIR}/packaging/pavix.1" @ONLY)
set(PAVIX_MAN_PAGE "${CMAKE_CURRENT_BINARY_DIR}/packaging/pavix.1.gz")
set(PAVIX_CHANGELOG "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${PAVIX_MAN_PAGE}"
  COMMAND "${PAVIX_GZIP}" -9n -c "${CMAKE_CURRENT_BINARY_DIR}/packaging/pavix.1" > "${PAVIX_MAN_PAGE}"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/pavix.1" "${CMAKE_CURRENT_SOURCE_DIR}/config/linux/pavix.1.in"
  VERBATIM)
add_custom_command(OUTPUT "${PAVIX_CHANGELOG}"
  COMMAND "${PAVIX_GZIP}" -9n -c "${CMAKE_CURRENT_SOURCE_DIR}/config/linux/changelog" > "${PAVIX_CHANGELOG}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/config/linux/changelog"
  VERBATIM)
add_custom_target(pavix_package_docs ALL DEPENDS "${PAVIX_MAN_PAGE}" "${PAVIX_CHANGELOG}")
install(FILES "${PAVIX_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${PAVIX_LIBRARY_NAME}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/config/linux/copyright" DESTINATION "${doc_dir}")
# A version without a Debian revision is a native package: its changelog is changelog.gz.
install(FILES "${PAVIX_CHANGELOG}" DESTINATION "${doc_dir}")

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
# The long description under the summary, which CPack puts on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pavix keeps texts and passwords in tables of your own design, in one vault
that is encrypted with a key derived from your master password. The vault
never leaves your computer; encrypted backups can be exported and imported.
.
The window hides to the tray instead of closing, and the vault locks itself
after a time without use.")
set(CPACK_PACKAGE_CONTACT "${PAVIX_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAVIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PAVIX_HOMEPAGE}")
# dpkg-shlibdeps writes the Depends line from the libraries the program links, libc included. It
# knows nothing of fonts: the page's default language is Japanese, which a default desktop cannot
# draw, so a Japanese font comes first on the line, with the packages that serve as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(PAVIX_JAPANESE_FONT_DEPENDS
  "fonts-ipafont-gothic | fonts-vlgothic | fonts-takao-gothic | fonts-noto-cjk | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PAVIX_JAPANESE_FONT_DEPENDS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only the application goes into the package, not the tests' or benchmarks' pieces.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
