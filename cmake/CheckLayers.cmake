# Fails when a source of the widget-free layer includes a header of the GUI layer or a widget,
# browser-engine or editor-component header. Run with: cmake -DSOURCE_DIR=<repo>/src -P CheckLayers.cmake
file(GLOB_RECURSE base_files "${SOURCE_DIR}/base/*.h" "${SOURCE_DIR}/base/*.cpp")
set(offences "")
foreach(file IN LISTS base_files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gui/|Qt(Gui|Widgets|WebEngine[A-Za-z]*|PrintSupport)/|Qsci/|Q(Widget|Application|Font|Rect|Size|Icon|Pixmap|DesktopServices)[>\"])")
    foreach(line IN LISTS lines)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        string(APPEND offences "  ${name}: ${line}\n")
    endforeach()
endforeach()
if(offences)
    message(FATAL_ERROR "The base layer must not use the GUI layer or widgets:\n${offences}")
endif()
