# The Debian package, made by CPack from the install rules: `cmake --build --preset release
# --target package` writes build/release/ortax_VERSION_ARCH.deb. One package holds the window,
# ortax-cli and the Python module: they share one static core and their heavy dependencies
# (QtGui and its plugins), and the module is ortax-cli's settings and steps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ortax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ortax developers")
set(CPACK_PACKAGE_CONTACT "Ortax maintainers <maintainers@users.noreply.c-seed-9633c583.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and measure straight lines in pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Ortax finds straight lines in a picture by a voting transform and measures
them. Every pixel of the line transform stands for one straight line of the
picture (column = angle to the axis, row = offset from the origin, grey = how
dark the picture is along it), so that dark lines become bright spots. The
finder lists every line of a picture at once with sub-pixel angle and offset
and their uncertainties.

This package holds the desktop program (ortax), the command-line tool
(ortax-cli) and the Python module (import ortax) for numpy arrays.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, found by dpkg-shlibdeps in the programs and the module; then what it
# cannot see: Qt's plugins (the picture formats, the window's platform), and the module's Python
# and numpy.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(ORTAX_PACKAGE_DEPENDS qt6-image-formats-plugins)
if(ORTAX_BUILD_GUI)
  list(APPEND ORTAX_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
if(ORTAX_PYTHON_VERSION)
  math(EXPR ortax_python_next "${ORTAX_PYTHON_VERSION_MINOR} + 1")
  # The module is built for this Python's ABI (its file name says cpython-3X).
  list(APPEND ORTAX_PACKAGE_DEPENDS "python3 (>= ${ORTAX_PYTHON_VERSION}~)"
       "python3 (<< ${ORTAX_PYTHON_VERSION_MAJOR}.${ortax_python_next})" python3-numpy)
  # Debian's Python packages compile their .py files when installed and remove the bytecode
  # before they are removed, so that nothing is left behind.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst
      ${PROJECT_SOURCE_DIR}/data/debian/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
list(JOIN ORTAX_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The install rules choose Debian's paths for the /usr prefix (the Python module's
# dist-packages), so the package is installed with that prefix into a staging root.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The changelog every Debian package carries, compressed as dh_compress does.
string(TIMESTAMP ORTAX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/changelog RESULT_VARIABLE ortax_gzip)
if(NOT ortax_gzip EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${ortax_gzip}")
endif()
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ortax
        COMPONENT cli)
include(CPack)
