# The template grammar's throughput benchmark: a plain executable over the core library, run by
# bench/grammar.py (tools/dev bench grammar) on generated template pages.
add_executable(grammar_bench ${CMAKE_SOURCE_DIR}/bench/grammar_bench.cpp)
target_compile_options(grammar_bench PRIVATE ${YELMO_WARNINGS})
target_link_libraries(grammar_bench PRIVATE yelmo_core)
