# Run before each Vite build: stops it with a clear message when the pinned front-end tools
# are not installed, rather than with node's "cannot find module".
#   cmake -DTOOL=<node_modules/.../tool.js> -P check_tools.cmake
if(NOT EXISTS "${TOOL}")
  message(FATAL_ERROR
    "${TOOL} is not installed: run scripts/install-deps.sh (or `npm ci` in frontend/) before "
    "building the embedded pages")
endif()
