# The Debian package: everything the install() rules put under the prefix, placed under /usr.
# Build it with scripts/package (or: cpack -G DEB in a configured and built tree).
#
# The version is the project's own (project(... VERSION) in the top CMakeLists.txt). The
# libraries' package names and lowest versions come from dpkg-shlibdeps (package dpkg-dev),
# which reads the executables' needs; the Qt platform plugins are loaded at run time, which no
# library lookup sees, so that package is named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrino)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project has no mail address anyone reads yet. Rather than a made-up one, the field says so
# with "localhost", and the package carries a lintian override giving the reason
# (cmake/debian/lintian-overrides, which the changelog's entries need as well).
set(KAVRINO_PACKAGE_MAINTAINER "Kavrino developers <kavrino@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRINO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KAVRINO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The window's texts are Japanese; without a Japanese font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resize a batch of JPEG photos to one exact pixel size")
# CPack puts the summary on the Description line and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kavrino is a small desktop tool with a Japanese interface. Photos dropped on
its window are resized by area averaging to exactly the width and height
asked for, re-encoded at the chosen quality, and written under serial names
into one folder. kavrino-batch does the same from the command line.")

# Folders Debian's way whatever the umask of the user building.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
# The copyright file, the changelog, compressed manual pages and the lintian override, added to
# the staged files (cmake/KavrinoDebianDocs.cmake says why there).
set(CPACK_KAVRINO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/KavrinoDebianDocs.cmake")

include(CPack)
