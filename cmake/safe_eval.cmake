# The differential check of safe_eval's direct printing against the rewrite and the code generator,
# driven by tests/safe_eval/test_direct_printing.py on the parser's corpus files.
add_executable(safe_eval_direct_printing_check ${CMAKE_SOURCE_DIR}/tests/safe_eval/direct_printing_check.cpp)
target_compile_options(safe_eval_direct_printing_check PRIVATE ${YELMO_WARNINGS})
target_link_libraries(safe_eval_direct_printing_check PRIVATE yelmo_core)
target_include_directories(safe_eval_direct_printing_check PRIVATE ${CMAKE_SOURCE_DIR})
