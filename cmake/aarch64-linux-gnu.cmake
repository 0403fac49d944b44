# Cross build for 64-bit ARM on Debian: the g++-aarch64-linux-gnu compilers, arm64 libraries
# from multiarch packages (libjpeg62-turbo-dev:arm64 in /usr/lib/aarch64-linux-gnu), and the
# built programs and tests run under qemu-aarch64 (qemu-user). scripts/test-arm64 uses it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross toolchain's own C and C++ libraries live under this root; the multiarch
# packages' libraries and headers under /usr (in the architecture's folders).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and GoogleTest's discovery run every built test program through this. The programs
# run on the multiarch C and C++ libraries (libc6:arm64, libstdc++6:arm64), not on the cross
# toolchain's copies under /usr/aarch64-linux-gnu: with those (qemu's -L), joining a thread
# hangs under Debian 12's qemu-aarch64.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# pkg-config (libexif, jpeg/CMakeLists.txt) reads the arm64 package's .pc file, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
