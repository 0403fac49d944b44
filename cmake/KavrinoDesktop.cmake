# The desktop entry and the AppStream metainfo that software centres list, both named after the
# one reverse-DNS application id, and installed with the programs (any prefix, the package too).
#
# The id is under the project's homepage, as AppStream asks; the metainfo's screenshot is the
# README's picture (docs/screenshot.png) at that homepage.

set(KAVRINO_APP_ID io.github.kavrino.Kavrino)
# debian/control's Homepage and debian/copyright's Source name it too (scripts/package-check
# compares them).
set(KAVRINO_HOMEPAGE https://github.com/kavrino/kavrino)
# One sentence each for the desktop entry's Comment and the metainfo's summary.
set(KAVRINO_SUMMARY "Resize a batch of JPEG photos to one exact pixel size")
set(KAVRINO_SUMMARY_JA "JPEG 写真をまとめて指定のピクセルサイズに変換します")

# The Debian changelog (debian/changelog, which dpkg-buildpackage takes the package's version
# from) is the project's record of releases: its newest entry must be this version, and gives the
# metainfo's release date.
set(KAVRINO_CHANGELOG "${PROJECT_SOURCE_DIR}/debian/changelog")
file(STRINGS "${KAVRINO_CHANGELOG}" changelog_heads REGEX "^kavrino \\(")
file(STRINGS "${KAVRINO_CHANGELOG}" changelog_trailers REGEX "^ -- ")
list(GET changelog_heads 0 newest_head)
list(GET changelog_trailers 0 newest_trailer)
if(NOT newest_head MATCHES "^kavrino \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest entry of ${KAVRINO_CHANGELOG} is not for version ${PROJECT_VERSION}: add one")
endif()
if(NOT newest_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "No date in the newest entry of ${KAVRINO_CHANGELOG}: ${newest_trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
  message(FATAL_ERROR "No month in the newest entry of ${KAVRINO_CHANGELOG}: ${newest_trailer}")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
if(day LESS 10)
  set(day 0${day})
endif()
set(KAVRINO_RELEASE_DATE "${year}-${month}-${day}")

set(KAVRINO_DESKTOP_FILE "${PROJECT_BINARY_DIR}/share/${KAVRINO_APP_ID}.desktop")
set(KAVRINO_METAINFO_FILE "${PROJECT_BINARY_DIR}/share/${KAVRINO_APP_ID}.metainfo.xml")
configure_file(app/resources/kavrino.desktop.in "${KAVRINO_DESKTOP_FILE}" @ONLY)
configure_file(app/resources/kavrino.metainfo.xml.in "${KAVRINO_METAINFO_FILE}" @ONLY)
install(FILES "${KAVRINO_DESKTOP_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${KAVRINO_METAINFO_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
