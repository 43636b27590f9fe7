# The buttons' requests, without Qt: the window and the tests press the same,
# and the Windows build's tests press them too.
add_library(flashbuttons STATIC ${CMAKE_SOURCE_DIR}/app/gui/ButtonRequests.cpp)
flash_layer(flashbuttons app/gui)
target_link_libraries(flashbuttons PUBLIC jobs)
