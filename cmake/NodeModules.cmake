# The npm packages the build packs into the program (package.json + package-lock.json at the
# repository's root, installed by scripts/setup.sh with `npm ci`), and node for build steps.
get_filename_component(PAGORA_NODE_MODULES "${CMAKE_CURRENT_LIST_DIR}/../node_modules" ABSOLUTE)
foreach(needed emmet/dist/emmet.cjs morphdom/dist/morphdom-umd.min.js js-beautify/js/lib/beautify-html.js
               @vscode/web-custom-data/data/browsers.html-data.json)
    if(NOT EXISTS "${PAGORA_NODE_MODULES}/${needed}")
        message(FATAL_ERROR "${PAGORA_NODE_MODULES}/${needed} is missing: run scripts/setup.sh "
                            "(it installs the npm packages of package-lock.json with `npm ci`).")
    endif()
    # A build whose node_modules has gone configures again, and so stops with the message above.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PAGORA_NODE_MODULES}/${needed}")
endforeach()
find_program(PAGORA_NODE node)
if(NOT PAGORA_NODE)
    message(FATAL_ERROR "node is missing (a build step needs it): run scripts/setup.sh.")
endif()
