# nlohmann's JSON (header-only) for the journal's writer and readers.
if(WIN32)
  # The Debian package's headers serve the cross-build too, without the rest
  # of the system's include folder.
  set(json_include ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${json_include})
else()
  find_package(nlohmann_json 3 REQUIRED GLOBAL)
endif()
