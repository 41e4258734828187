# Copies the web components' scripts, installed into node_modules/ by scripts/setup.sh (npm ci on
# package-lock.json), into lib/ of the application folder. A script that is not installed is
# reported and skipped, so that the rest of the program still builds; the page that needs it then
# stays empty.
# Arguments: SOURCE_DIR (the repository), TARGET_DIR (the lib/ folder), SCRIPTS (paths below node_modules/).
file(MAKE_DIRECTORY "${TARGET_DIR}")
foreach(script IN LISTS SCRIPTS)
    set(source "${SOURCE_DIR}/node_modules/${script}")
    if(EXISTS "${source}")
        file(COPY "${source}" DESTINATION "${TARGET_DIR}")
    else()
        message(WARNING "${source} is missing: run scripts/setup.sh to install the web components")
    endif()
endforeach()
