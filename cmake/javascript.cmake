# The JavaScript parser's checker: parses files given on the command line (or one path per line on
# standard input) and prints one line per file, "accept" or "refuse" and the first error. The
# differential test over the parser-test corpora runs it.
add_executable(js_check ${CMAKE_SOURCE_DIR}/tests/javascript/js_check.cpp)
target_compile_options(js_check PRIVATE ${YELMO_WARNINGS})
target_link_libraries(js_check PRIVATE yelmo_core)
set_target_properties(js_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
