# The art: the ball's 72 pixel-art turns made from the real ball picture, as when the ball is
# built for a theme.
add_executable(swishy_art_bench ${CMAKE_CURRENT_LIST_DIR}/ArtBench.cpp)
target_link_libraries(swishy_art_bench PRIVATE swishy_art swishy_desktop benchmark::benchmark
  benchmark::benchmark_main)
target_compile_definitions(swishy_art_bench PRIVATE SWISHY_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
