# Script mode: fails when a file includes a header of a layer above its own,
# or reaches around the layers with a relative path.
#   cmake -DSOURCE_DIR=<repo> -P CheckLayers.cmake
# The build refuses such an include too; this names the file and the line.

# Folder of a layer, and the folders its files may include from.
set(layers common serial capture firmware records jobs app/gui cli sim)
set(allowed_common common)
set(allowed_serial common serial)
set(allowed_capture common capture)
set(allowed_firmware common firmware)
set(allowed_records common records)
set(allowed_jobs common serial capture firmware jobs)
set(allowed_app/gui common serial capture firmware records jobs app/gui)
set(allowed_cli common serial capture firmware records jobs cli)
set(allowed_sim common serial sim)

set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.in)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      if(header MATCHES "\\.\\./")
        list(APPEND failures "${file}: \"${header}\" reaches around the layers")
        continue()
      endif()
      if(NOT header MATCHES "/")
        continue() # a header beside the file, of its own layer
      endif()
      set(ok FALSE)
      foreach(folder IN LISTS allowed_${layer})
        if(header MATCHES "^${folder}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND failures "${file}: \"${header}\" is not below the ${layer} layer")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Includes against the layering:\n${text}")
endif()
message(STATUS "Every include points down the layers")
