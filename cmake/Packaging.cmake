# The Debian packages of the installed program (scripts/package runs cpack -G
# DEB), one per install component: tovrane-service runs the schedule on a
# machine without a desktop and pulls in no GUI library; tovrane, the program
# with windows, depends on it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrane)
set(CPACK_PACKAGE_VENDOR "The Tovrane developers")
set(CPACK_PACKAGE_CONTACT "The Tovrane developers <maintainers@tovrane.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${HomePageUrl})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link are found by dpkg-shlibdeps, for each package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each package's first line of description is its summary.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL service desktop)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DESKTOP_DEPENDS service)

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tovrane-service)
# Earlier versions shipped the service's files (the mover, the languages, the
# unit) in the package tovrane: this package takes them over on an upgrade.
set(CPACK_DEBIAN_SERVICE_PACKAGE_REPLACES "tovrane (<< ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVICE_PACKAGE_BREAKS "tovrane (<< ${PROJECT_VERSION})")
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Moves files of a chosen type to another folder at an interval, without windows
The schedule of Tovrane for a machine without a desktop: tovrane-service runs the
tasks of Config.ini, logs each run, and needs no display or GUI library. It comes
with a systemd user unit (systemctl --user enable --now tovrane) and the mover
tovrane-move.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tovrane)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "Moves files of a chosen type to another folder at a fixed interval
Tovrane's windows, tray icon and Activity window, and its desktop menu entry.
The schedule without windows is in tovrane-service.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
