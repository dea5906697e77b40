# The game scene: a theme change (four textures decoded and recoloured, the scene rebuilt) and one
# frame of play with the ball flying and the net swinging.
add_executable(swishy_scene_bench ${CMAKE_CURRENT_LIST_DIR}/SceneBench.cpp)
target_link_libraries(swishy_scene_bench PRIVATE swishy_sim swishy_desktop benchmark::benchmark
  benchmark::benchmark_main)
target_compile_definitions(swishy_scene_bench PRIVATE SWISHY_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
