# The Python expression parser's two tools outside the module: the checker that compares our parser
# with the interpreter's own on a corpus written by tests/python_syntax, and the parse benchmark
# driven by bench/python_syntax.py. Both find their paths through YELMO_BUILD_DIR.
add_executable(python_syntax_corpus_check ${CMAKE_SOURCE_DIR}/tests/python_syntax/corpus_check.cpp)
target_compile_options(python_syntax_corpus_check PRIVATE ${YELMO_WARNINGS})
target_link_libraries(python_syntax_corpus_check PRIVATE yelmo_core)
target_include_directories(python_syntax_corpus_check PRIVATE ${CMAKE_SOURCE_DIR})

add_executable(python_syntax_bench ${CMAKE_SOURCE_DIR}/bench/python_syntax_bench.cpp)
target_compile_options(python_syntax_bench PRIVATE ${YELMO_WARNINGS})
target_link_libraries(python_syntax_bench PRIVATE yelmo_core)
target_include_directories(python_syntax_bench PRIVATE ${CMAKE_SOURCE_DIR})
