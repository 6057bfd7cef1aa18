# The Debian package: `cpack -G DEB` in the build folder writes
# quarnel_<version>_<arch>.deb from the install rules of QuarnelInstall.cmake.
# Run-time libraries are found by dpkg-shlibdeps; the fonts that the window
# asks for are named here because no library links them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "The Quarnel developers")
set(CPACK_PACKAGE_CONTACT "Quarnel maintainers <maintainers@users.noreply.c-seed-bf6fc1ca.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for passive LC ladder filters")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QUARNEL_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
endif()
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quarnel designs passive LC ladder filters (low-pass, high-pass, band-pass
and band-stop; maximally flat or equal ripple; resistor or open or
zero-ohm terminations) in a window with a Japanese user interface. From
the passband ripple, the stopband attenuation, the selectivity or the band
edges and the impedance it completes the specification, estimates the
order, lists every inductance and capacitance, shows the schematic and a
response sketch, and prints.

The command-line program quarnel-calc runs the same calculation and can
check the ladder, sweep its response as CSV or JSON and write a SPICE
netlist.")

include(CPack)
