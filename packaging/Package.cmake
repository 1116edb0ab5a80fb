# The Debian package, made by CPack from the install rules: build the "package" preset, then
# run `cpack --preset package` (scripts/package.sh does both and tests the result).
# Its dependencies are the libraries dpkg-shlibdeps finds the programs linked with. Qt's X11
# platform plugin, which the window loads at run time, comes with libqt6gui6 on Debian 12; the
# clean root of scripts/package.sh shows that nothing else is missing.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VENDOR "The Tarvel developers")
set(CPACK_PACKAGE_CONTACT "The Tarvel developers <developers@tarvel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy text files with their line breaks rewritten")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARVEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the window is drawn for, Tahoma; without it the window takes the nearest sans face,
# in which some labels do not fit. The bold captions' face is DejaVu Sans Condensed Bold.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-dejavu-extra")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarvel rewrites the line breaks of a batch of text files: unix2dos (LF to
CR LF) or dos2unix (CR LF to LF). Every file is copied byte for byte into an
output folder, under its own name, with its line breaks rewritten; the input
files are never written.

A copy appears whole or not at all: a stopped run, a full disk or a crash
never leaves a cut-off copy, and an older copy of the same name stays as it
was until the new one is complete. A file that cannot be converted never
stops the batch, and a file that looks binary is converted and named.

The package holds the window (a Qt program with a menu entry) and the
command tarvel for batch mode, which needs no display.")

include(CPack)
