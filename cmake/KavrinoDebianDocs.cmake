# Run by CPack (CPACK_PRE_BUILD_SCRIPTS, set in cmake/KavrinoPackage.cmake) on the Debian
# package's staging folder, after the install rules and before the archive and its md5sums are
# made. It adds what Debian's policy asks of a package and an install into a prefix has no use
# for:
# - /usr/share/doc/kavrino/copyright, machine-readable (DEP-5), with the licence text of LICENSE;
# - /usr/share/doc/kavrino/changelog.gz, cmake/debian/changelog of this native package;
# - the manual pages compressed with gzip -9n (no name and no time, so every build gives the
#   same bytes);
# - /usr/share/lintian/overrides/kavrino, since the project has no reachable mail address.

set(top "${CPACK_KAVRINO_SOURCE_DIR}")
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "no staged install at ${root}")
endif()
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(gzip_9n file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS ${file_mode})
endfunction()

# Each new folder, from share/ down, with the mode Debian expects whatever the umask.
function(make_folder folder)
  file(MAKE_DIRECTORY "${folder}")
  while(NOT folder STREQUAL "${root}/share" AND NOT folder STREQUAL "${root}")
    file(CHMOD "${folder}" PERMISSIONS ${dir_mode})
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endfunction()

# From LICENSE: the holders and years of its copyright line, and the licence paragraph from its
# permission notice on, each line indented by one blank and an empty line written as " .".
# Debian calls this licence "Expat" (its name for the MIT licence, which is ambiguous).
file(STRINGS "${top}/LICENSE" licence_lines)
set(holders "")
set(licence "")
set(in_notice FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holders "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "^Permission is hereby granted")
    set(in_notice TRUE)
  endif()
  if(in_notice)
    if(line STREQUAL "")
      string(APPEND licence " .\n")
    else()
      string(APPEND licence " ${line}\n")
    endif()
  endif()
endforeach()
if(holders STREQUAL "" OR licence STREQUAL "")
  message(FATAL_ERROR "${top}/LICENSE has no copyright line or no MIT permission notice")
endif()
make_folder("${doc}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Kavrino\n"
     "Source: ${CPACK_DEBIAN_PACKAGE_HOMEPAGE}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n"
     "${licence}")
file(CHMOD "${doc}/copyright" PERMISSIONS ${file_mode})

file(COPY_FILE "${top}/cmake/debian/changelog" "${doc}/changelog")
gzip_9n("${doc}/changelog")

file(GLOB pages "${root}/share/man/man*/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual page in ${root}/share/man")
endif()
foreach(page IN LISTS pages)
  gzip_9n("${page}")
endforeach()

make_folder("${root}/share/lintian/overrides")
file(COPY_FILE "${top}/cmake/debian/lintian-overrides" "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(CHMOD "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" PERMISSIONS ${file_mode})
