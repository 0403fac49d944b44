# Debian's hardening for everything built here, programs and tests alike, so that what the tests
# and bench/run measure is what the package ships: the flags dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all (stack protector, _FORTIFY_SOURCE, format checks, RELRO
# with immediate binding; PIE is the compiler's default on Debian), and stack clash and control
# flow protection, which Debian 12's dpkg-buildflags does not have in that set yet.
#
# The package build (debian/rules) gets dpkg-buildflags' own flags from debhelper, in
# CMAKE_CXX_FLAGS and the linker flags; a flag already there is not given twice, so this adds
# only the two that Debian 12 lacks. Elsewhere (scripts/run, scripts/test, bench/) every flag
# comes from here. The build type still chooses the optimisation and the debug information
# (dpkg-buildflags' -g -O2 is left out), and none of these flags touches floating point: the
# resampler's -ffp-contract=off holds (top CMakeLists.txt).
#
# Not in the sanitizer and fuzz builds, where the fortified library calls would go round the
# sanitizers' own checks of memory, nor in a cross build, for which this machine's
# dpkg-buildflags does not answer.

option(KAVRINO_HARDENING "Build with Debian's hardening flags (dpkg-buildflags hardening=+all)" ON)

if(NOT KAVRINO_HARDENING OR KAVRINO_SANITIZE OR KAVRINO_SANITIZE_THREAD OR KAVRINO_FUZZ OR CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(KAVRINO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KAVRINO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (Debian package dpkg-dev) gives the hardening flags: "
                      "install it (scripts/deps.sh) or configure with -DKAVRINO_HARDENING=OFF")
endif()

# kavrino_buildflags(<variable> <CPPFLAGS|CXXFLAGS|LDFLAGS>): dpkg-buildflags' answer as a list.
function(kavrino_buildflags variable kind)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
            "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" "${KAVRINO_DPKG_BUILDFLAGS}" --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()

kavrino_buildflags(cppflags CPPFLAGS)
kavrino_buildflags(cxxflags CXXFLAGS)
kavrino_buildflags(ldflags LDFLAGS)
list(APPEND cxxflags -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  list(APPEND cxxflags -fcf-protection)
  # The linker marks a program as built for control flow protection (IBT and shadow stack, the
  # note hardening-check reads) only when every object in it is marked. Debian 12's C library
  # start files (Scrt1.o, crti.o, crtn.o) are not, although everything compiled here and GCC's
  # own start files are; these two say so for the whole program. The start files' code keeps
  # calls and returns paired, all that a shadow stack needs.
  list(APPEND ldflags -Wl,-z,ibt -Wl,-z,shstk)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND cxxflags -mbranch-protection=standard)
endif()

# Each flag once: those debhelper already passed stay where they are.
set(kavrino_hardening_compile "")
foreach(flag IN LISTS cppflags cxxflags)
  string(FIND " ${CMAKE_CXX_FLAGS} " " ${flag} " given)
  if(given LESS 0)
    list(APPEND kavrino_hardening_compile "${flag}")
  endif()
endforeach()
set(kavrino_hardening_link "")
foreach(flag IN LISTS ldflags)
  string(FIND " ${CMAKE_EXE_LINKER_FLAGS} " " ${flag} " given)
  if(given LESS 0)
    list(APPEND kavrino_hardening_link "${flag}")
  endif()
endforeach()
list(REMOVE_DUPLICATES kavrino_hardening_compile)
add_compile_options(${kavrino_hardening_compile})
add_link_options(${kavrino_hardening_link})
list(JOIN kavrino_hardening_compile " " shown_compile)
list(JOIN kavrino_hardening_link " " shown_link)
message(STATUS "Hardening flags added: ${shown_compile} ${shown_link}")
