# What `cmake --install` puts into a prefix, and the Debian package made from it by CPack.
# One id names the desktop entry, the metainfo and the icon.
include(GNUInstallDirs)
set(PAGORA_APP_ID io.github.pagora.Pagora)
set(pagora_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS pagora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# pagora-server installs itself (src/server).

# Qt's Chinese translation, so that Qt's own buttons and dialogs stay Chinese wherever the program
# is installed. The program looks in ../share/pagora/translations first; that folder also tells
# it that it runs installed and must keep its own files in the per-user data folder.
find_file(PAGORA_QTBASE_ZH_CN qtbase_zh_CN.qm
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations NO_DEFAULT_PATH)
if(PAGORA_QTBASE_ZH_CN)
    install(FILES ${PAGORA_QTBASE_ZH_CN} DESTINATION ${CMAKE_INSTALL_DATADIR}/pagora/translations)
else()
    message(WARNING "qtbase_zh_CN.qm not found (package qt6-translations-l10n): Qt's own dialogs will be in English")
    install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/pagora/translations)
endif()

install(FILES ${pagora_packaging}/${PAGORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pagora_packaging}/${PAGORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pagora_packaging}/${PAGORA_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
set(PAGORA_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size IN LISTS PAGORA_ICON_SIZES)
    install(FILES ${pagora_packaging}/icons/${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${PAGORA_APP_ID}.png)
endforeach()
install(FILES ${pagora_packaging}/icons/${PAGORA_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual page and Debian changelog go in compressed, as Debian wants them; compressed while
# configuring so that installing needs no build step beyond the executables.
foreach(source pagora.1 pagora-server.1 changelog)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${source}.gz)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
    execute_process(COMMAND gzip -9 -n -c ${pagora_packaging}/${source} OUTPUT_FILE ${compressed}
        COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pagora_packaging}/${source})
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/pagora.1.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/pagora-server.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz ${pagora_packaging}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagora)
# The program's resources hold data from npm packages: their licences go beside ours, taken from
# the packages themselves.
include(${CMAKE_CURRENT_LIST_DIR}/NodeModules.cmake)
install(FILES ${PAGORA_NODE_MODULES}/@vscode/web-custom-data/LICENSE.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagora/licenses RENAME vscode-web-custom-data.txt)
# The account server's systemd unit, naming the executable where it is installed (the prefix is
# known only when installing: --prefix, or /usr in the package); the administrator enables it.
install(CODE "
    file(READ \"${pagora_packaging}/pagora-server.service.in\" unit)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    set(examples \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/pagora/examples\")
    message(STATUS \"Installing: \${examples}/pagora-server.service\")
    file(WRITE \"\${examples}/pagora-server.service\" \"\${unit}\")
")

# Debian package: `cmake --build build --target package` gives build/pagora_<version>_<arch>.deb.
# No maintainer scripts: the icon, MIME and desktop caches are refreshed by the file triggers of
# hicolor-icon-theme, shared-mime-info and desktop-file-utils.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pagora developers <${PAGORA_BUG_ADDRESS}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the browser engine's helper process and
# the window-system plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk | fonts-wqy-microhei, shared-mime-info, desktop-file-utils, hicolor-icon-theme, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "editor for simple web pages, Simplified-Chinese interface
Pagora edits the HTML source of one page and shows it rendered in a second
tab. Form elements are inserted from a palette through small dialogs,
reusable statements are kept in a personal library, and the page is saved as
a project (.pgj) or exported as a complete HTML document.
The package also holds pagora-server, the account server for its sign-in.")
include(CPack)
