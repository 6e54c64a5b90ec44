# Writes the systemd user unit at install time, when the prefix the program
# is installed under (also a package's) is known.
file(READ ${TOVRANE_UNIT_TEMPLATE} unit)
string(REPLACE "@TOVRANE_COMMAND@" "${CMAKE_INSTALL_PREFIX}/${TOVRANE_BINDIR}/tovrane-service" unit "${unit}")
set(unit_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOVRANE_UNIT_DIR}/tovrane.service")
message(STATUS "Installing: ${unit_file}")
file(WRITE ${unit_file} "${unit}")
