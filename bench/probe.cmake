# Not a Google Benchmark: a peer for measure.py that shows what any 60 fps overlay costs here.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(swishy_floor_probe ${CMAKE_CURRENT_LIST_DIR}/FloorProbe.cpp)
target_link_libraries(swishy_floor_probe PRIVATE Qt6::Widgets)
target_link_libraries(swishy_floor_probe PRIVATE X11::X11 swishy_core)
