# Installation layout and the Debian package (cpack -G DEB from the build directory):
#   /usr/bin/tarn-manager
#   /usr/share/tarn-manager/static/               layui and jQuery, as scripts/install-deps.sh lays them out
#   /etc/tarn-manager/config.example.ini          a conffile; postinst writes config.ini from it
#   /lib/systemd/system/tarn-manager.service
#   /usr/share/doc/tarn-manager/README.md
include(GNUInstallDirs)

install(TARGETS tarn-manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/static/jquery-3.7.1.min.js)
  # static/ may be a link to a shared copy: its content is what goes in.
  file(REAL_PATH ${CMAKE_SOURCE_DIR}/static TARN_STATIC_DIR)
  install(DIRECTORY ${TARN_STATIC_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarn-manager/static)
else()
  message(WARNING "static/ is not laid out (bash scripts/install-deps.sh): a package would lack the pages' libraries")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/config/config.example.ini DESTINATION /etc/tarn-manager)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarn-manager.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarn-manager)

set(CPACK_PACKAGE_NAME tarn-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TARN Manager developers <tarn-manager@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web administration of Subversion hosting (accounts, groups, roles, access rules)")
set(CPACK_PACKAGE_DESCRIPTION "TARN Manager keeps accounts, groups, roles, repository roots, projects and access rules in SQLite, writes svnserve's authz and passwd, and can run svnserve itself for its default root.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "subversion, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
