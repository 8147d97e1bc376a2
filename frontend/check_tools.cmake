# Run before each Vite build: stops it with a clear message when the pinned front-end tools
# are not installed, rather than with a shell's "not found".
#   cmake -DNPM=<npm> -DFRONTEND_DIR=<frontend> -P check_tools.cmake
if(NOT NPM)
  message(FATAL_ERROR "npm was not found: install nodejs and npm (scripts/install-deps.sh)")
endif()
if(NOT EXISTS "${FRONTEND_DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR
    "Vite is not installed in ${FRONTEND_DIR}/node_modules: run scripts/install-deps.sh "
    "(or `npm ci` in frontend/) before building the embedded pages")
endif()
