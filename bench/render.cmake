# The renderer: a full 1920 x 1080 frame of a game-like scene, and a frame redrawing a 100 x 100 region.
add_executable(swishy_render_bench ${CMAKE_CURRENT_LIST_DIR}/RenderBench.cpp)
target_link_libraries(swishy_render_bench PRIVATE swishy_render benchmark::benchmark benchmark::benchmark_main)
