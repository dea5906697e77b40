# The cloth net: one step with the ball in the net, one on a settled net, a whole frame, a redraw.
add_executable(swishy_net_bench ${CMAKE_CURRENT_LIST_DIR}/NetBench.cpp)
target_link_libraries(swishy_net_bench PRIVATE swishy_net swishy_model benchmark::benchmark benchmark::benchmark_main)
