# The Debian package, made by CPack from what `cmake --install` puts in place. Build it from the
# `deb` preset (release build, installed under /usr, self-update off: the package manager updates
# this copy):  cmake --preset deb && cmake --build --preset deb && cpack --preset deb
# `make package-check` builds it, checks it with lintian, installs it and starts it.

set(debian_dir "${PROJECT_SOURCE_DIR}/packaging/debian")

# Debian's policy wants the copyright file and a compressed changelog in the package's doc folder
# (a package without a Debian revision is a native one: its changelog is changelog.gz), and a
# compressed manual page for every program.
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/nestlane")
set(packaging_dir "${CMAKE_CURRENT_BINARY_DIR}/packaging")
set(compressed "")
foreach(pair IN ITEMS "changelog:changelog.gz" "nestlane.1:nestlane.1.gz" "nestlane-records.8:nestlane-records.8.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  # -n keeps the file name and time out of the archive, so the package is the same on every build.
  add_custom_command(
    OUTPUT "${packaging_dir}/${target}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${packaging_dir}"
    COMMAND gzip -9nc "${debian_dir}/${source}" > "${packaging_dir}/${target}"
    DEPENDS "${debian_dir}/${source}"
    VERBATIM)
  list(APPEND compressed "${packaging_dir}/${target}")
endforeach()
add_custom_target(debian_compressed_files ALL DEPENDS ${compressed})
install(FILES "${debian_dir}/copyright" "${packaging_dir}/changelog.gz" DESTINATION "${doc_dir}" COMPONENT data)
install(FILES "${packaging_dir}/nestlane.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT data)
if(NESTLANE_RECORDS_SERVICE)
  install(FILES "${packaging_dir}/nestlane-records.8.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man8" COMPONENT data)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nestlane)
set(CPACK_PACKAGE_VENDOR "Tallowmere")
set(CPACK_PACKAGE_CONTACT "Nestlane Developers <dev@nestlane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calm web browser for children that opens only saved sites")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${debian_dir}/description")
# One package per Debian release, each built on its own release: the libraries it links have other
# names on each (libicu72 or libicu76, ...), so the version names the release it is for
# (0.7.0+deb13), which keeps the two files apart and lets the newer release's package sort higher.
file(STRINGS /etc/os-release os_release_version REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" os_release_version "${os_release_version}")
set(NESTLANE_DEBIAN_RELEASE "${os_release_version}" CACHE STRING "The Debian release the package is built for (12, 13)")
if(NOT NESTLANE_DEBIAN_RELEASE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The Debian package is built on Debian: /etc/os-release names no release (set NESTLANE_DEBIAN_RELEASE)")
endif()
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}+deb${NESTLANE_DEBIAN_RELEASE}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://nestlane.app/")
# Depends comes from the shared libraries the program links (dpkg-shlibdeps), never typed here, and
# a system bus, which the records service answers on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "default-dbus-system-bus | dbus-system-bus")
# The interface falls back to these faces for Arabic, Urdu, Devanagari, Japanese and Korean.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk")
# Removing the package keeps every account's records (a reinstall finds the parent's list); purging
# it removes them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${debian_dir}/postrm")
# Files are owned by root whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
